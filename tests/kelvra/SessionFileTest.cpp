// The server's session file: only a regular file is read, and only its start.

#include "Fixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace kd;

namespace {

QString notRegular(const QString& path)
{
    return QStringLiteral("Cannot open file \"%1\". It is not a regular file").arg(path);
}

// The session path in place of the session file: a folder, a pipe, a device, an empty file and a
// file far above any session's size. Creating the server object and asking it for the login name
// the path at once (nothing waits on a pipe); an empty file is no session, and of a large one only
// the start counts.
TEST_F(KelvraFixture, OnlyARegularSessionFileIsReadAndOnlyItsStart)
{
    const QString folder = dir.filePath(QStringLiteral("folder")), fifo = dir.filePath(QStringLiteral("fifo")),
                  empty = dir.filePath(QStringLiteral("empty")), large = dir.filePath(QStringLiteral("large")),
                  late = dir.filePath(QStringLiteral("late"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray session = QStringLiteral("[Session]\nDatabase=%1\nUser=ADMIN\n").arg(dbPath).toUtf8();
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    write(empty, QByteArray());
    write(large, session + QByteArray(8 << 20, '#'));
    // The same lines after the part that is read: they are never seen.
    write(late, "[Session]\n" + QByteArray(1 << 20, ' ') + "\nDatabase=" + dbPath.toUtf8() + "\nUser=ADMIN\n");

    const struct {
        QString path;
        QString expected;   // the error, or the login
    } cases[] = {
        {folder, notRegular(folder)},
        {fifo, notRegular(fifo)},
        {QStringLiteral("/dev/zero"), notRegular(QStringLiteral("/dev/zero"))},
        {empty, QStringLiteral("IsLogin false")},
        {large, QStringLiteral("IsLogin true")},
        {late, QStringLiteral("IsLogin false")},
    };
    for (const auto& c : cases) {
        qputenv("KELVRA_SESSION_FILE", c.path.toUtf8());
        QString text;
        try {
            text = oleGet(bizApp(), QStringLiteral("IsLogin")).toBool() ? QStringLiteral("IsLogin true")
                                                                         : QStringLiteral("IsLogin false");
        } catch (const Error& e) {
            text = e.text();
        }
        EXPECT_EQ(text, c.expected) << c.path.toStdString();
    }

    // A session file that turns into a pipe while a server object lives: the object's login says so.
    const QString path = dir.filePath(QStringLiteral("session.ini"));
    qputenv("KELVRA_SESSION_FILE", path.toUtf8());
    const Variant app = bizApp();
    ASSERT_TRUE(oleGet(app, QStringLiteral("IsLogin")).toBool());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(errorOf([&] { oleGet(app, QStringLiteral("IsLogin")); }), notRegular(path));
}

} // namespace
