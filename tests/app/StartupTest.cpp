// Start-up: where the options file lives, the captions, the login test and the company profile.

#include "TestCompany.h"

#include "app/Application.h"
#include "app/dmKelvra.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "core/Errors.h"
#include "data/ClientDataSet.h"
#include "kelvra/Session.h"
#include "support/ExAppUtils.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <sys/stat.h>

using namespace kd;

namespace {

// The program's title, which the caption, the message bar and the about command are all expected
// to carry.
const QString Title = QStringLiteral("Kelvra Dovan Text Import");

// Builds the caption that start-up is expected to set from the profile row. For the test company
// it gives "Kelvra Dovan Text Import - Test Trading Sdn Bhd [Remark: Test Company]". An empty
// company or remark leaves its slot empty, which the blank-profile cases rely on.
QString expectedCaption(const QString& company, const QString& remark)
{
    return Title + QStringLiteral(" - ") + company + QStringLiteral(" [Remark: ") + remark + u']';
}

} // namespace

// SetUp makes the program folder the current directory, so the probe of the current directory's
// Common folder passes there. The program folder's own options file is then used in place, and no
// user copy is made.
TEST_F(AppTest, StartsFromItsOwnFolderWithTheCommonOptionsFile)
{
    // A key with a known value lets the check further down prove that the file read is the program
    // folder's own.
    writeOptions(programOptionsPath(), {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")}});
    start();

    ASSERT_TRUE(fmMain);
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_FALSE(applicationTerminated());
    EXPECT_EQ(fmMain->sOptionPath, programOptionsPath());
    // Using the program folder's file must not create the user's Documents/Pellar folder at all.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Documents/Pellar")));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("DocNoAsDocNo")).toString(), QStringLiteral("1"));

    EXPECT_EQ(fmMain->AProdName, QStringLiteral("KelvraDovanTxtImp.exe"));
    EXPECT_EQ(fmMain->windowTitle(), expectedCaption(CompanyName, CompanyRemark));
    EXPECT_EQ(fmMain->dxbs_Version->text(), QStringLiteral("Version 3.5.0 (17)"));
    EXPECT_EQ(fmMain->edApplicationMessage->text(), Title);
    EXPECT_EQ(fmMain->dxbb_About->text(), QStringLiteral("&About Kelvra Dovan Text Import..."));
    EXPECT_TRUE(fmMain->BizApp.isObject());
    EXPECT_EQ(fmMain->lTime, 60);
    EXPECT_TRUE(fmMain->Timer1->isActive());

    // The other start-up objects stand, the lists loaded and the progress window hidden.
    ASSERT_TRUE(dmKelvra);
    // SetUp inserted two customers, 300-A001 and 300-B001, so a count of two shows the data module
    // loaded the company's customer list.
    EXPECT_EQ(dmKelvra->cdsAR_Customer->recordCount(), 2);
    ASSERT_TRUE(fmProgressBar);
    EXPECT_TRUE(fmProgressBar->isHidden());
}

// Whichever way the probe fails, start-up switches to the user path and copies the program
// folder's options file there byte for byte.
TEST_F(AppTest, ProbeFailingMovesTheOptionsIntoTheUserFolder)
{
    // Each way the current directory's "Common" folder can fail the probe.
    struct Case {
        const char* name;
        std::function<void(const QString& cwd)> prepare;
    };
    const QList<Case> cases = {
        {"no Common folder", [](const QString&) {}},
        {"no options file", [](const QString& cwd) { QDir().mkpath(cwd + QStringLiteral("/Common")); }},
        {"chk.tmp left behind",
         [](const QString& cwd) {
             QDir().mkpath(cwd + QStringLiteral("/Common"));
             writeOptions(cwd + QStringLiteral("/Common/KelvraDovanTxtImpOptions"), {});
             // The folder and options file exist here, so only the leftover chk.tmp can make this
             // case fail the probe.
             writeFile(cwd + QStringLiteral("/Common/chk.tmp"), "x");
         }},
    };
    // A value holding CR LF makes the byte comparison cover multi-line content as well.
    writeOptions(programOptionsPath(), {{QStringLiteral("UOMList"), QStringLiteral("CTN\r\nPCS")}});
    const QByteArray programFile = readFile(programOptionsPath());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the user folder makes each case start without a user copy. Otherwise the
        // previous case's copy would be found and kept, and the copy step would go untested.
        QDir(home + QStringLiteral("/Documents/Pellar")).removeRecursively();
        // Each case gets its own folder, cwd0, cwd1 and cwd2, so one case's Common folder cannot
        // leak into the next.
        const QString cwd = tmp.path() + QStringLiteral("/cwd%1").arg(n++);
        QDir().mkpath(cwd);
        c.prepare(cwd);
        ASSERT_TRUE(QDir::setCurrent(cwd));
        start();
        EXPECT_EQ(fmMain->sOptionPath, userOptionsPath());
        EXPECT_EQ(readFile(userOptionsPath()), programFile);
        EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
        // The start-up objects must be destroyed before the next case's start() creates them anew.
        stop();
    }
}

// The program file says 1 and the user file says 0. The byte comparison proves the existing user
// copy is not overwritten when the probe fails.
TEST_F(AppTest, ExistingUserCopyIsLeftAsItIs)
{
    writeOptions(programOptionsPath(), {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")}});
    QDir().mkpath(QFileInfo(userOptionsPath()).absolutePath());
    writeOptions(userOptionsPath(), {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("0")}});
    const QByteArray userFile = readFile(userOptionsPath());
    // A directory with no Common folder makes the probe fail.
    const QString cwd = tmp.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(cwd);
    ASSERT_TRUE(QDir::setCurrent(cwd));

    start();
    EXPECT_EQ(fmMain->sOptionPath, userOptionsPath());
    EXPECT_EQ(readFile(userOptionsPath()), userFile);
}

// With nothing to copy, start-up still points at the user path and creates its folder, but leaves
// the file absent.
TEST_F(AppTest, NoProgramOptionsFileLeavesTheUserPathWithoutFile)
{
    const QString cwd = tmp.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(cwd);
    ASSERT_TRUE(QDir::setCurrent(cwd));
    start();
    EXPECT_EQ(fmMain->sOptionPath, userOptionsPath());
    EXPECT_TRUE(QFileInfo(QFileInfo(userOptionsPath()).absolutePath()).isDir());
    EXPECT_FALSE(QFileInfo::exists(userOptionsPath()));
}

// A program options file that is a pipe fails the probe and is not copied (nothing waits on it).
TEST_F(AppTest, AProgramOptionsFileThatIsAPipeIsNotCopied)
{
    // mkfifo fails on an existing path, so any file at that place is removed first.
    QFile::remove(programOptionsPath());
    // The current directory is still the program folder, so the probe meets the pipe itself.
    ASSERT_EQ(::mkfifo(QFile::encodeName(programOptionsPath()).constData(), 0600), 0);
    start();
    EXPECT_EQ(fmMain->sOptionPath, userOptionsPath());
    EXPECT_FALSE(QFileInfo::exists(userOptionsPath()));
}

// The probe passing in some other current directory does not move the choice there: the option
// path is still the program folder's, even though that file was never written in this test.
TEST_F(AppTest, AnotherCurrentDirectoryPassingTheProbeStillSelectsTheProgramFolder)
{
    const QString cwd = tmp.path() + QStringLiteral("/other");
    QDir().mkpath(cwd + QStringLiteral("/Common"));
    writeOptions(cwd + QStringLiteral("/Common/KelvraDovanTxtImpOptions"), {});
    ASSERT_TRUE(QDir::setCurrent(cwd));

    start();
    // The probe writes Icon=0 into the file it checks, so reading it back shows the probe ran on
    // this directory's file.
    EXPECT_EQ(fmMain->sOptionPath, programOptionsPath());
    // The probe worked on the current directory's file.
    EXPECT_EQ(ReadOption(cwd + QStringLiteral("/Common/KelvraDovanTxtImpOptions"), QStringLiteral("Icon")).toString(),
              QStringLiteral("0"));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Documents/Pellar")));
}

// After logout the session is cleared. Start-up ends the program, but the frame, the data module
// and the progress window are still created. The frame keeps its default caption and stays hidden.
TEST_F(AppTest, WithoutLoginTheProgramEndsAndTheOtherObjectsAreStillMade)
{
    writeOptions(programOptionsPath(), {});
    logout();
    start();

    EXPECT_TRUE(applicationTerminated());
    ASSERT_TRUE(fmMain);
    EXPECT_EQ(fmMain->windowTitle(), QStringLiteral("fmMain"));
    EXPECT_TRUE(fmMain->isHidden());
    ASSERT_TRUE(dmKelvra);
    ASSERT_TRUE(fmProgressBar);
    // Nothing of the program's own is said; the only message may be the server's answer to the
    // data module's load, which runs whatever the login.
    const QStringList shown = shownTexts();
    // At most one message may appear, and only one that comes from the data module's load.
    ASSERT_LE(shown.size(), 1);
    if (!shown.isEmpty()) {
        try {
            // Running the load again reproduces the server's error, so its text can be compared
            // with the message that was shown.
            dmKelvra->DataModuleCreate(nullptr);
            ADD_FAILURE() << "the load did not fail";
        } catch (const Error& e) {
            EXPECT_EQ(shown.first(), e.text());
        }
    }
}

// 4096 bytes of 'x' fill a file that the session names as the company database. The first message
// must name that path, and the program ends.
TEST_F(AppTest, ABrokenCompanyDatabaseIsReportedWithItsNameAndTheProgramEnds)
{
    writeOptions(programOptionsPath(), {});
    const QString notADatabase = tmp.filePath(QStringLiteral("notes.kdb"));
    writeFile(notADatabase, QByteArray(4096, 'x'));
    kd::kelvra::writeSession({notADatabase, QStringLiteral("ADMIN")});
    start();

    EXPECT_TRUE(applicationTerminated());
    EXPECT_EQ(fmMain->windowTitle(), QStringLiteral("fmMain"));
    ASSERT_TRUE(dmKelvra);
    const QStringList shown = shownTexts();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(),
              QStringLiteral("Cannot open the company database \"%1\": the file is not a company database").arg(notADatabase));
}

// With SY_PROFILE dropped, start-up reads the company name and remark from the older PROFILE table
// without showing any message.
TEST_F(AppTest, ProfileQueryFallsBackToTheOlderTable)
{
    writeOptions(programOptionsPath(), {});
    exec(QStringLiteral("DROP TABLE SY_PROFILE; CREATE TABLE PROFILE (CompanyName VARCHAR(100), Remark VARCHAR(200));"
                        "INSERT INTO PROFILE VALUES ('Old Books Co', 'from PROFILE');"));
    start();
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(fmMain->windowTitle(), expectedCaption(QStringLiteral("Old Books Co"), QStringLiteral("from PROFILE")));
}

// With no profile table at all, one message names PROFILE, the caption stays at its default, and
// the database copy of the options is not loaded. The program still runs on.
TEST_F(AppTest, BothProfileQueriesFailingReportsTheServerAndSkipsTheOptions)
{
    writeOptions(programOptionsPath(), {{QStringLiteral("LastProject"), QStringLiteral("LOCAL")}});
    // A database copy that start-up would load.
    start();
    // Saves LastProject=LOCAL to the database under "Options", so a later start-up would have a
    // copy to load.
    fmMain->SaveToDBReg(fmMain->sOptionPath, QStringLiteral("Options"));
    stop();
    writeOptions(programOptionsPath(), {{QStringLiteral("LastProject"), QStringLiteral("CHANGED")}});
    // The probe writes into the file it checks. Running it before the bytes are captured keeps
    // that write from failing the comparison below.
    ASSERT_TRUE(CheckCommonOptionsWritable(QStringLiteral("KelvraDovanTxtImpOptions")));   // as start-up does
    const QByteArray local = readFile(programOptionsPath());
    exec(QStringLiteral("DROP TABLE SY_PROFILE"));

    start();
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts().first().contains(QStringLiteral("PROFILE"))) << shownTexts().first().toStdString();
    EXPECT_EQ(fmMain->windowTitle(), QStringLiteral("fmMain"));
    // The file still holds CHANGED, which shows that the saved copy (LOCAL) was not loaded over
    // it.
    EXPECT_EQ(readFile(programOptionsPath()), local);
    EXPECT_FALSE(applicationTerminated());
    EXPECT_TRUE(fmMain->BizApp.isObject());
}

