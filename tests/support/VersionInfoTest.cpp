// The version record: this build's own, odd records of small fixture programs, and files without one.

#include "TestUtil.h"

#include "support/ExAppUtils.h"

#include <QTemporaryDir>

#include <elf.h>

#include <cstring>

using namespace kd;
using namespace kdtest;

namespace {

// Files with odd version records are made here, in the test's own folder: a build running beside the
// tests may relink any program of the build tree at any moment, and a program read while the linker
// rewrites it has no record yet.

// A version record as the build writes it: zero-terminated strings, tables of name/value pairs.
QByteArray versionRecord(const QString& table, const QList<QPair<QString, QString>>& entries)
{
    // Each piece is a string closed by a zero byte: the fixed leading strings, the table name
    // twice with an empty string between, the name/value pairs, and two empty strings at the end.
    QByteArray record;
    // An empty text adds a single zero byte.
    auto add = [&record](const QString& text) { record += text.toUtf8() + '\0'; };
    add("KDVERSION1");
    add("VarFileInfo");
    add("Translation");
    add(table);
    add("");
    add(table);
    for (const auto& [name, value] : entries) {
        add(name);
        add(value);
    }
    add("");
    add("");
    return record;
}

// The build's entries with FileVersion set to `fileVersion`, or left out when it is null.
QList<QPair<QString, QString>> buildEntries(const QString& fileVersion)
{
    // FileVersion comes second, after CompanyName. Only a null string leaves it out; an empty
    // string would still add the pair.
    QList<QPair<QString, QString>> entries = {{"CompanyName", KD_TEST_COMPANY_NAME}};
    if (!fileVersion.isNull())
        entries.append({"FileVersion", fileVersion});
    entries += QList<QPair<QString, QString>>{{"InternalName", "KelvraDovanTxtImp.exe"},
                                              {"OriginalFilename", "KelvraDovanTxtImp.exe"},
                                              {"ProductName", "Kelvra Dovan Text Import"},
                                              {"ProductVersion", "3.5"},
                                              {"FileDescription", "KelvraDovanTxtImp"}};
    return entries;
}

// A 64-bit ELF file of this machine with a section table and, unless `sectionName` is empty, one
// section of that name holding `contents`.
QByteArray elfFile(const QByteArray& sectionName, const QByteArray& contents)
{
    // The names table starts with a zero byte, which is the empty name at offset 0, and has
    // ".shstrtab" at offset 1, hence sh_name = 1 below. It is 11 bytes long, so the extra
    // section's name starts at offset 11.
    QByteArray names("\0.shstrtab\0", 11);
    const quint32 sectionNameAt = quint32(names.size());
    names += sectionName + '\0';
    const bool withSection = !sectionName.isEmpty();

    // Fields not set stay zero; e_shstrndx 1 points readers at the names table.
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    header.e_ident[EI_DATA] = ELFDATA2LSB;
#else
    header.e_ident[EI_DATA] = ELFDATA2MSB;
#endif
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shentsize = sizeof(Elf64_Shdr);
    // Entry 0 is the all-zero null section. With no section name only two entries are written, and
    // sections[2] is dropped.
    header.e_shnum = withSection ? 3 : 2;
    header.e_shstrndx = 1;

    // The layout is the header, the names, the contents, then the section table rounded up to 8
    // bytes. With ".kdversion" the names take 11 + 11 = 22 bytes, so contentsAt is 64 + 22 = 86.
    // With empty contents the table would sit at (86 + 7) / 8 * 8 = 88.
    const quint64 namesAt = sizeof(Elf64_Ehdr);
    const quint64 contentsAt = namesAt + quint64(names.size());
    const quint64 tableAt = (contentsAt + quint64(contents.size()) + 7) / 8 * 8;
    header.e_shoff = tableAt;

    Elf64_Shdr sections[3]{};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesAt;
    sections[1].sh_size = quint64(names.size());
    sections[2].sh_name = sectionNameAt;
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_offset = contentsAt;
    sections[2].sh_size = quint64(contents.size());

    QByteArray file(reinterpret_cast<const char*>(&header), sizeof header);
    file += names;
    file += contents;
    // Zero padding up to the aligned table offset.
    file.append(qsizetype(tableAt) - file.size(), '\0');
    file.append(reinterpret_cast<const char*>(sections), qsizetype(header.e_shnum * sizeof(Elf64_Shdr)));
    return file;
}

// An empty file argument and the program's own path must give the same answers. Unknown keys,
// Translation and the empty key give "". The caption shows the first three FileVersion parts and
// puts the fourth in parentheses.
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
    ASSERT_TRUE(dir.isValid());
    // The table name the records are normally written under; "other-table" uses a different one
    // and yields no values.
    const QString stringTable = "040904E4";
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"five-pieces", elfFile(".kdversion", versionRecord(stringTable, buildEntries("1.2.3.4.5")))},
        {"letter-build", elfFile(".kdversion", versionRecord(stringTable, buildEntries("3.5.0.17b")))},
        {"two-pieces", elfFile(".kdversion", versionRecord(stringTable, buildEntries("3.5")))},
        {"word-piece", elfFile(".kdversion", versionRecord(stringTable, buildEntries("3.beta..17")))},
        {"no-file-version", elfFile(".kdversion", versionRecord(stringTable, buildEntries(QString())))},
        {"other-table", elfFile(".kdversion", versionRecord("041104B0", buildEntries("3.5.0.17")))},
        {"no-record", elfFile(QByteArray(), QByteArray())},
        {"other-section", elfFile(".kdversion2", versionRecord(stringTable, buildEntries("3.5.0.17")))},
        {"text", "not a program\n"},
        {"short", "\x7f" "ELF\x02\x01"},
    };
    // The variants are produced at run time in the test's folder rather than by the build.
    for (const auto& f : files)
        writeBytes(dir.filePath(f.name), f.bytes);
    const struct {
        QString file;
        int parts[4];   // from the preset 7, 8, 9, 10
        QString internalName;
    } cases[] = {
        {dir.filePath("five-pieces"), {1, 2, 3, 4}, "KelvraDovanTxtImp.exe"},
        {dir.filePath("letter-build"), {3, 5, 0, 17}, "KelvraDovanTxtImp.exe"},
        {dir.filePath("two-pieces"), {3, 5, 0, 0}, "KelvraDovanTxtImp.exe"},
        {dir.filePath("word-piece"), {3, 0, 0, 17}, "KelvraDovanTxtImp.exe"},
        {dir.filePath("no-file-version"), {0, 0, 0, 0}, "KelvraDovanTxtImp.exe"},
        {dir.filePath("other-table"), {0, 0, 0, 0}, ""},
        // no record at all: the outputs keep what the caller passed
        {dir.filePath("no-record"), {7, 8, 9, 10}, ""},
        {dir.filePath("other-section"), {7, 8, 9, 10}, ""},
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
        // This works because no case with a record expects 7 as its first part. Without a record
        // the caption reads 0.0.0 (0) rather than the preset values.
        const bool hasRecord = c.parts[0] != 7;
        const QString caption = hasRecord ? QStringLiteral("Version %1.%2.%3 (%4)")
                                                .arg(c.parts[0]).arg(c.parts[1]).arg(c.parts[2]).arg(c.parts[3])
                                          : QStringLiteral("Version 0.0.0 (0)");
        EXPECT_EQ(GetVersionCaption(c.file), caption) << c.file;
    }
    // The raw string keeps the letter that GetFileVersionParts drops.
    EXPECT_EQ(GetVersionInfoValue("FileVersion", dir.filePath("letter-build")), "3.5.0.17b");
}

} // namespace
