// Execute on a hostile statement: functions that reach past the data are refused, the connection
// is opened with SQLite's defensive settings, and a statement that runs too long or returns too
// much is stopped with its own message while the connection goes on answering.

#include "Fixture.h"

#include "data/DataPacket.h"
#include "kelvra/Server.h"

#include <QElapsedTimer>
#include <sqlite3.h>

using namespace kd;

namespace {

const QString kReadOnly = QStringLiteral("Only a read-only query can be executed here (SELECT)");

// Full-text tables beside the company's own, NOTES0 to NOTES<count - 1>: fts3_tokenizer aims at
// their set-up, which a connection makes when it first uses each table.
void addNotes(const QString& dbPath, int count)
{
    kelvra::Db db(dbPath, false);
    for (int i = 0; i < count; ++i)
        db.exec(QStringLiteral("CREATE VIRTUAL TABLE NOTES%1 USING fts3(Body);"
                               "INSERT INTO NOTES%1 (Body) VALUES ('cola in cans'), ('lemon water'), ('cola zero');")
                    .arg(i));
}

int notesWithCola(const Variant& app, int table)
{
    return KelvraFixture::execute(app, QStringLiteral("SELECT count(*) AS N FROM NOTES%1 WHERE Body MATCH 'cola'").arg(table))
        ->rows[0][0]
        .toInt();
}

DataPacketPtr executeOn(kelvra::Db& db, const QString& sql)
{
    return kelvra::executeQuery(db, sql);
}

} // namespace

TEST_F(KelvraFixture, ExecuteRefusesFunctionsThatReachPastTheData)
{
    const int tables = 12;
    addNotes(dbPath, tables);
    const Variant app = bizApp();
    ASSERT_EQ(notesWithCola(app, 0), 2);
    const struct {
        const char* sql;
        QString error;
    } cases[] = {
        // The address of SQLite's tokenizer, and a tokenizer installed at any address.
        {"SELECT fts3_tokenizer('simple')", kReadOnly},
        {"SELECT fts3_tokenizer('simple', x'4141414141414141')", kReadOnly},
        {"SELECT Body FROM NOTES0 WHERE Body MATCH 'cola' AND fts3_tokenizer('porter') IS NOT NULL", kReadOnly},
        {"WITH t(p) AS (SELECT fts3_tokenizer('simple')) SELECT hex(p) FROM t", kReadOnly},
        {"SELECT load_extension('/tmp/nothing.so')", kReadOnly},
        {"SELECT load_extension('/tmp/nothing.so', 'sqlite3_nothing_init')", kReadOnly},
        // The build's options say nothing about the company's data: refused like the rest.
        {"SELECT sqlite_compileoption_get(0)", kReadOnly},
        {"SELECT sqlite_compileoption_used('ENABLE_FTS3')", kReadOnly},
        // The shell's file functions exist nowhere on the connection: SQLite's own refusal.
        {"SELECT readfile('/etc/passwd')", QStringLiteral("no such function: readfile")},
        {"SELECT writefile('/tmp/kelvra-written', 'x')", QStringLiteral("no such function: writefile")},
    };
    int table = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { execute(app, QString::fromLatin1(c.sql)); }).toStdString(), c.error.toStdString())
            << c.sql;
        // The connection is as it was: a full-text table it opens now still finds what it holds
        // (with a tokenizer put at a made-up address, opening it would crash).
        ASSERT_LT(++table, tables);
        EXPECT_EQ(notesWithCola(app, table), 2) << c.sql;
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/kelvra-written")));

    // What read-only queries use stays allowed: core, date, aggregate and window functions, CONTAINING.
    const DataPacketPtr p = execute(app, QStringLiteral(
        "SELECT upper(Code) AS U, length(Code) AS L, coalesce(NULL, substr(Code, 1, 2)) AS C, "
        "strftime('%Y', date('2024-03-01', '+1 day')) AS Y, printf('%05d', 7) AS P, round(1.25, 1) AS R, "
        "count(*) OVER () AS N, row_number() OVER (ORDER BY Code) AS K FROM PROJECT "
        "WHERE Description CONTAINING 'o' OR Code LIKE 'P-%' ORDER BY Code"));
    ASSERT_EQ(p->rows.size(), 4);
    EXPECT_EQ(p->rows[0][3].toString(), QStringLiteral("2024"));
    EXPECT_EQ(p->rows[0][4].toString(), QStringLiteral("00007"));
    EXPECT_EQ(p->rows[3][7].toInt(), 4);
}

