/*
 * Drives the server end to end through its automation objects, as a client program would. The
 * tests cover login state taken from the session file, the report for company files that cannot be
 * opened, and typed packets from Execute with LIKE and CONTAINING matching. They also cover the
 * read-only guard and the company files it must leave untouched, the posting and validation of
 * invoices and credit notes, business object members, registry uploads, and several objects
 * sharing one session. Each test starts from the fixture's fresh demo company, so counts such as
 * two invoices, thirty customers and four projects are the demo's starting values.
 */
#include "Fixture.h"
#include "Posting.h"
#include "Processes.h"

#include "data/ClientDataSet.h"
#include "data/DataPacket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace kd;
using namespace kelvratest;

namespace {

// Uploads a registry record as the program's options upload does.
void saveToDBReg(const Variant& app, const QString& name, const QString& data)
{
    QString quoted = name;
    // Each single quote is doubled so the name can sit inside the SQL literal below; for example,
    // O'Options becomes O''Options.
    quoted.replace(u'\'', QStringLiteral("''"));
    const DataPacketPtr existing =
        KelvraFixture::execute(app, QStringLiteral("SELECT RData FROM SY_REGISTRY WHERE RName='%1'").arg(quoted));
    // The registry business object and its Main dataset are found before the branch, because both
    // paths then write through the same dataset m.
    const Variant bo = oleCall(oleGet(app, QStringLiteral("BizObjects")), QStringLiteral("Find"), {"System.Registry.OPF"});
    const Variant m = oleCall(oleGet(bo, QStringLiteral("DataSets")), QStringLiteral("Find"), {"Main"});
    // An existing record is opened through the RName parameter, and both the business object and
    // its dataset are put into edit mode. With no record, New starts a blank one. Either way, the
    // four fields below are then written.
    if (!existing->rows.isEmpty()) {
        QList<Variant> n{Variant(name)};
        olePut(oleCall(oleGet(bo, QStringLiteral("Params")), QStringLiteral("Find"), {"RName"}), QStringLiteral("Value"), n[0]);
        oleCall(bo, QStringLiteral("Open"));
        oleCall(bo, QStringLiteral("Edit"));
        oleCall(m, QStringLiteral("Edit"));
    } else {
        oleCall(bo, QStringLiteral("New"));
    }
    put(m, "RName", "AsString", name);
    // RType is passed as a 32-bit integer variant; the registry test reads it back as the integer
    // 10.
    put(m, "RType", "Value", Variant(std::int32_t(10)));
    put(m, "RValue", "AsString", QString());
    put(m, "RData", "AsString", data);
    // The row is posted in its dataset before the business object saves, so the edited values are
    // part of what Save stores.
    oleCall(m, QStringLiteral("Post"));
    oleCall(bo, QStringLiteral("Save"));
    oleCall(bo, QStringLiteral("Close"));
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(KelvraFixture, IsLoginOnlyWithAUserAndADatabaseThatOpens)
{
    // The fixture's session names both the company and ADMIN, so a freshly made object is logged
    // in.
    EXPECT_TRUE(oleGet(bizApp(), QStringLiteral("IsLogin")).toBool());

    // Without a user or a database named there is plainly no login.
    for (const kelvra::Session& s : {kelvra::Session{dbPath, QString()}, kelvra::Session{QString(), QStringLiteral("ADMIN")}}) {
        // Each of the two sessions lacks one half. Execute is then refused with the login message
        // rather than failing inside the database.
        kelvra::writeSession(s);
        const Variant app = bizApp();
        EXPECT_FALSE(oleGet(app, QStringLiteral("IsLogin")).toBool());
        EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("SELECT * FROM SY_PROFILE")); }),
                  QStringLiteral("No user is logged in to Kelvra"));
    }

    // With no session at all, there is no login either.
    kelvra::clearSession();
    EXPECT_FALSE(oleGet(bizApp(), QStringLiteral("IsLogin")).toBool());

    // A session that ends while an object lives ends its login too.
    kelvra::writeSession({dbPath, QStringLiteral("ADMIN")});
    const Variant app = bizApp();
    EXPECT_TRUE(oleGet(app, QStringLiteral("IsLogin")).toBool());
    // This object was made while the login held, yet clearing the session turns its IsLogin false.
    // Login state is therefore not fixed when the object is created.
    kelvra::clearSession();
    EXPECT_FALSE(oleGet(app, QStringLiteral("IsLogin")).toBool());
}

TEST_F(KelvraFixture, ABrokenCompanyDatabaseIsReportedWithItsReasonAndName)
{
    // Writes the given bytes to a new file in the test folder and returns the file's full path,
    // which then appears in the expected message.
    auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // No connection of this process has the company open yet: reading it here drops no lock.
    QFile whole(dbPath);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // The demo file is longer than three pages of 4096 bytes. Its first two pages therefore make a
    // copy that begins like the real file but is cut short.
    ASSERT_GT(bytes.size(), 3 * 4096);
    QDir(dir.path()).mkdir(QStringLiteral("folder.kdb"));
    const QString fifo = dir.filePath(QStringLiteral("pipe.kdb"));
    // A named pipe gives a path that exists but is not a regular file; mkfifo returns 0 when it
    // succeeds.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString noCompany = dir.filePath(QStringLiteral("other.db"));
    // A real SQLite database without the company's tables shows that a file which opens is still
    // not accepted as a company.
    kelvra::Db(noCompany, true).exec(QStringLiteral("CREATE TABLE Notes (Text VARCHAR(20))"));
    const QString notACompany = QStringLiteral("the file is not a company database");
    const struct {
        const char* what;
        QString path;
        QString reason;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("gone.kdb")), QStringLiteral("the file does not exist")},
        // A file that cannot be read as one: root reads past any permission bits, not a folder.
        {"a folder in its place", dir.filePath(QStringLiteral("folder.kdb")), QStringLiteral("it is a folder, not a file")},
        {"truncated", writeFile(QStringLiteral("cut.kdb"), bytes.left(2 * 4096)),
         QStringLiteral("the file is cut short (truncated)")},
        {"a FIFO", fifo, QStringLiteral("it is not a regular file")},
        {"a device", QStringLiteral("/dev/zero"), QStringLiteral("it is not a regular file")},
        {"an empty file", writeFile(QStringLiteral("empty.kdb"), QByteArray()), notACompany},
        {"a text file", writeFile(QStringLiteral("notes.txt"), QByteArray(4096, 'x')), notACompany},
        {"a database of no company", noCompany, notACompany},
    };
    for (const auto& c : cases) {
        // Each case writes a session naming the bad path, then makes a new object so that the
        // object sees that session.
        kelvra::writeSession({c.path, QStringLiteral("ADMIN")});
        const Variant app = bizApp();
        // For example, the missing case expects: Cannot open the company database
        // "<folder>/gone.kdb": the file does not exist.
        const QString expected = QStringLiteral("Cannot open the company database \"%1\": %2").arg(c.path, c.reason);
        // IsLogin and Execute must both fail with the same message, not just report that no login
        // is in force.
        EXPECT_EQ(errorOf([&] { oleGet(app, QStringLiteral("IsLogin")); }), expected) << c.what;
        EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("SELECT * FROM SY_PROFILE")); }), expected) << c.what;
    }
    // Reporting a bad file must not create the missing one or write into the empty one.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("gone.kdb"))));   // nothing was created
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("empty.kdb"))).size(), 0);     // nor written
}

