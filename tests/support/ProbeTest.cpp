// The folder probe: "Common" of the current directory must take a new file and a rewrite of the options.

#include "TestUtil.h"

#include "support/ExAppUtils.h"

#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kd;
using namespace kdtest;

namespace {

// File name of the options store inside Common; every case writes and reads Common/kName.
const QString kName = "KelvraDovanTxtImpOptions";

// Members are initialised in declaration order, so dir must stay first: common and options call
// dir.filePath in their initialisers. Neither path is created here; each case builds what it
// needs.
class Probe : public ::testing::Test {
public:
    QTemporaryDir dir;   // the current directory of each case; not the program folder
    QString common = dir.filePath("Common");
    QString options = dir.filePath("Common/" + kName);

    bool probe()
    {
        // The check looks for a relative Common folder, so the current directory is switched only
        // for this call; CurrentDir restores it when cd leaves scope.
        CurrentDir cd(dir.path());
        return CheckCommonOptionsWritable(kName);
    }
};

// The test expects the Icon record to be matched without regard to case (icon, ICON). A blank or
// empty content becomes "0". A non-blank content such as " 7 " is left untrimmed. A missing record
// is appended last with SEQ 2, type Blob and content "0", even when the existing SEQs are 1 and 3.
TEST_F(Probe, WritesIconBackAndReportsTrue)
{
    const struct {
        const char* what;
        QList<OptionRow> rows;
        QList<OptionRow> after;
    } cases[] = {
        {"no Icon record", {{1, "String", "UOMList", "PCS"}, {3, "Memo", "LastProject", "P"}},
         {{1, "String", "UOMList", "PCS"}, {3, "Memo", "LastProject", "P"}, {2, "Blob", "Icon", "0"}}},
        {"blank Icon", {{1, "String", "icon", "  \t "}}, {{1, "String", "icon", "0"}}},
        {"empty Icon", {{5, "Memo", "ICON", ""}}, {{5, "Memo", "ICON", "0"}}},
        {"Icon kept untrimmed", {{1, "String", "Icon", " 7 "}}, {{1, "String", "Icon", " 7 "}}},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir("Common"));
    for (const auto& c : cases) {
        writeBytes(options, optionsXml(c.rows));
        EXPECT_TRUE(probe()) << c.what;
        EXPECT_EQ(readRows(options), c.after) << c.what;
        // Only the options file may remain, so any temporary file the probe makes must be removed
        // again.
        EXPECT_EQ(entries(common), QStringList{kName}) << c.what << ": the probe file is gone";
    }
}

TEST_F(Probe, ReportsFalseAndChangesNothing)
{
    // A valid packet whose empty Icon a successful probe would rewrite to "0"; an unchanged file
    // therefore shows that nothing was written.
    const QByteArray packet = optionsXml({{1, "String", "Icon", ""}});
    const struct {
        const char* what;
        std::function<void(Probe&)> setUp;
        // Cases that rely on permission bits, which root ignores.
        bool asNonRootOnly;
    } cases[] = {
        {"no Common folder", [](Probe&) {}, false},
        {"Common is a file", [](Probe& p) { writeBytes(p.common, "x"); }, false},
        {"chk.tmp exists",
         [&](Probe& p) {
             QDir(p.dir.path()).mkdir("Common");
             writeBytes(p.options, packet);
             // A chk.tmp that already exists must make the probe fail. The entries check below
             // expects it to be neither removed nor overwritten.
             writeBytes(p.common + "/chk.tmp", "");
         },
         false},
        {"no options file", [](Probe& p) { QDir(p.dir.path()).mkdir("Common"); }, false},
        {"options file is a folder",
         [](Probe& p) {
             QDir(p.dir.path()).mkdir("Common");
             QDir(p.common).mkdir(kName);
         },
         false},
        {"options file is not a packet",
         [](Probe& p) {
             QDir(p.dir.path()).mkdir("Common");
             writeBytes(p.options, "Icon=0");
         },
         false},
        {"read-only options file",
         [&](Probe& p) {
             QDir(p.dir.path()).mkdir("Common");
             writeBytes(p.options, packet);
             ::chmod(QFile::encodeName(p.options).constData(), 0444);
         },
         true},
        {"read-only Common folder",
         [&](Probe& p) {
             QDir(p.dir.path()).mkdir("Common");
             writeBytes(p.options, packet);
             ::chmod(QFile::encodeName(p.common).constData(), 0555);
         },
         true},
    };
    // After each case, the unnumbered chmod calls restore write permission so that the next case,
    // and the temporary directory's own cleanup, can delete Common.
    for (const auto& c : cases) {
        if (c.asNonRootOnly && runningAsRoot())
            continue;   // root writes there anyway; the root-proof cases above cover the failures
        // An earlier case may have left Common as a folder or as a file, so both removals are
        // tried.
        QDir(common).removeRecursively();
        QFile::remove(common);
        c.setUp(*this);
        // When Common or the options file is absent these read as an empty list or "<missing>", so
        // the comparisons below still hold.
        const QStringList before = entries(common);
        const QByteArray optionsBefore = readBytes(options);
        EXPECT_FALSE(probe()) << c.what;
        EXPECT_EQ(entries(common), before) << c.what;
        EXPECT_EQ(readBytes(options), optionsBefore) << c.what;
        ::chmod(QFile::encodeName(common).constData(), 0755);
        ::chmod(QFile::encodeName(options).constData(), 0644);
    }
}

// The probe must look at the current directory. After the first success, a directory without
// Common fails, and so does Common itself as the current directory, because Common/Common does not
// exist.
TEST_F(Probe, TestsTheCurrentDirectoryNotTheProgramFolder)
{
    QTemporaryDir other;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Common"));
    // An empty packet: the probe has to add the Icon record, so success requires a write.
    writeBytes(options, optionsXml({}));
    EXPECT_TRUE(probe());
    {
        CurrentDir cd(other.path());
        EXPECT_FALSE(CheckCommonOptionsWritable(kName));
    }
    {
        CurrentDir cd(dir.path() + "/Common");
        EXPECT_FALSE(CheckCommonOptionsWritable(kName));
    }
}

} // namespace
