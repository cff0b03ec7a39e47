/*
 * Runs the kelvra-admin program, found beside the test binary, as a child process through a whole
 * cycle on one session file: creating companies, logging in, showing documents, logging out and
 * refusing bad input. Between steps, the test makes a fresh server object in its own process. That
 * object reads whatever session file the child left, which shows whether a login is in force.
 */
#include "Fixture.h"

#include <QCoreApplication>
#include <QProcess>

using namespace kd;

namespace {

struct AdminRun {
    int code;
    QString out, err;
};

// The session file reaches the child through its environment. A run that has not ended within
// sixty seconds gets code -1 and the text 'did not finish' in place of its outputs.
AdminRun admin(const QString& sessionFile, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELVRA_SESSION_FILE"), sessionFile);
    p.setProcessEnvironment(env);
    // Standard input comes from the null device, so a command that tries to read it gets end of
    // file at once instead of waiting forever.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kelvra-admin"), args);
    if (!p.waitForFinished(60000))
        return {-1, {}, QStringLiteral("did not finish")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(KelvraAdmin, CreatesLogsInShowsAndLogsOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString session = dir.filePath(QStringLiteral("cfg/session.ini"));
    // This process reads the same variable, so the server objects made here see the session file
    // that the child writes.
    qputenv("KELVRA_SESSION_FILE", session.toUtf8());
    const QString db = dir.filePath(QStringLiteral("demo.kdb"));

    EXPECT_EQ(admin(session, {"create", db, "--demo"}).code, 0);
    const AdminRun again = admin(session, {"create", db});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("exists already")));
    EXPECT_EQ(admin(session, {"create", dir.filePath(QStringLiteral("empty.kdb"))}).code, 0);

    // No login command has run yet, so a fresh object reports no login even though two companies
    // now exist.
    EXPECT_FALSE(oleGet(createOleObject(QStringLiteral("Kelvra.BizApp")), QStringLiteral("IsLogin")).toBool());
    EXPECT_EQ(admin(session, {"login", db, "ADMIN"}).code, 0);
    const Variant app = createOleObject(QStringLiteral("Kelvra.BizApp"));
    EXPECT_TRUE(oleGet(app, QStringLiteral("IsLogin")).toBool());
    EXPECT_EQ(KelvraFixture::count(app, QStringLiteral("AR_Customer")), 30);
    EXPECT_EQ(KelvraFixture::count(app, QStringLiteral("ST_ITEM")), 40);

    const AdminRun shown = admin(session, {"show", db});
    EXPECT_EQ(shown.code, 0);
    for (const char* s : {"IV-00001", "DVI-9001", "DVI-9002", "CN-00001", "COLA-330", "Sales Returned"})
        EXPECT_TRUE(shown.out.contains(QString::fromLatin1(s))) << s << "\n" << shown.out.toStdString();

    EXPECT_EQ(admin(session, {"logout"}).code, 0);
    EXPECT_FALSE(oleGet(createOleObject(QStringLiteral("Kelvra.BizApp")), QStringLiteral("IsLogin")).toBool());

    // Logging in to something that is not a company fails and leaves no session.
    EXPECT_EQ(admin(session, {"login", dir.filePath(QStringLiteral("none.kdb")), "ADMIN"}).code, 1);
    // A blank user name is refused just as a file that is no company is, and neither refusal
    // leaves a session file behind.
    EXPECT_EQ(admin(session, {"login", db, " "}).code, 1);
    EXPECT_FALSE(QFileInfo::exists(session));
    // With no arguments at all the program exits with 2, which keeps it apart from the 1 of a
    // refused command.
    EXPECT_EQ(admin(session, {}).code, 2);
    qunsetenv("KELVRA_SESSION_FILE");
}