TEST_F(KelvraFixture, StartUpProfileQueries)
{
    const Variant app = bizApp();
    // SY_PROFILE holds one row, and its columns are found by name rather than by position.
    const DataPacketPtr p = execute(app, QStringLiteral("SELECT * FROM SY_PROFILE"));
    ASSERT_EQ(p->rows.size(), 1);
    const int name = p->indexOf(QStringLiteral("CompanyName"));
    const int remark = p->indexOf(QStringLiteral("Remark"));
    ASSERT_GE(name, 0);
    ASSERT_GE(remark, 0);
    // A table column keeps its declared width: CompanyName is a string of size 100.
    EXPECT_EQ(p->fields[name].type, FieldType::String);
    EXPECT_EQ(p->fields[name].size, 100);
    EXPECT_EQ(p->rows[0][name].toString(), QStringLiteral("Vesk Beverage Distributors"));
    EXPECT_EQ(p->rows[0][remark].toString(), QStringLiteral("Demo company"));
    // The older profile table is not there: the query fails with the database's message.
    EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("SELECT * FROM PROFILE")); }), QStringLiteral("no such table: PROFILE"));
}

TEST_F(KelvraFixture, LookupQueriesGiveTypedColumnsInCodeOrder)
{
    const Variant app = bizApp();
    struct Case {
        QString sql;
        int rows;
        QString firstCode;
        QList<FieldDef> fields;
    };
    // Each case gives the expected row count, the first code in order and the exact field list,
    // including the string sizes and the BALSQTY decimal of precision 18 and scale 4.
    const Case cases[] = {
        {QStringLiteral("SELECT Code,CompanyName,CurrencyCode FROM AR_Customer WHERE Status NOT IN ('I', 'S') ORDER BY Code"),
         26, QStringLiteral("300-A001"),
         {FieldDef::string("Code", 10), FieldDef::string("CompanyName", 100), FieldDef::string("CurrencyCode", 6)}},
        {QStringLiteral("SELECT Code, Description, BALSQTY FROM ST_ITEM WHERE IsActive = 'T' ORDER BY Code"), 36,
         QStringLiteral("COLA-1500"),
         {FieldDef::string("Code", 30), FieldDef::string("Description", 200), FieldDef::bcd("BALSQTY", 18, 4)}},
        {QStringLiteral("SELECT Code, Description FROM PROJECT WHERE IsActive = 'T' ORDER BY Code"), 3,
         QStringLiteral("P-NORTH"), {FieldDef::string("Code", 20), FieldDef::string("Description", 200)}},
        {QStringLiteral("SELECT Code, Description, Attention FROM ST_LOCATION WHERE IsActive = 'T' ORDER BY Code"), 3,
         QStringLiteral("HQ"),
         {FieldDef::string("Code", 20), FieldDef::string("Description", 200), FieldDef::string("Attention", 70)}},
    };
    for (const Case& c : cases) {
        const DataPacketPtr p = execute(app, c.sql);
        // The field lists must match in length before the per-field check, so a short packet
        // cannot be indexed past its end.
        ASSERT_EQ(p->fields.size(), c.fields.size()) << c.sql.toStdString();
        for (int i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(p->fields[i].name, c.fields[i].name) << c.sql.toStdString();
            EXPECT_EQ(p->fields[i].type, c.fields[i].type) << c.sql.toStdString();
            EXPECT_EQ(p->fields[i].size, c.fields[i].size) << c.sql.toStdString();
            EXPECT_EQ(p->fields[i].scale, c.fields[i].scale) << c.sql.toStdString();
        }
        ASSERT_EQ(p->rows.size(), c.rows) << c.sql.toStdString();
        EXPECT_EQ(p->rows[0][0].toString(), c.firstCode);
        // Each code must be strictly greater than the one before it, which checks both the ORDER
        // BY and that no code repeats.
        for (int r = 1; r < p->rows.size(); ++r)
            EXPECT_LT(p->rows[r - 1][0].toString(), p->rows[r][0].toString());
    }
    // Quantities come back exact, at the column's scale.
    const DataPacketPtr q = execute(app, QStringLiteral("SELECT BALSQTY FROM ST_ITEM WHERE Code='COLA-330'"));
    // BALSQTY has scale 4, so a balance of 74 comes back as the exact decimal 740000 at scale 4,
    // which is 74.0000, rather than as a float.
    EXPECT_EQ(q->rows[0][0].toDecimal(), Decimal(740000, 4));
}

