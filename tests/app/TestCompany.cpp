/*
 * Builds and removes the temporary world that each AppTest runs in, and supplies its helpers.
 * SetUp creates a program folder holding a link to the running test binary, a home folder, and an
 * SQLite company database with the schema, a profile row and a few customers, items, a project and
 * a location. It then writes a login session, moves into the program folder and installs scripted
 * dialogs; TearDown restores the directory and the dialogs. start and stop create and destroy the
 * program's start-up objects through frame seams that open the real import window, options editor
 * and about box. The other helpers read and write the database, plain files and options files, and
 * SqlRecorder logs the SQL that an automation object's DBManager executes.
 */
#include "TestCompany.h"

#include "app/Application.h"
#include "app/Startup.h"
#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "automation/Dispatch.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "kelvra/DemoData.h"
#include "kelvra/Schema.h"
#include "kelvra/Session.h"
#include "kelvra/Sql.h"
#include "support/ExAppUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

// These are inserted into SY_PROFILE by SetUp, and the caption tests compare against them.
const QString AppTest::CompanyName = QStringLiteral("Test Trading Sdn Bhd");
const QString AppTest::CompanyRemark = QStringLiteral("Test Company");

void AppTest::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    prog = root + QStringLiteral("/prog");
    home = root + QStringLiteral("/home");
    company = root + QStringLiteral("/company.db");
    QDir().mkpath(prog + QStringLiteral("/Common"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    // The link must not already exist; each test gets a fresh temporary folder, so the link is
    // created once per test.
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), prog + QStringLiteral("/KelvraDovanTxtImp")));
    kd::setProgramFilePath(prog + QStringLiteral("/KelvraDovanTxtImp"));

    // These variables point home, configuration and the session file into the temporary folder, so
    // the user options path and the login both resolve inside it.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("KELVRA_SESSION_FILE", (root + QStringLiteral("/session.ini")).toUtf8());

    {
        // The block ends the connection's life before start-up opens the same file.
        kd::kelvra::Db db(company, true);
        kd::kelvra::createSchema(db);
        db.exec(QStringLiteral("INSERT INTO SY_PROFILE (CompanyName, Remark) VALUES ('%1', '%2')")
                    .arg(CompanyName, CompanyRemark));
        db.exec(QStringLiteral(
            "INSERT INTO AR_Customer (Code, CompanyName, CurrencyCode, Status) VALUES"
            " ('300-A001', 'Alpha Mart', 'MYR', 'A'), ('300-B001', 'Beta Store', 'MYR', 'A');"
            "INSERT INTO ST_ITEM (Code, Description, BALSQTY, IsActive) VALUES"
            " ('ANT', 'Anchovy', 120000, 'T'), ('BIS', 'Biscuit', 0, 'T');"
            "INSERT INTO PROJECT (Code, Description, IsActive) VALUES ('----', 'General', 'T');"
            "INSERT INTO ST_LOCATION (Code, Description, Attention, IsActive) VALUES ('----', 'Main Store', 'Ah Seng', 'T');"));
    }
    kd::kelvra::writeSession({company, QStringLiteral("ADMIN")});

    // Tests change the current directory, so the old one is kept for TearDown to restore.
    oldCwd = QDir::currentPath();
    // Making the program folder current means the default probe looks at the program folder's own
    // Common folder.
    ASSERT_TRUE(QDir::setCurrent(prog));

    // A raw pointer is kept for shownTexts, while ownership passes to Dialogs.
    auto scripted = std::make_unique<kd::ScriptedDialogs>();
    dialogs = scripted.get();
    kd::Dialogs::setInstance(std::move(scripted));
    // This clears any termination flag left behind by an earlier test.
    kd::resetApplicationTerminated();
}

void AppTest::TearDown()
{
    // Stopping first lets shutdown still reach the scripted dialogs that this test installed.
    stop();
    QDir::setCurrent(oldCwd);
    kd::setProgramFilePath(QString());
    kd::resetApplicationTerminated();
    // Scripted dialogs stay in place between tests: no test may ever reach a real one.
    auto scripted = std::make_unique<kd::ScriptedDialogs>();
    // With the pointer cleared, shownTexts returns an empty list from here on, while a fresh
    // scripted instance keeps real dialogs out of reach.
    dialogs = nullptr;
    kd::Dialogs::setInstance(std::move(scripted));
}

// open and keys stay empty, so the shell opens nothing and the lock keys follow the keyboard.
std::unique_ptr<ScriptedFrameSeams> ScriptedFrameSeams::withProgramWindows()
{
    auto seams = std::make_unique<ScriptedFrameSeams>();
    seams->importWindow = [](kd::TfmMain& owner, const kd::DocumentKind& kind) { kd::TfmSLIV::create(owner, kind); };
    seams->options = [](const QString& optionPath) { kd::ShowOptions(optionPath); };
    seams->about = [](const QString& historyFile) { kd::ShowAbout(historyFile); };
    return seams;
}

