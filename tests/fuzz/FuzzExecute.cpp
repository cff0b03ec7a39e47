// The read-only guard of DBManager.Execute: whatever statement it is given, accepted or refused, the
// company database file and its folder are byte for byte as they were once the connection is closed,
// and the connection still answers afterwards (its full-text table too, which a re-registered
// tokenizer would break). Each input runs on a throw-away copy of the demo company.

#include "automation/Dispatch.h"
#include "kelvra/DemoData.h"
#include "kelvra/Server.h"
#include "kelvra/Sql.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

QTemporaryDir* world = nullptr;
QString templatePath;

// Every entry of the folder (hidden ones too) with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile f(dir.filePath(name));
        QByteArray digest = "<unreadable>";
        if (f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
        out.insert(name, digest);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    world = new QTemporaryDir();
    if (!world->isValid())
        std::abort();
    templatePath = world->filePath(QStringLiteral("template.db"));
    kd::kelvra::createCompany(templatePath, true);
    kd::kelvra::Db(templatePath, false)
        .exec(QStringLiteral("CREATE VIRTUAL TABLE NOTES USING fts3(Body);"
                             "INSERT INTO NOTES (Body) VALUES ('cola in cans'), ('lemon water');"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = world->filePath(QStringLiteral("run"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString company = folder + QStringLiteral("/company.db");
    if (!QFile::copy(templatePath, company))
        std::abort();
    const QMap<QString, QByteArray> before = snapshot(folder);

    bool accepted = false;
    {
        auto db = std::make_shared<kd::kelvra::Db>(company, false);
        // Long statements (a recursive query without end) are cut short by the server's own limit,
        // set low: a hang is not what is looked for.
        db->setQueryLimits({1, 100000, qint64(16) << 20});
        const kd::Variant app(kd::kelvra::createBizApp(db));
        const kd::Variant manager = kd::oleGet(app, QStringLiteral("DBManager"));
        // The connection has served the program's own lookups first, as it has when the program runs.
        for (const char* lookup : {"SELECT Code FROM AR_Customer WHERE Code = '300-A001'",
                                   "SELECT Code FROM ST_ITEM WHERE Code = 'COLA-250'",
                                   "SELECT RName, RData FROM SY_REGISTRY WHERE RName = 'x'"})
            kd::oleCall(manager, QStringLiteral("Execute"), {QString::fromLatin1(lookup)});
        try {
            kd::oleCall(manager, QStringLiteral("Execute"), {sql});
            accepted = true;
        } catch (const std::exception&) {
        }
        const kd::DataPacketPtr notes = kd::variantPacket(kd::oleCall(
            manager, QStringLiteral("Execute"), {QStringLiteral("SELECT count(*) FROM NOTES WHERE Body MATCH 'cola'")}));
        if (notes->rows.size() != 1 || notes->rows[0][0].toInt() != 1) {
            std::fprintf(stderr, "Execute left the connection unable to search its notes: %s\n", sql.toUtf8().constData());
            std::abort();
        }
    }

    // A refused statement must not have changed anything either.
    if (snapshot(folder) != before) {
        std::fprintf(stderr, "Execute %s a statement that changed the company folder: %s\n",
                     accepted ? "accepted" : "refused", sql.toUtf8().constData());
        std::abort();
    }
    return 0;
}