// LIKE minds case and knows an escape character, CONTAINING does not mind case, and neither looks
// inside a quoted literal: as in the accounting database the verification's look-ups are written for.
TEST_F(KelvraFixture, LikeAndContainingMatchAsTheAccountingDatabaseDoes)
{
    const Variant app = bizApp();
    struct Case {
        QString sql;
        int rows;
        QString first;
    };
    // Each case gives the row count and, where it is not empty, the first value. The escape cases
    // show that DV1000_ matches nine remarks while an escaped underscore matches none.
    const Case cases[] = {
        // Code mapping: customer remarks compared upper-cased; item notes as they stand.
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%DV10005%' "), 1, QStringLiteral("300-A005")},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%DOVAN OUTLET DV10007%' "), 1, QStringLiteral("300-A007")},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%%' "), 30, QString()},
        {QStringLiteral("SELECT Code FROM ST_Item WHERE NOTE LIKE '%DK10002%' "), 1, QStringLiteral("COLA-330")},
        {QStringLiteral("SELECT Code FROM ST_Item WHERE NOTE LIKE '%dk10002%' "), 0, QString()},   // LIKE minds case
        // With an escape character: an escaped '_' or '%' is itself, the rest as without one.
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%DV10005%' ESCAPE '\\' "), 1,
         QStringLiteral("300-A005")},
        {QStringLiteral("SELECT Code FROM ST_Item WHERE NOTE LIKE '%DK10002%' ESCAPE '\\' "), 1, QStringLiteral("COLA-330")},
        {QStringLiteral("SELECT Code FROM ST_Item WHERE NOTE LIKE '%dk10002%' ESCAPE '\\' "), 0, QString()},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%DV1000_%' "), 9, QStringLiteral("300-A001")},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%DV1000\\_%' ESCAPE '\\' "), 0, QString()},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%\\%%' ESCAPE '\\' "), 0, QString()},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%\\\\%' ESCAPE '\\' "), 0, QString()},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%O''B%' ESCAPE '\\' "), 0, QString()},
        // Unit mapping: CONTAINING is a substring test without regard to case.
        {QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE='COLA-330' AND UOM CONTAINING 'CTN'"), 1, QStringLiteral("CTN")},
        {QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE='COLA-330' AND UOM CONTAINING 'ct'"), 1, QStringLiteral("CTN")},
        {QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE='GING-330' AND UOM CONTAINING 'PCS'"), 0, QString()},
        // Record checks.
        {QStringLiteral("SELECT DocNo FROM AR_IV WHERE DocNo='IV-00001'"), 1, QStringLiteral("IV-00001")},
        {QStringLiteral("SELECT DocNoEx FROM AR_IV WHERE DocNoEx='DVI-9001'"), 1, QStringLiteral("DVI-9001")},
        {QStringLiteral("SELECT DocNoEx FROM AR_CN WHERE DocNoEx='DVI-9001'"), 0, QString()},
        {QStringLiteral("SELECT DocNo FROM AR_CN WHERE DocNo='CN-00001'"), 1, QStringLiteral("CN-00001")},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Code='300-A029'"), 1, QStringLiteral("300-A029")},
        {QStringLiteral("SELECT Code FROM ST_ITEM WHERE Code='APPL-330'"), 1, QStringLiteral("APPL-330")},
        {QStringLiteral("SELECT Code FROM ST_ITEM WHERE Code='cola-330'"), 0, QString()},
        {QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE='COLA-330' AND UOM='PCS'"), 1, QStringLiteral("PCS")},
        {QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE='MANG-330' AND UOM='CTN'"), 0, QString()},
        // Quotes inside literals, and CONTAINING inside a literal left alone.
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Code='O''Brien'"), 0, QString()},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%O''B%' "), 0, QString()},
        {QStringLiteral("SELECT Code FROM PROJECT WHERE Description='a CONTAINING b' OR Code CONTAINING 'north'"), 1,
         QStringLiteral("P-NORTH")},
        {QStringLiteral("SELECT Code FROM PROJECT WHERE Description CONTAINING 'contaIning'"), 0, QString()},
    };
    // A case that throws is reported with its SQL and message and then skipped, so one broken case
    // does not hide the results of the others.
    for (const Case& c : cases) {
        DataPacketPtr p;
        try {
            p = execute(app, c.sql);
        } catch (const Error& e) {
            ADD_FAILURE() << c.sql.toStdString() << ": " << e.text().toStdString();
            continue;
        }
        EXPECT_EQ(p->rows.size(), c.rows) << c.sql.toStdString();
        // An empty expected first value means only the count is checked, as for the thirty rows
        // that '%%' matches.
        if (c.rows > 0 && !c.first.isEmpty()) {
            EXPECT_EQ(p->rows[0][0].toString(), c.first) << c.sql.toStdString();
        }
    }
    // Of the four occurrences of the word, only the bare lowercase keyword between a column and a
    // literal becomes MATCH. The quoted identifier, the comment and the string literal are left as
    // they are.
    EXPECT_EQ(kelvra::rewriteContaining(QStringLiteral("SELECT \"CONTAINING\" FROM t -- CONTAINING\nWHERE a containing 'CONTAINING'")),
              QStringLiteral("SELECT \"CONTAINING\" FROM t -- CONTAINING\nWHERE a MATCH 'CONTAINING'"));
}

TEST_F(KelvraFixture, ExecuteRefusesAnythingButOneReadOnlyStatement)
{
    const Variant app = bizApp();
    const QString attached = dir.filePath(QStringLiteral("other.db"));
    const QStringList refused = {
        QStringLiteral("INSERT INTO PROJECT (Code, Description) VALUES ('X', 'x')"),
        QStringLiteral("UPDATE AR_Customer SET Status='I'"),
        QStringLiteral("DELETE FROM AR_IV"),
        QStringLiteral("DROP TABLE AR_CN"),
        QStringLiteral("CREATE TABLE T (A INTEGER)"),
        QStringLiteral("SELECT 1; DELETE FROM AR_IV"),
        QStringLiteral("SELECT Code FROM PROJECT; SELECT Code FROM PROJECT"),
        QStringLiteral("ATTACH '%1' AS other").arg(attached),
        QStringLiteral("BEGIN"),
        QStringLiteral("PRAGMA journal_mode=DELETE"),
        QStringLiteral("WITH x AS (SELECT 1) DELETE FROM AR_IV"),
        QString(),
        QStringLiteral("  -- nothing"),
    };
    // This loop only checks that each statement throws; the counts after it show that nothing was
    // changed.
    for (const QString& sql : refused)
        EXPECT_NE(errorOf([&] { execute(app, sql); }), QStringLiteral("<no OleError>")) << sql.toStdString();
    EXPECT_EQ(count(app, QStringLiteral("AR_IV")), 2);
    EXPECT_EQ(count(app, QStringLiteral("AR_Customer")), 30);
    EXPECT_EQ(count(app, QStringLiteral("PROJECT")), 4);
    // Only two customers have status I, so the refused UPDATE that would mark all thirty had no
    // effect.
    EXPECT_EQ(execute(app, QStringLiteral("SELECT Code FROM AR_Customer WHERE Status='I'"))->rows.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(attached));
    // The exact message for a refused write, shared with the limits tests.
    EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("DELETE FROM AR_IV")); }),
              QStringLiteral("Only a read-only query can be executed here (SELECT)"));

    // A bad statement fails with the database's own message.
    EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("SELECT Nope FROM AR_Customer")); }), QStringLiteral("no such column: Nope"));
    // A closing semicolon or comment is no second statement.
    EXPECT_EQ(execute(app, QStringLiteral("SELECT Code FROM PROJECT; "))->rows.size(), 4);
    // Like a trailing semicolon, a trailing line comment belongs to the one statement, so the
    // query runs and returns the four projects.
    EXPECT_EQ(execute(app, QStringLiteral("SELECT Code FROM PROJECT -- all"))->rows.size(), 4);
}