// Every connection of the server, not only Execute's statements: the settings hold outside the
// guard too, so nothing that runs on the connection can turn them to use.
TEST_F(KelvraFixture, EveryConnectionIsOpenedWithTheDefensiveSettings)
{
    addNotes(dbPath, 1);
    kelvra::Db db(dbPath, false);
    const struct {
        int option;
        int expected;
    } settings[] = {{SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                    {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
                    {SQLITE_DBCONFIG_DEFENSIVE, 1},
                    {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0}};
    for (const auto& s : settings) {
        int now = -1;
        ASSERT_EQ(sqlite3_db_config(db.handle(), s.option, -1, &now), SQLITE_OK);
        EXPECT_EQ(now, s.expected) << "option " << s.option;
    }
    EXPECT_EQ(errorOf([&] { db.exec(QStringLiteral("SELECT fts3_tokenizer('simple', x'4141414141414141')")); }),
              QStringLiteral("fts3tokenize disabled"));
    EXPECT_NE(errorOf([&] { db.exec(QStringLiteral("SELECT load_extension('/tmp/nothing.so')")); }),
              QStringLiteral("<no OleError>"));
    EXPECT_EQ(errorOf([&] {
                  db.exec(QStringLiteral("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql='x' WHERE name='PROJECT'"));
              }),
              QStringLiteral("table sqlite_master may not be modified"));
    EXPECT_EQ(executeOn(db, QStringLiteral("SELECT count(*) AS N FROM NOTES0 WHERE Body MATCH 'cola'"))->rows[0][0].toInt(), 2);
}

// The server's settings give the limit; the query of no end is stopped there, and the same
// connection answers the next query.
TEST_F(KelvraFixture, ExecuteStopsAStatementThatRunsLongerThanTheLimit)
{
    qputenv("KELVRA_QUERY_TIME_LIMIT", "1");
    const Variant app = bizApp();
    qunsetenv("KELVRA_QUERY_TIME_LIMIT");
    for (const char* sql : {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c",
                            "SELECT count(*) FROM AR_Customer a, AR_Customer b, AR_Customer c, AR_Customer d, "
                            "AR_Customer e, AR_Customer f, AR_Customer g"}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(errorOf([&] { execute(app, QString::fromLatin1(sql)); }),
                  QStringLiteral("The query ran longer than 1 second and was stopped"))
            << sql;
        EXPECT_GE(clock.elapsed(), 1000) << sql;
        EXPECT_EQ(execute(app, QStringLiteral("SELECT Code FROM PROJECT"))->rows.size(), 4);
    }
    // The limit is the statement's, not the connection's: the next one has its own second.
    EXPECT_EQ(count(app, QStringLiteral("AR_Customer")), 30);
}

TEST_F(KelvraFixture, ExecuteRefusesAResultTooLargeToHold)
{
    const Variant app = bizApp();
    const QString tooLarge = QStringLiteral("The query returned more than 256 MB and was stopped");
    // One value too large is not built at all; many small ones are counted as they come.
    EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("SELECT zeroblob(500000000)")); }), tooLarge);
    EXPECT_EQ(errorOf([&] { execute(app, QStringLiteral("SELECT randomblob(300000000) AS B")); }), tooLarge);
    EXPECT_EQ(errorOf([&] {
                  execute(app, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 200) "
                                              "SELECT x, zeroblob(2000000) FROM c"));
              }),
              tooLarge);
    EXPECT_EQ(execute(app, QStringLiteral("SELECT Code FROM PROJECT"))->rows.size(), 4);

    // The same bounds set low, on a connection of the admin tool's kind.
    auto db = std::make_shared<kelvra::Db>(dbPath, false);
    db->setQueryLimits({60, 100, qint64(1) << 20});
    const Variant small(kelvra::createBizApp(db));
    const QString endless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) ");
    EXPECT_EQ(execute(small, endless + QStringLiteral("SELECT x FROM c LIMIT 100"))->rows.size(), 100);
    EXPECT_EQ(errorOf([&] { execute(small, endless + QStringLiteral("SELECT x FROM c")); }),
              QStringLiteral("The query returned more than 100 rows and was stopped"));
    EXPECT_EQ(errorOf([&] { execute(small, endless + QStringLiteral("SELECT hex(zeroblob(25000)) FROM c LIMIT 50")); }),
              QStringLiteral("The query returned more than 1 MB and was stopped"));
    EXPECT_EQ(execute(small, QStringLiteral("SELECT Code FROM PROJECT"))->rows.size(), 4);
}

// Many columns of one name each get a name of their own, and a name that a suffix would give is
// not given twice.
TEST_F(KelvraFixture, ExecuteNamesManyColumnsOfOneNameApart)
{
    QStringList cols;
    for (int i = 0; i < 2000; ++i)
        cols << QStringLiteral("%1 AS c").arg(i);
    const DataPacketPtr wide = execute(bizApp(), QStringLiteral("SELECT ") + cols.join(u','));
    ASSERT_EQ(wide->fields.size(), 2000);
    EXPECT_EQ(wide->fields[0].name, QStringLiteral("c"));
    EXPECT_EQ(wide->fields[1999].name, QStringLiteral("c_1999"));
    EXPECT_EQ(wide->rows[0][1999].toInt(), 1999);

    const DataPacketPtr p = execute(bizApp(), QStringLiteral("SELECT 1 AS a, 2 AS a_1, 3 AS a, 4 AS A, 5 AS a_2"));
    QStringList names;
    for (const FieldDef& f : p->fields)
        names << f.name;
    EXPECT_EQ(names.join(u' '), QStringLiteral("a a_1 a_2 A_3 a_2_1"));
}
