// The version record: this build's own, odd records of small fixture programs, and files without one.

#include "TestUtil.h"

#include "support/ExAppUtils.h"

#include <QTemporaryDir>

using namespace kd;
using namespace kdtest;

namespace {

QString fixture(const char* name)
{
    return QStringLiteral(KD_VERSION_FIXTURE_DIR "/") + QLatin1String(name);
}

TEST(VersionInfo, OwnRecordOfThisBuild)
{
    const struct {
        const char* key;
        QString expected;
    } cases[] = {
        {"InternalName", "KelvraDovanTxtImp.exe"},
        {"OriginalFilename", "KelvraDovanTxtImp.exe"},
        {"CompanyName", KD_TEST_COMPANY_NAME},
        {"FileVersion", "3.5.0.17"},
        {"ProductName", "Kelvra Dovan Text Import"},
        {"ProductVersion", "3.5"},
        {"FileDescription", "KelvraDovanTxtImp"},
        {"CreatedBy", ""},
        {"Translation", ""},
        {"", ""},
    };
    const QString program = ProgramFilePath();
    ASSERT_TRUE(QFileInfo(program).isAbsolute());
    for (const auto& c : cases) {
        EXPECT_EQ(GetVersionInfoValue(c.key, ""), c.expected) << c.key;
        EXPECT_EQ(GetVersionInfoValue(c.key, program), c.expected) << c.key;
    }
    EXPECT_EQ(GetVersionInfoValue("InternalName"), "KelvraDovanTxtImp.exe");
    EXPECT_EQ(GetVersionCaption(""), "Version 3.5.0 (17)");
    EXPECT_EQ(GetVersionCaption(program), "Version 3.5.0 (17)");
}

TEST(VersionInfo, OddRecordsAndFilesWithoutOne)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("text"), "not a program\n");
    writeBytes(dir.filePath("short"), "\x7f" "ELF\x02\x01");
    const struct {
        QString file;
        int parts[4];   // from the preset 7, 8, 9, 10
        QString internalName;
    } cases[] = {
        {fixture("five-pieces"), {1, 2, 3, 4}, "KelvraDovanTxtImp.exe"},
        {fixture("letter-build"), {3, 5, 0, 17}, "KelvraDovanTxtImp.exe"},
        {fixture("two-pieces"), {3, 5, 0, 0}, "KelvraDovanTxtImp.exe"},
        {fixture("word-piece"), {3, 0, 0, 17}, "KelvraDovanTxtImp.exe"},
        {fixture("no-file-version"), {0, 0, 0, 0}, "KelvraDovanTxtImp.exe"},
        {fixture("other-table"), {0, 0, 0, 0}, ""},
        // no record at all: the outputs keep what the caller passed
        {fixture("no-record"), {7, 8, 9, 10}, ""},
        {dir.filePath("text"), {7, 8, 9, 10}, ""},
        {dir.filePath("short"), {7, 8, 9, 10}, ""},
        {dir.filePath("missing"), {7, 8, 9, 10}, ""},
        {dir.path(), {7, 8, 9, 10}, ""},
    };
    for (const auto& c : cases) {
        int parts[4] = {7, 8, 9, 10};
        GetFileVersionParts(c.file, parts[0], parts[1], parts[2], parts[3]);
        EXPECT_EQ(std::vector<int>(parts, parts + 4), std::vector<int>(c.parts, c.parts + 4)) << c.file;
        EXPECT_EQ(GetVersionInfoValue("InternalName", c.file), c.internalName) << c.file;
        const bool hasRecord = c.parts[0] != 7;
        const QString caption = hasRecord ? QStringLiteral("Version %1.%2.%3 (%4)")
                                                .arg(c.parts[0]).arg(c.parts[1]).arg(c.parts[2]).arg(c.parts[3])
                                          : QStringLiteral("Version 0.0.0 (0)");
        EXPECT_EQ(GetVersionCaption(c.file), caption) << c.file;
    }
    EXPECT_EQ(GetVersionInfoValue("FileVersion", fixture("letter-build")), "3.5.0.17b");
}

} // namespace