// What Execute lets through must leave the company's files as they are: the database, its
// write-ahead log (holding a posted document not yet copied back) and the folder's listing.
// The shared-memory index is compared by name and size only: readers mark it as they read.
TEST_F(KelvraFixture, ExecuteLeavesTheCompanyFilesAsTheyAre)
{
    const Variant app = bizApp();
    // Posting first leaves a document in the write-ahead log, so any checkpoint or journal change
    // would alter the files being compared.
    post(app, goodInvoice());
    // The files are read in another process: a descriptor of this one on them would drop the
    // connection's locks when it closes.
    auto snapshot = [&] { return runChild({QStringLiteral("digest"), dir.path()}).out.split(u'\n'); };
    const QString readOnly = QStringLiteral("Only a read-only query can be executed here (SELECT)");
    const struct {
        QString sql;
        bool accepted;
    } cases[] = {
        {QStringLiteral("SELECT * FROM SY_PROFILE"), true},
        {QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%DV10005%' "), true},
        {QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE='COLA-330' AND UOM CONTAINING 'CTN'"), true},
        {QStringLiteral("SELECT DocNoEx FROM AR_IV WHERE DocNoEx='DVI-9001'"), true},
        {QStringLiteral("WITH x AS (SELECT Code FROM PROJECT) SELECT Code FROM x"), true},
        {QStringLiteral("PRAGMA table_info(AR_IV)"), true},
        {QStringLiteral("SELECT name FROM pragma_table_info('AR_IV')"), true},
        {QStringLiteral("PRAGMA user_version"), true},
        {QStringLiteral("PRAGMA optimize"), false},
        {QStringLiteral("SELECT * FROM pragma_optimize"), false},
        {QStringLiteral("PRAGMA wal_checkpoint"), false},
        {QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), false},
        {QStringLiteral("PRAGMA journal_mode=DELETE"), false},
        {QStringLiteral("PRAGMA incremental_vacuum"), false},
        {QStringLiteral("ANALYZE"), false},
        {QStringLiteral("VACUUM"), false},
        {QStringLiteral("REINDEX"), false},
        {QStringLiteral("ATTACH '%1' AS other").arg(dir.filePath(QStringLiteral("other.db"))), false},
        {QStringLiteral("WITH x AS (SELECT 1) DELETE FROM AR_IV"), false},
        {QStringLiteral("WITH x AS (SELECT 1) INSERT INTO PROJECT (Code) SELECT 'P-X' FROM x"), false},
    };
    const QStringList before = snapshot();
    // The log must exist before the loop starts; otherwise a checkpoint that folded it away could
    // not be told apart from nothing happening.
    ASSERT_TRUE(before.join(u'\n').contains(QStringLiteral("demo.kdb-wal"))) << before.join(u'\n').toStdString();
    for (const auto& c : cases) {
        const QString error = errorOf([&] { execute(app, c.sql); });
        EXPECT_EQ(error.toStdString(), (c.accepted ? QStringLiteral("<no OleError>") : readOnly).toStdString())
            << c.sql.toStdString();
        // After every case, accepted or refused, the child's digest of the folder must equal the
        // one taken before.
        EXPECT_EQ(snapshot().join(u'\n').toStdString(), before.join(u'\n').toStdString()) << c.sql.toStdString();
    }
    EXPECT_EQ(execute(app, QStringLiteral("SELECT name FROM sqlite_master WHERE name='sqlite_stat1'"))->rows.size(), 0);
    // The server's own statements still work beside the guard.
    post(app, goodInvoice());
    // Two demo invoices plus the two posted in this test make four, so the server's own writes
    // still pass beside the guard.
    EXPECT_EQ(count(app, QStringLiteral("SL_IV")), 4);
}

TEST_F(KelvraFixture, ExpressionColumnsTakeTheirTypeFromTheirValues)
{
    // Expression columns have no declared type: count gives Integer, max of strings gives String
    // sized to its longest value, and 1.5 gives Float.
    const DataPacketPtr p = execute(bizApp(), QStringLiteral(
        "SELECT count(*) AS N, max('x' || Code) AS T, 1.5 AS F, NULL AS Nada, Code AS Code, Code AS code FROM PROJECT"));
    ASSERT_EQ(p->fields.size(), 6);
    EXPECT_EQ(p->fields[0].type, FieldType::Integer);
    EXPECT_EQ(p->rows[0][0].toInt(), 4);
    EXPECT_EQ(p->fields[1].type, FieldType::String);
    EXPECT_EQ(p->fields[1].size, 8);   // "xP-SOUTH"
    EXPECT_EQ(p->fields[2].type, FieldType::Float);
    // A NULL column still yields a field, and its value reads as null.
    EXPECT_TRUE(p->rows[0][3].isNull());
    EXPECT_EQ(p->fields[5].name, QStringLiteral("code_1"));   // two columns of one name stay apart
}

TEST_F(KelvraFixture, DecimalColumnsWithAScaleBeyondTheirPrecisionAreRefused)
{
    {
        // A second connection adds a table whose columns are one decimal wider than the limit, one
        // with scale above precision, and one with a scale far beyond the int range. The block
        // ends that connection before the server opens the file.
        kelvra::Db db(dbPath, false);
        db.exec(QStringLiteral("CREATE TABLE T (Wide DECIMAL(60,2), Odd DECIMAL(10,40), Huge DECIMAL(10,99999999999));"
                               "INSERT INTO T VALUES (1234, 1, 1);"));
    }
    const Variant app = bizApp();
    // Precision 60 exceeds what an exact amount holds, yet the column is accepted, with its size
    // kept to the limit.
    const DataPacketPtr p = execute(app, QStringLiteral("SELECT Wide FROM T"));
    EXPECT_EQ(p->fields[0].size, int(Decimal::MaxPrecision));   // kept to what an exact amount holds
    EXPECT_EQ(p->rows[0][0].toDecimal(), Decimal(1234, 2));
    // Scale 40 above precision 10 is refused with a message that names the column and states both
    // allowed ranges.
    EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("SELECT Odd FROM T")); }),
              QStringLiteral("Column Odd: the type DECIMAL(10,40) is out of range (precision 1 to %1, scale at most the "
                             "precision)").arg(int(Decimal::MaxPrecision)));
    // For the scale that does not fit an int, only the column prefix of the message is checked.
    EXPECT_TRUE(errorOf([&] { execute(app, QStringLiteral("SELECT Huge FROM T")); }).startsWith(QStringLiteral("Column Huge: ")));
}

