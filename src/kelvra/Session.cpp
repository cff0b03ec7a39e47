#include "kelvra/Session.h"

#include "core/Errors.h"
#include "core/FileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kd::kelvra {

namespace {
constexpr qint64 kSessionReadLimit = 64 * 1024;
}

// The file is a small INI text:
//   [Session]
//   Database=/path/to/company.kdb
//   User=ADMIN
// read by hand, so that a fresh read always sees the file as it is now on disk.

QString sessionFilePath()
{
    const QString env = qEnvironmentVariable("KELVRA_SESSION_FILE");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Kelvra/session.ini");
}

Session readSession()
{
    Session s;
    const QString path = sessionFilePath();
    if (!QFileInfo::exists(path))
        return s;
    // A session file is a few lines: only its start is read, and only from a regular file.
    bool inSession = false;
    const QStringList lines = QString::fromUtf8(readFileStart(path, kSessionReadLimit)).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inSession = line.compare(QStringLiteral("[Session]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inSession || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key.compare(QStringLiteral("Database"), Qt::CaseInsensitive) == 0)
            s.database = value;
        else if (key.compare(QStringLiteral("User"), Qt::CaseInsensitive) == 0)
            s.user = value;
    }
    return s;
}

void writeSession(const Session& session)
{
    const QString path = sessionFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto clean = [](QString v) { return v.remove(u'\n').remove(u'\r'); };
    const QByteArray text = QStringLiteral("[Session]\nDatabase=%1\nUser=%2\n")
                                .arg(clean(session.database), clean(session.user))
                                .toUtf8();
    writeFileWhole(path, text);
}

bool clearSession()
{
    const QString path = sessionFilePath();
    if (!QFileInfo::exists(path))
        return false;
    if (!QFile::remove(path))
        throw FileError(QStringLiteral("Cannot remove the session file \"%1\"").arg(path));
    return true;
}

} // namespace kd::kelvra