// Each case saves FROM-DB to the database, then writes LOCAL to the file. Finding FROM-DB in the
// file after start-up proves the database copy was loaded despite the blank profile.
TEST_F(AppTest, BlankProfileValuesJoinAsEmptyTextAndTheOptionsStillLoad)
{
    // A remark left blank is ordinary data: the caption shows it empty, and start-up goes on to the
    // database copy of the options.
    struct Case {
        const char* name;
        const char* sql;
        QString caption;
    };
    const QList<Case> cases = {
        {"Null remark", "UPDATE SY_PROFILE SET Remark = NULL", expectedCaption(CompanyName, QString())},
        {"no profile row", "DELETE FROM SY_PROFILE", expectedCaption(QString(), QString())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeOptions(programOptionsPath(), {{QStringLiteral("LastProject"), QStringLiteral("FROM-DB")}});
        start();
        fmMain->SaveToDBReg(fmMain->sOptionPath, QStringLiteral("Options"));
        stop();
        writeOptions(programOptionsPath(), {{QStringLiteral("LastProject"), QStringLiteral("LOCAL")}});
        exec(QString::fromLatin1(c.sql));

        start();
        EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
        EXPECT_EQ(fmMain->windowTitle(), c.caption);
        EXPECT_EQ(ReadOption(programOptionsPath(), QStringLiteral("LastProject")).toString(), QStringLiteral("FROM-DB"));
        stop();
    }
}