void AppTest::start()
{
    auto seams = ScriptedFrameSeams::withProgramWindows();
    // The raw pointer lets tests adjust the seams, while ownership moves into the start-up
    // objects.
    frameSeams = seams.get();
    kd::CreateStartupObjects(std::move(seams));
}

void AppTest::startOnDemoCompany()
{
    // Removes the database along with SQLite's WAL and shared-memory side files, so the demo
    // company is created from nothing.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(company + QString::fromLatin1(suffix));
    kd::kelvra::createCompany(company, true);
    kd::Regional r;
    r.decimalSeparator = u'.';
    r.thousandSeparator = u',';
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    kd::Regional::setCurrent(r);
    start();
}

// frameSeams is cleared together with the start-up objects, so no test can use it after a stop.
void AppTest::stop()
{
    kd::DestroyStartupObjects();
    frameSeams = nullptr;
}

void AppTest::exec(const QString& sql)
{
    // Each call opens its own connection and closes it on return.
    kd::kelvra::Db db(company, false);
    db.exec(sql);
}

QList<QStringList> AppTest::query(const QString& sql)
{
    kd::kelvra::Db db(company, false);
    kd::kelvra::Stmt st(db, sql);
    QList<QStringList> rows;
    while (st.step()) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st.handle()); ++c)
            row << (st.isNull(c) ? QStringLiteral("<null>") : st.text(c));
        rows << row;
    }
    return rows;
}

void AppTest::logout() { kd::kelvra::clearSession(); }

void AppTest::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // An ASSERT failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray AppTest::readFile(const QString& path)
{
    QFile f(path);
    // A missing file reads as "<missing>", so byte comparisons show it rather than matching empty
    // content.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Each pair becomes one row with SEQ counted from 1, TYPE "String", DESCRIPTION set to the key and
// CONTENT set to the value's Latin-1 bytes. For example, {{UOMList, "CTN\r\nPCS"}} gives a single
// row with SEQ 1.
void AppTest::writeOptions(const QString& path, const QList<QPair<QString, QString>>& records)
{
    kd::ClientDataSet ds;
    ds.fieldDefs() = kd::OptionFields();
    ds.createDataSet();
    int seq = 1;
    for (const auto& [key, value] : records) {
        ds.append();
        ds.fieldByName(QStringLiteral("SEQ"))->setAsInteger(seq++);
        ds.fieldByName(QStringLiteral("TYPE"))->setAsString(QStringLiteral("String"));
        ds.fieldByName(QStringLiteral("DESCRIPTION"))->setAsString(key);
        ds.fieldByName(QStringLiteral("CONTENT"))->setAsBytes(value.toLatin1());
        ds.post();
    }
    kd::SaveDataSetAsXMLFile(&ds, path);
}

QStringList AppTest::shownTexts() const
{
    QStringList out;
    // Between TearDown and the next SetUp there are no dialogs, so the list is empty.
    if (dialogs)
        for (const auto& s : dialogs->shown)
            out << s.text;
    return out;
}

namespace {

// Passes every call on to the object behind it; on a DBManager, records the texts it executes.
class SqlRecorder : public kd::Dispatch {
public:
    SqlRecorder(kd::Variant inner, std::shared_ptr<QStringList> log, bool dbManager)
        : m_inner(std::move(inner)), m_log(std::move(log)), m_dbManager(dbManager)
    {
    }
    // Only a read of DBManager (any letter case) on a recorder that is not yet wrapping a
    // DBManager gets a wrapped result. The inner object's answer is wrapped in a new recorder that
    // shares the same log.
    kd::Variant invoke(const QString& member, Kind kind, QList<kd::Variant>& args) override
    {
        if (!m_dbManager && kind != Kind::PropertyPut && member.compare(u"DBManager", Qt::CaseInsensitive) == 0)
            return kd::Variant(kd::DispatchPtr(
                std::make_shared<SqlRecorder>(m_inner.toObject()->invoke(member, kind, args), m_log, true)));
        // The first argument's text is logged before the call is forwarded, so even an Execute
        // that fails appears in the log.
        if (m_dbManager && member.compare(u"Execute", Qt::CaseInsensitive) == 0 && !args.isEmpty())
            m_log->append(args.first().toStringOrEmpty());
        // The arguments are passed on by reference, so any out-values the inner object sets reach
        // the caller.
        return m_inner.toObject()->invoke(member, kind, args);
    }

private:
    kd::Variant m_inner;
    std::shared_ptr<QStringList> m_log;
    bool m_dbManager;
};

} // namespace

// The caller's variant is replaced by a recorder around its old value. The returned log is shared
// with every DBManager recorder made from it.
std::shared_ptr<QStringList> AppTest::recordSql(kd::Variant& server)
{
    auto log = std::make_shared<QStringList>();
    server = kd::Variant(kd::DispatchPtr(std::make_shared<SqlRecorder>(server, log, false)));
    return log;
}