TEST_F(KelvraFixture, PostsInvoicesAndCreditNotesWithTheirLedgerRows)
{
    const Variant app = bizApp();
    Doc iv = goodInvoice();
    iv.docNoEx = QStringLiteral("DV-0042");
    iv.project = QStringLiteral("P-NORTH");
    iv.location = QStringLiteral("WH-NORTH");
    // Two more lines of SODA-330 at 0.1 each are added to the good invoice; they contribute 0.10
    // and 0.20 to the total.
    iv.lines.append({QStringLiteral("SODA-330"), QStringLiteral("PCS"), money("1"), money("0.1"), money("0.1")});
    iv.lines.append({QStringLiteral("SODA-330"), QStringLiteral("PCS"), money("2"), money("0.1"), money("0.2")});
    post(app, iv);

    DataPacketPtr h = execute(app, QStringLiteral(
        "SELECT DocKey, DocNo, DocNoEx, DocDate, Code, CompanyName, DeliveryTerm, Project, Description, DocAmt "
        "FROM SL_IV WHERE DocNoEx='DV-0042'"));
    ASSERT_EQ(h->rows.size(), 1);
    const Row& r = h->rows[0];
    // The header is looked up by its external number, DV-0042, so the test does not depend on
    // which number the server assigned.
    EXPECT_EQ(r[1].toString(), QStringLiteral("IV-00002"));   // "<<New>>" took the next number
    EXPECT_EQ(r[3].toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(h->fields[3].type, FieldType::Date);
    EXPECT_EQ(r[4].toString(), QStringLiteral("300-A003"));
    EXPECT_EQ(r[5].toString(), QStringLiteral("Chong Kee Trading"));
    EXPECT_EQ(r[6].toString(), QStringLiteral("Door"));
    EXPECT_EQ(r[7].toString(), QStringLiteral("P-NORTH"));
    EXPECT_EQ(r[8].toString(), QStringLiteral("Sales"));
    EXPECT_EQ(h->fields[9].type, FieldType::Bcd);
    EXPECT_EQ(r[9].toDecimal(), Decimal(5125, 2));   // 47.50 + 3.45 + 0.10 + 0.20, exactly

    DataPacketPtr l = execute(app, QStringLiteral(
        "SELECT Seq, ItemCode, Qty, UOM, UnitPrice, Disc, Tax, TaxInclusive, Amount, Project, Location, Description "
        "FROM SL_IVDTL WHERE DocKey=%1 ORDER BY Seq").arg(r[0].toInt64()));
    ASSERT_EQ(l->rows.size(), 4);
    EXPECT_EQ(l->rows[0][1].toString(), QStringLiteral("COLA-330"));
    // Qty is held at scale 4, so two cartons come back as 20000 at scale 4, which is 2.0000.
    EXPECT_EQ(l->rows[0][2].toDecimal(), Decimal(20000, 4));
    EXPECT_EQ(l->rows[0][3].toString(), QStringLiteral("CTN"));
    EXPECT_EQ(l->rows[1][4].toDecimal(), Decimal(11500, 4));
    // Disc reads back as the text 0.5, not as a decimal.
    EXPECT_EQ(l->rows[0][5].toString(), QStringLiteral("0.5"));
    EXPECT_EQ(l->rows[0][6].toString(), QStringLiteral("SR"));
    EXPECT_EQ(l->rows[0][7].toInt(), 0);
    EXPECT_EQ(l->rows[0][8].toDecimal(), Decimal(4750, 2));
    // The fourth line carries the header's project and location onto the detail row.
    EXPECT_EQ(l->rows[3][9].toString(), QStringLiteral("P-NORTH"));
    EXPECT_EQ(l->rows[3][10].toString(), QStringLiteral("WH-NORTH"));
    EXPECT_EQ(l->rows[0][11].toString(), QStringLiteral("Vesk Cola 330ml can"));   // from the item

    DataPacketPtr ar = execute(app, QStringLiteral("SELECT DocNo, DocNoEx, DocDate, Code, DocAmt, Description FROM AR_IV "
                                                   "WHERE DocNo='IV-00002'"));
    ASSERT_EQ(ar->rows.size(), 1);
    EXPECT_EQ(ar->rows[0][1].toString(), QStringLiteral("DV-0042"));
    // The ledger row repeats the header's external number and its exact total.
    EXPECT_EQ(ar->rows[0][4].toDecimal(), Decimal(5125, 2));

    // A credit note under the firm's own number, with the reason on its lines.
    Doc cn;
    cn.type = QStringLiteral("SL_CN");
    // The firm's own number is used as the document number, which leaves the header's external
    // number null.
    cn.docNo = QStringLiteral("DVC-1234");
    cn.code = QStringLiteral("300-A010");
    cn.lines = {{QStringLiteral("ORNG-330"), QStringLiteral("PCS"), money("4"), money("1.25"), money("5"), QString(),
                 QStringLiteral("SR"), QStringLiteral("R01 - Damaged - Dented cans")}};
    post(app, cn);
    DataPacketPtr c = execute(app, QStringLiteral("SELECT h.DocNo, h.DocNoEx, h.Description, d.Description2, a.DocAmt "
                                                  "FROM SL_CN h JOIN SL_CNDTL d ON d.DocKey=h.DocKey "
                                                  "JOIN AR_CN a ON a.DocKey=h.DocKey WHERE h.DocNo='DVC-1234'"));
    ASSERT_EQ(c->rows.size(), 1);
    EXPECT_TRUE(c->rows[0][1].isNull());
    EXPECT_EQ(c->rows[0][2].toString(), QStringLiteral("Sales Returned"));
    EXPECT_EQ(c->rows[0][3].toString(), QStringLiteral("R01 - Damaged - Dented cans"));
    // Four at 1.25 gives 5.00, stored as 500 at scale 2 in the ledger.
    EXPECT_EQ(c->rows[0][4].toDecimal(), Decimal(500, 2));
    // The demo's credit note plus this one make two.
    EXPECT_EQ(count(app, QStringLiteral("AR_CN")), 2);

    // A document without lines is stored with its header alone.
    Doc empty;
    // A default Doc has no lines, so it posts a header whose DocAmt is zero at scale 2, under the
    // next number, IV-00003.
    post(app, empty);
    EXPECT_EQ(execute(app, QStringLiteral("SELECT DocAmt FROM AR_IV WHERE DocNo='IV-00003'"))->rows[0][0].toDecimal(),
              Decimal(0, 2));

    // A number typed in by hand is skipped by the numbering.
    Doc manual = goodInvoice();
    manual.docNo = QStringLiteral("IV-00004");
    post(app, manual);
    // IV-00004 was typed by hand, so the next automatic number steps over it and lands on
    // IV-00005.
    post(app, goodInvoice());
    EXPECT_EQ(execute(app, QStringLiteral("SELECT DocNo FROM SL_IV WHERE DocNo='IV-00005'"))->rows.size(), 1);
}

TEST_F(KelvraFixture, SaveRefusesBadDocumentsAndStoresNothing)
{
    const Variant app = bizApp();
    struct Case {
        const char* what;
        std::function<void(Doc&)> spoil;
        QString message;
    };
    // Each case names what it spoils and the exact message expected. Header faults name the field
    // or code, while line faults give the line's 1-based position.
    const Case cases[] = {
        {"unknown customer", [](Doc& d) { d.code = QStringLiteral("NOPE"); }, QStringLiteral("Customer \"NOPE\" not found")},
        {"no customer", [](Doc& d) { d.code.clear(); }, QStringLiteral("Invoice: the customer code is required")},
        {"no date", [](Doc& d) { d.date = Variant::null(); }, QStringLiteral("Invoice: the document date is required")},
        {"unknown item", [](Doc& d) { d.lines[1].item = QStringLiteral("COLA-999"); },
         QStringLiteral("Invoice line 2: item \"COLA-999\" not found")},
        {"item code of other case", [](Doc& d) { d.lines[0].item = QStringLiteral("cola-330"); },
         QStringLiteral("Invoice line 1: item \"cola-330\" not found")},
        {"no item", [](Doc& d) { d.lines[0].item.clear(); }, QStringLiteral("Invoice line 1: the item code is required")},
        {"unit of another item", [](Doc& d) { d.lines[0].item = QStringLiteral("MANG-330"); },
         QStringLiteral("Invoice line 1: item \"MANG-330\" has no unit of measure \"CTN\"")},
        {"unknown unit", [](Doc& d) { d.lines[1].uom = QStringLiteral("BOX"); },
         QStringLiteral("Invoice line 2: item \"LEMN-500\" has no unit of measure \"BOX\"")},
        {"unknown project", [](Doc& d) { d.project = QStringLiteral("P-MARS"); }, QStringLiteral("Project \"P-MARS\" not found")},
        {"unknown location", [](Doc& d) { d.location = QStringLiteral("WH-MARS"); },
         QStringLiteral("Invoice line 1: location \"WH-MARS\" not found")},
        {"number taken", [](Doc& d) { d.docNo = QStringLiteral("DVI-9002"); }, QStringLiteral("Invoice number \"DVI-9002\" already exists")},
        {"number taken in the ledger", [](Doc& d) { d.docNo = QStringLiteral("IV-00001"); },
         QStringLiteral("Invoice number \"IV-00001\" already exists")},
        {"no number", [](Doc& d) { d.docNo = QStringLiteral(" "); }, QStringLiteral("Invoice: the document number is required")},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy of the good invoice, so exactly one thing is wrong at a
        // time.
        Doc d = goodInvoice();
        c.spoil(d);
        EXPECT_EQ(errorOf([&] { post(app, d); }), c.message) << c.what;
        // After each refusal the header, detail and ledger counts stay at the demo's 2, 3 and 2,
        // and the next number in SY_DOCNO stays at 2. No number is used up by a failed save.
        EXPECT_EQ(count(app, QStringLiteral("SL_IV")), 2) << c.what;
        EXPECT_EQ(count(app, QStringLiteral("SL_IVDTL")), 3) << c.what;
        EXPECT_EQ(count(app, QStringLiteral("AR_IV")), 2) << c.what;
        EXPECT_EQ(execute(app, QStringLiteral("SELECT NextNumber FROM SY_DOCNO WHERE DocType='SL_IV'"))->rows[0][0].toInt(), 2)
            << c.what;
    }
    // A refused credit note names its kind.
    Doc cn = goodInvoice();
    cn.type = QStringLiteral("SL_CN");
    cn.docNo = QStringLiteral("CN-00001");
    // The same taken-number check for a credit note says Credit note where an invoice says
    // Invoice.
    EXPECT_EQ(errorOf([&] { post(app, cn); }), QStringLiteral("Credit note number \"CN-00001\" already exists"));
    EXPECT_EQ(count(app, QStringLiteral("SL_CN")), 1);
}

// Save keeps what it learned of items between documents only while nobody else has written: an
// item renamed or a unit taken away by another connection is seen by the next Save of the same
// business object, as a run of Post makes them.
TEST_F(KelvraFixture, SaveSeesItemsAndUnitsChangedByAnotherConnection)
{
    const Variant app = bizApp();
    // One SL_IV business object is reused for every post here, so anything it learned on an
    // earlier Save is in play on the next.
    const Variant bo = findBizObject(app, QStringLiteral("SL_IV"));
    auto lastLineDescription = [&] {
        return execute(app, QStringLiteral("SELECT Description FROM SL_IVDTL WHERE ItemCode='COLA-330' "
                                           "ORDER BY DtlKey DESC LIMIT 1"))->rows[0][0].toString();
    };
    postOn(bo, goodInvoice());
    EXPECT_EQ(lastLineDescription(), QStringLiteral("Vesk Cola 330ml can"));

    // A second connection writes straight to the file, outside the server object under test.
    kd::kelvra::Db other(dbPath, false);
    other.exec(QStringLiteral("UPDATE ST_ITEM SET Description='Vesk Cola can, new' WHERE Code='COLA-330'"));
    postOn(bo, goodInvoice());
    // The second post picks up the new description, so nothing kept from the first post outlived
    // the other connection's write.
    EXPECT_EQ(lastLineDescription(), QStringLiteral("Vesk Cola can, new"));

    // The posted lines name the item and unit: the other program takes them away regardless.
    other.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
    other.exec(QStringLiteral("DELETE FROM ST_ITEM_UOM WHERE CODE='COLA-330' AND UOM='CTN'"));
    // The invoice's first line asks for CTN, which is now gone, so Save names the line, the item
    // and the unit.
    EXPECT_EQ(errorOf([&] { postOn(bo, goodInvoice()); }),
              QStringLiteral("Invoice line 1: item \"COLA-330\" has no unit of measure \"CTN\""));
    other.exec(QStringLiteral("DELETE FROM ST_ITEM_UOM WHERE CODE='COLA-330'; DELETE FROM ST_ITEM WHERE Code='COLA-330'"));
    // Once the item itself is deleted, the same line fails on the item instead.
    EXPECT_EQ(errorOf([&] { postOn(bo, goodInvoice()); }), QStringLiteral("Invoice line 1: item \"COLA-330\" not found"));
}

TEST_F(KelvraFixture, BusinessObjectMembersAndTheirErrors)
{
    const Variant app = bizApp();
    const Variant bizObjects = oleGet(app, QStringLiteral("BizObjects"));
    // Find on an unknown business object name is refused with that name quoted.
    EXPECT_EQ(errorOf([&] { oleCall(bizObjects, QStringLiteral("Find"), {"AR_PM"}); }),
              QStringLiteral("Business object \"AR_PM\" not found"));
    const Variant bo = oleCall(bizObjects, QStringLiteral("Find"), {"SL_IV"});
    const Variant sets = oleGet(bo, QStringLiteral("DataSets"));
    EXPECT_EQ(errorOf([&] { oleCall(sets, QStringLiteral("Find"), {"cdsNothing"}); }), QStringLiteral("Dataset \"cdsNothing\" not found"));
    const Variant main = oleCall(sets, QStringLiteral("Find"), {"MainDataSet"});
    const Variant detail = oleCall(sets, QStringLiteral("Find"), {"cdsDocDetail"});

    // Every field that posting puts exists.
    oleCall(bo, QStringLiteral("New"));
    // Every header field that posting writes must be found on a new header, and every detail field
    // on an appended row.
    for (const char* f : {"DocKey", "DocNo", "DocDate", "Code", "DELIVERYTERM", "Project", "DocNoEx", "Description"})
        EXPECT_NO_THROW(oleCall(main, QStringLiteral("FindField"), {QString::fromLatin1(f)})) << f;
    oleCall(detail, QStringLiteral("Append"));
    for (const char* f : {"DtlKey", "DocKey", "ItemCode", "Project", "Location", "Description2", "Qty", "UOM",
                          "UnitPrice", "Disc", "Tax", "TaxInclusive", "Amount"})
        EXPECT_NO_THROW(oleCall(detail, QStringLiteral("FindField"), {QString::fromLatin1(f)})) << f;
    // A missing field's message is prefixed with its dataset's name.
    EXPECT_EQ(errorOf([&] { oleCall(detail, QStringLiteral("FindField"), {"Colour"}); }),
              QStringLiteral("cdsDocDetail: Field 'Colour' not found"));
    // Field names match without regard to case: each spelling finds the one field.
    put(detail, "itemcode", "AsString", QStringLiteral("A-1"));
    // A value put through itemcode is read back through ITEMCODE, which shows that both spellings
    // reach the same field.
    EXPECT_EQ(oleGet(oleCall(detail, QStringLiteral("FindField"), {"ITEMCODE"}), QStringLiteral("AsString")).toString(),
              QStringLiteral("A-1"));

    // New gives a header ready to fill; a value that does not fit its field is refused, naming it.
    EXPECT_EQ(oleGet(oleCall(main, QStringLiteral("FindField"), {"DocNo"}), QStringLiteral("AsString")).toString(),
              QStringLiteral("<<New>>"));
    // Twenty-one nines is one more than DocNo's 20 characters.
    EXPECT_TRUE(errorOf([&] { put(main, "DocNo", "AsString", QString(21, u'9')); }).contains(QStringLiteral("\"DocNo\"")));
    // A value holding a placeholder stays as it was typed in the message.
    const QString placeholders = QStringLiteral("%1%2 DV-%3-0000000000000");
    EXPECT_EQ(errorOf([&] { put(main, "DocNo", "AsString", placeholders); }),
              QStringLiteral("Value \"%1%2 DV-%3-0000000000000\" is too long for field \"DocNo\" (at most 20 characters)"));
    EXPECT_TRUE(errorOf([&] { put(detail, "Qty", "AsString", "lots"); }).contains(QStringLiteral("\"Qty\"")));
    // A float of 2.5 is stored at Qty's scale 4 and read back as 25000 at scale 4.
    put(detail, "Qty", "AsFloat", Variant(2.5));
    EXPECT_EQ(oleGet(oleCall(detail, QStringLiteral("FindField"), {"Qty"}), QStringLiteral("Value")).toDecimal(), Decimal(25000, 4));

    // Outside edit or insert mode nothing can be put, and Save without New stores nothing.
    oleCall(detail, QStringLiteral("Post"));
    // Post has ended insert mode on the detail row, so any further put is refused.
    EXPECT_EQ(errorOf([&] { put(detail, "Qty", "Value", Variant(1)); }),
              QStringLiteral("cdsDocDetail: Dataset not in edit or insert mode"));
    oleCall(bo, QStringLiteral("Close"));
    // After Close there is no new document pending, so Save is refused with the object's name, and
    // the count stays at the demo's two.
    EXPECT_EQ(errorOf([&] { oleCall(bo, QStringLiteral("Save")); }), QStringLiteral("SL_IV: there is no new document to save"));
    EXPECT_EQ(count(app, QStringLiteral("SL_IV")), 2);

    // A saved document is not saved twice.
    Doc d = goodInvoice();
    post(app, d);
    // One post adds exactly one header, taking the count from two to three.
    EXPECT_EQ(count(app, QStringLiteral("SL_IV")), 3);
}

TEST_F(KelvraFixture, RegistryRecordReadAndUpload)
{
    const Variant app = bizApp();
    const DataPacketPtr p = execute(app, QStringLiteral(
        "SELECT RData FROM SY_REGISTRY WHERE RName='zUtilities.Options.KelvraDovanTxtImp.exe'"));
    ASSERT_EQ(p->rows.size(), 1);
    EXPECT_EQ(p->fields[0].name, QStringLiteral("RData"));
    // RData is typed Memo, the type the text is read through below.
    EXPECT_EQ(p->fields[0].type, FieldType::Memo);
    const QString xml = p->rows[0][0].toString();
    // The program takes the packet whole into a client dataset and reads the text from there.
    ClientDataSet cds;
    // The whole packet is loaded into a ClientDataSet, and fieldByName finds RDATA even though the
    // column is named RData.
    cds.setData(p);
    EXPECT_EQ(cds.fieldByName(QStringLiteral("RDATA"))->asString(), xml);
    // The stored XML ends in a closing tag followed by CRLF, and its METADATA and FIELDS lines are
    // indented by two spaces.
    EXPECT_TRUE(xml.endsWith(QStringLiteral("</DATAPACKET>\r\n")));
    EXPECT_TRUE(xml.contains(QStringLiteral("\r\n  <METADATA>\r\n    <FIELDS>\r\n")));

    // The stored text is an options file: its records hold the switches and the unit list.
    const DataPacketPtr options = packetFromXml(xml.toUtf8());
    ASSERT_EQ(options->fields.size(), 4);
    EXPECT_EQ(options->fields[3].type, FieldType::Blob);
    QHash<QString, QByteArray> values;
    for (const Row& r : options->rows)
        values.insert(r[2].toString(), r[3].toBytes());
    EXPECT_EQ(values.value(QStringLiteral("DocNoAsDocNo")), QByteArray("0"));
    EXPECT_EQ(values.value(QStringLiteral("OutletIDAsCompCode")), QByteArray("0"));
    EXPECT_EQ(values.value(QStringLiteral("DovanCodeAsItemCode")), QByteArray("0"));
    EXPECT_EQ(values.value(QStringLiteral("DovanUOMAsUOM")), QByteArray("1"));
    EXPECT_EQ(values.value(QStringLiteral("UOMList")), QByteArray("CTN\r\nPCS"));

    // Upload: a new record (its name holding a quote), then an update of an existing one.
    const QString name = QStringLiteral("zUtilities.O'Options.KelvraDovanTxtImp.exe");
    saveToDBReg(app, name, QStringLiteral("first\r\n"));
    // The lookup doubles the quote by hand, matching what saveToDBReg does for its own check.
    const QString query = QStringLiteral("SELECT RName, RType, RValue, RData FROM SY_REGISTRY WHERE RName='zUtilities.O''Options.KelvraDovanTxtImp.exe'");
    DataPacketPtr r = execute(app, query);
    ASSERT_EQ(r->rows.size(), 1);
    EXPECT_EQ(r->rows[0][0].toString(), name);
    EXPECT_EQ(r->rows[0][1].toInt(), 10);
    EXPECT_EQ(r->rows[0][2].toString(), QString());
    EXPECT_EQ(r->rows[0][3].toString(), QStringLiteral("first\r\n"));

    saveToDBReg(app, name, QStringLiteral("second\r\n"));
    saveToDBReg(app, QStringLiteral("zUtilities.Options.KelvraDovanTxtImp.exe"), QStringLiteral("replaced\r\n"));
    r = execute(app, query);
    EXPECT_EQ(r->rows[0][3].toString(), QStringLiteral("second\r\n"));
    // Updating the quoted record and the demo record in place leaves two rows in total.
    EXPECT_EQ(count(app, QStringLiteral("SY_REGISTRY")), 2);
    EXPECT_EQ(execute(app, QStringLiteral("SELECT RData FROM SY_REGISTRY WHERE RName='zUtilities.Options.KelvraDovanTxtImp.exe'"))
                  ->rows[0][0].toString(),
              QStringLiteral("replaced\r\n"));

    // Opening a record that is not there fails.
    const Variant bo = oleCall(oleGet(app, QStringLiteral("BizObjects")), QStringLiteral("Find"), {"System.Registry.OPF"});
    olePut(oleCall(oleGet(bo, QStringLiteral("Params")), QStringLiteral("Find"), {"RName"}), QStringLiteral("Value"), Variant("none"));
    // Open fails when no record has the given RName, and the message quotes that name.
    EXPECT_EQ(errorOf([&] { oleCall(bo, QStringLiteral("Open")); }), QStringLiteral("Registry record \"none\" not found"));
}

TEST_F(KelvraFixture, ThreeServerObjectsWorkOnOneSessionAtOnce)
{
    // Three objects made from the one session, each used for a different part of the work below.
    const Variant frame = bizApp(), lookups = bizApp(), window = bizApp();
    EXPECT_TRUE(oleGet(frame, QStringLiteral("IsLogin")).toBool());
    // One holds a query's rows open in its packet while another posts and the third reads.
    const DataPacketPtr before = execute(lookups, QStringLiteral("SELECT DocNo FROM AR_IV"));
    post(window, goodInvoice());
    EXPECT_EQ(execute(frame, QStringLiteral("SELECT DocNo FROM AR_IV WHERE DocNo='IV-00002'"))->rows.size(), 1);
    // The first packet is still held while the same object reads again and sees one more ledger
    // row.
    EXPECT_EQ(execute(lookups, QStringLiteral("SELECT DocNo FROM AR_IV"))->rows.size(), before->rows.size() + 1);
    saveToDBReg(frame, QStringLiteral("zUtilities.Options.KelvraDovanTxtImp.exe"), QStringLiteral("x\r\n"));
    post(window, goodInvoice());
    // The two demo invoices plus the two posted through window give four, read through a third
    // object.
    EXPECT_EQ(count(lookups, QStringLiteral("SL_IV")), 4);
}
