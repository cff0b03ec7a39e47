// The options store: key match, reads and writes by key, free numbers, the written file, bad input.

#include "OddPaths.h"
#include "TestUtil.h"

#include "core/CodePage.h"
#include "support/ExAppUtils.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kd;
using namespace kdtest;

namespace {

// Long enough after a change for the store to keep the file's packet.
void settle()
{
    // Tests call this between a change and a second round of reads, so that each check runs both
    // on a file the store has just met and on one whose packet it has kept for 120 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
}

// Each test gets a fresh temporary folder, and the options file path inside it names no file until
// a test writes one.
class OptionsStore : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // This member relies on dir being declared above it: members are built in declaration order,
    // so the folder exists before its path is taken.
    QString file = dir.filePath("KelvraDovanTxtImpOptions");

    // Writes the packet bytes straight to disk with the test helpers, so the starting file never
    // depends on the store's own writer.
    void writeRows(const QList<OptionRow>& rows) { writeBytes(file, optionsXml(rows)); }
    void expectFailedWriteKeepsFile(rlim_t limitBytes, const std::function<void()>& write);
};

// A miss never throws: every case, found or not, must give a String, and a missing key gives empty
// text rather than null.
TEST_F(OptionsStore, ReadMatchesKeyIgnoringCaseOfAsciiLettersFirstRowWins)
{
    // Rows 1 and 2 both match "icon" without regard to case. Because seq 1 comes first in the
    // file, "first" must win over "second".
    writeRows({{1, "String", "Icon", "first"},
               {2, "String", "ICON", "second"},
               {3, "String", "O'Brien", "quoted"},
               {4, "Memo", "UOMList", "PCS\r\nCTN\r\nBOX"},
               {5, "String", "caf\xc3\xa9", "e-acute"}});
    // This snapshot lets the last check prove that neither round of reads rewrote, touched or
    // recreated the file.
    const QByteArray before = readBytes(file);
    const struct {
        const char* key;
        QString expected;
    } cases[] = {
        {"icon", "first"},           {"ICON", "first"},     {"Icon", "first"},
        {"o'brien", "quoted"},       {"O'BRIEN", "quoted"}, {"uomlist", "PCS\r\nCTN\r\nBOX"},
        {"CAF\xc3\xa9", "e-acute"},  {"CAF\xc3\x89", ""},   // only a to z ignore case
        {"Ico", ""},                 {"Icon ", ""},         {"Absent", ""},
        {"' OR ''='", ""},
    };
    // Just written, and again once the store keeps the file's packet between reads.
    for (const bool kept : {false, true}) {
        // The first round reads right after writeBytes. The second round waits first, so the same
        // answers must also come from the kept packet.
        if (kept)
            settle();
        for (const auto& c : cases) {
            // Near misses such as "Ico", "Icon " and the quote-laden text must all give empty
            // text: only a whole-key match counts, and the key is compared as plain text.
            const Variant value = ReadOption(file, QString::fromUtf8(c.key));
            EXPECT_EQ(value.type(), Variant::Type::String) << c.key << (kept ? " (kept)" : "");
            EXPECT_EQ(value.toString(), c.expected) << c.key << (kept ? " (kept)" : "");
        }
    }
    EXPECT_EQ(readBytes(file), before) << "reading must not change or create anything";
}

// A packet without the description or the content is refused at every read, also once kept.
TEST_F(OptionsStore, ReadWithoutDescriptionOrContentFieldFailsEveryTime)
{
    // For each field, the test renames it both in its FIELD definition and in the ROW attribute.
    // The packet stays consistent with itself and simply lacks that field.
    for (const char* field : {"Description", "Content"}) {
        QByteArray xml = optionsXml({{1, "String", "Icon", "x"}});
        const QByteArray name = QByteArray(field).toUpper();
        // The replacements use the upper-case spelling that optionsXml writes, but the expected
        // message names the field as spelled in the loop, for example 'Content'.
        xml.replace("attrname=\"" + name + '"', "attrname=\"OTHER\"");
        xml.replace(" " + name + "=\"", " OTHER=\"");
        writeBytes(file, xml);
        for (const bool kept : {false, true}) {
            if (kept)
                settle();
            // Reading twice in each state shows that a refused packet is refused again, not
            // remembered as good.
            for (int i = 0; i < 2; ++i) {
                try {
                    ReadOption(file, "Icon");
                    ADD_FAILURE() << field << " missing, no error";
                } catch (const DataSetError& e) {
                    EXPECT_EQ(e.text(), QStringLiteral("Cannot read file \"%1\". Field '%2' not found").arg(file, field));
                }
            }
        }
    }
}

// This packet is written by hand, unlike optionsXml's output. It starts with a byte order mark,
// spells field names in mixed case, carries extra attributes and PARAMS, and holds Content as
// base64 of single-byte text.
TEST_F(OptionsStore, ReadsByteOrderMarkUnknownAttributesAndFieldNamesInOtherCase)
{
    const QByteArray xml =
        "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\">\r\n <METADATA>\r\n  <FIELDS>\r\n"
        "   <FIELD attrname=\"Seq\" fieldtype=\"i4\" READONLY=\"true\"/>\r\n"
        "   <FIELD attrname=\"Type\" fieldtype=\"string\" WIDTH=\"10\"/>\r\n"
        "   <FIELD attrname=\"Description\" fieldtype=\"string\" WIDTH=\"200\"/>\r\n"
        "   <FIELD attrname=\"Content\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\" Extra=\"1\"/>\r\n"
        "  </FIELDS>\r\n  <PARAMS LCID=\"1033\" DEFAULT_ORDER=\"1\"/>\r\n </METADATA>\r\n <ROWDATA>\r\n"
        "  <ROW Seq=\"1\" Type=\"String\" Description=\"Greeting\" Content=\"" +
        QByteArray("caf\xe9").toBase64() + "\"/>\r\n </ROWDATA>\r\n</DATAPACKET>\r\n";
    writeBytes(file, xml);
    // The key is matched without regard to case, and the single-byte content comes back as the
    // UTF-8 text compared here.
    EXPECT_EQ(ReadOption(file, "GREETING").toString(), QString::fromUtf8("caf\xc3\xa9"));

    // Writing into this foreign-styled file must keep the existing row readable next to the new
    // one.
    WriteOption(file, "Added", "x", "String");
    EXPECT_EQ(ReadOption(file, "added").toString(), "x");
    EXPECT_EQ(ReadOption(file, "Greeting").toString(), QString::fromUtf8("caf\xc3\xa9"));
}

TEST_F(OptionsStore, WriteOnExistingKeyChangesOnlyContentOfFirstMatch)
{
    // Both rows match "LASTPROJECT". Only the first row in file order, seq 7, is changed; its Seq
    // and Type stay as they were even though "Memo" is passed.
    writeRows({{7, "String", "LastProject", "P1"}, {2, "Memo", "lastproject", "P2"}});
    WriteOption(file, "LASTPROJECT", "P9", "Memo");
    EXPECT_EQ(readRows(file), (QList<OptionRow>{{7, "String", "LastProject", "P9"}, {2, "Memo", "lastproject", "P2"}}));
}

// The new row takes the smallest positive number not in use, not max plus one. For example, {1, 2,
// 4} gives 3, {2, 3} gives 1, {10, 1} gives 2, an empty file gives 1, and 1 to 4 in any order
// gives 5.
TEST_F(OptionsStore, WriteOnNewKeyAppendsWithSmallestFreeSeq)
{
    const struct {
        QList<int> seqs;
        int expected;
    } cases[] = {{{1, 2, 4}, 3}, {{}, 1}, {{2, 3}, 1}, {{4, 1, 3, 2}, 5}, {{10, 1}, 2}};
    for (const auto& c : cases) {
        QList<OptionRow> rows;
        for (int seq : c.seqs)
            rows.append({seq, "String", QStringLiteral("K%1").arg(seq), "v"});
        writeRows(rows);
        WriteOption(file, "LastLocation", "WH1", "Memo");
        // The expected list puts the new row last, after the existing rows, whatever their seq
        // order.
        rows.append({c.expected, "Memo", "LastLocation", "WH1"});
        EXPECT_EQ(readRows(file), rows) << "seqs " << c.seqs.size();
    }
}

TEST_F(OptionsStore, WrittenValuesReadBackAsWritten)
{
    // The test starts from a packet with no rows, so each distinct key below appends exactly one
    // record.
    writeRows({});
    const struct {
        Variant value;
        QString readBack;
        QByteArray stored;   // CONTENT bytes: the text in Windows-1252
    } cases[] = {
        {Variant::null(), "", ""},
        {Variant(), "", ""},
        {"PCS\r\nCTN\nBOX\r\n", "PCS\r\nCTN\nBOX\r\n", "PCS\r\nCTN\nBOX\r\n"},
        {"  a\tb  ", "  a\tb  ", "  a\tb  "},
        {QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), "caf\xe9 \x80"},
        {Variant(std::int32_t(42)), "42", "42"},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString key = QStringLiteral("Key%1").arg(i++);
        WriteOption(file, key, c.value, "String");
        EXPECT_EQ(ReadOption(file, key).toString(), c.readBack) << key;
        EXPECT_EQ(readRows(file).last().content, c.stored) << key;
        // and again over the existing record
        WriteOption(file, key, c.value, "String");
        EXPECT_EQ(ReadOption(file, key).toString(), c.readBack) << key;
    }
    // After six cases i is 6. One row per key proves that the second write to each key updated its
    // record and did not append another.
    EXPECT_EQ(readRows(file).size(), i);
}

TEST_F(OptionsStore, AllNumbersTakenGivesSeqZeroAndLeavesResultAlone)
{
    // The rows are built in memory rather than through WriteOption, so all 99999 numbers can be
    // taken cheaply.
    auto packet = std::make_shared<DataPacket>();
    {
        // This scoped dataset exists only to lend its field definitions to the packet.
        ClientDataSet ds;
        defineOptionFields(ds);
        packet->fields = ds.fieldDefs();
    }
    for (int i = 1; i <= 99999; ++i)
        packet->rows.append(Row{Variant(std::int32_t(i)), Variant("String"), Variant(QStringLiteral("K%1").arg(i)),
                                Variant(QByteArray("v"))});
    ClientDataSet ds;
    ds.setData(packet);
    Variant result(std::int32_t(42));
    // With every number from 1 to 99999 taken, no free number is found and the result keeps its
    // earlier value, 42.
    GetNextFreeNumber(&ds, "Seq", result);
    EXPECT_EQ(result.toInt(), 42);

    // The full set is saved so that WriteOption faces the same situation; its new row is then
    // appended with Seq 0, making 100000 rows.
    SaveDataSetAsXMLFile(&ds, file);
    WriteOption(file, "New", "v", "String");
    const QList<OptionRow> rows = readRows(file);
    ASSERT_EQ(rows.size(), 100000);
    EXPECT_EQ(rows.last(), (OptionRow{0, "String", "New", "v"}));
}

TEST_F(OptionsStore, NullSeqFailsWithConversionErrorAndLeavesFileAlone)
{
    writeRows({{1, "String", "A", "a"}, {-1, "String", "B", "b"}});
    const QByteArray before = readBytes(file);
    try {
        WriteOption(file, "C", "c", "String");
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.text(), "Could not convert variant of type (Null) into type (UnicodeString)");
    }
    EXPECT_EQ(readBytes(file), before);
    // Changing an existing record needs no number.
    WriteOption(file, "B", "b2", "String");
    EXPECT_EQ(ReadOption(file, "B").toString(), "b2");
}

TEST_F(OptionsStore, FieldValuesTextHasOneCrLfLinePerRecordAndLeavesCursorAtEnd)
{
    ClientDataSet ds;
    defineOptionFields(ds);
    ds.createDataSet();
    // Field lookup ignores case ("seq" against "SEQ"), and an empty dataset gives empty text.
    EXPECT_EQ(GetFieldValuesText(&ds, "seq"), "");
    // Values are appended as 3, 1, 20 and must come back in record order, not sorted, each
    // followed by CR LF including the last.
    for (int seq : {3, 1, 20}) {
        ds.append();
        ds.fieldByName("SEQ")->setAsInteger(seq);
        ds.post();
    }
    ds.first();
    EXPECT_EQ(GetFieldValuesText(&ds, "seq"), "3\r\n1\r\n20\r\n");
    // The function walks the records and leaves the cursor at the end instead of restoring it.
    EXPECT_TRUE(ds.eof());
    EXPECT_THROW(GetFieldValuesText(&ds, "NoSuchField"), DataSetError);
}

// The file as the store writes it, byte for byte (the fixture is kept with LF line breaks).
TEST_F(OptionsStore, WrittenFileMatchesFixtureExactly)
{
    ClientDataSet ds;
    defineOptionFields(ds);
    ds.createDataSet();
    // Saving an empty dataset first gives a file with no rows. The two writes then take Seq 1 and
    // 2.
    SaveDataSetAsXMLFile(&ds, file);
    WriteOption(file, "Icon", "0", "Blob");
    // This key holds a tab, CR LF and the XML special characters, so the fixture pins down how
    // each is escaped in an attribute.
    WriteOption(file, "Tab\tand\r\nbreak <&\"'>", QString::fromUtf8("PCS\r\nCTN"), "Memo");

    const QByteArray written = readBytes(file);
    QByteArray expected = readBytes(KD_FIXTURE_DIR "/options-written.xml");
    // The fixture is kept with LF line breaks, so they are widened here to match the CR LF the
    // store writes.
    expected.replace("\n", "\r\n");
    // Comparing as std::string makes a mismatch print both texts in full.
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    // This check holds only when every LF in the file belongs to a CR LF pair.
    EXPECT_EQ(written.count("\n"), written.count("\r\n")) << "every line break is CR LF";
}

TEST_F(OptionsStore, BadInputFailsNamingTheFileAndLeavesItAlone)
{
    // replace() changes every occurrence, so the field disappears from both its definition and
    // each row.
    const QByteArray noContent = QByteArray(optionsXml({{1, "String", "Icon", "x"}})).replace("CONTENT", "PAYLOAD");
    const QByteArray noDescription = QByteArray(optionsXml({{1, "String", "Icon", "x"}})).replace("DESCRIPTION", "NAME");
    const struct {
        const char* what;
        bool exists;
        QByteArray content;
    } cases[] = {
        {"missing file", false, {}},
        {"plain text", true, "hello"},
        {"empty file", true, ""},
        {"XML but not a packet", true, "<?xml version=\"1.0\"?><options><Icon>0</Icon></options>"},
        {"cut-off packet", true, optionsXml({{1, "String", "Icon", "x"}}).left(200)},
        {"packet without CONTENT", true, noContent},
        {"packet without DESCRIPTION", true, noDescription},
    };
    // Removing the file first gives each case its own starting state, including the case where the
    // file is missing.
    for (const auto& c : cases) {
        QFile::remove(file);
        if (c.exists)
            writeBytes(file, c.content);
        const QByteArray before = readBytes(file);
        // Pass 0 reads and pass 1 writes. Both must fail, neither may create a missing file, and
        // neither may change an existing one.
        for (int write = 0; write < 2; ++write) {
            try {
                if (write)
                    WriteOption(file, "Icon", "1", "Blob");
                else
                    ReadOption(file, "Icon");
                ADD_FAILURE() << c.what << ": no error";
            } catch (const Error& e) {
                EXPECT_TRUE(e.text().contains(file)) << c.what << ": " << e.text();
                if (!c.exists) {
                    // Only the missing file is pinned to FileError; for the other cases any Error
                    // that names the file is enough.
                    EXPECT_TRUE(dynamic_cast<const FileError*>(&e)) << c.what;
                }
            }
            EXPECT_EQ(QFile::exists(file), c.exists) << c.what;
            EXPECT_EQ(readBytes(file), before) << c.what;
        }
    }
}

// An options path that is no regular file, or a file above the limit: reads and writes both fail
// naming it, at once (a pipe is not waited on), and nothing is written in its place.
TEST_F(OptionsStore, OddPathsFailNamingThemAndStayAsTheyAre)
{
    const QString folder = dir.filePath("folder"), fifo = dir.filePath("fifo"), large = dir.filePath("large");
    ASSERT_TRUE(makeOddPaths(folder, fifo, large));
    auto notRegular = [](const QString& p) { return QString("Cannot open file \"%1\". It is not a regular file").arg(p); };
    const struct {
        QString path, expected;
    } cases[] = {
        {folder, notRegular(folder)},
        {fifo, notRegular(fifo)},
        {"/dev/zero", notRegular("/dev/zero")},
        {large, QString("Cannot read file \"%1\". It is larger than the limit of 64 MB").arg(large)},
    };
    for (const auto& c : cases) {
        for (int write = 0; write < 2; ++write) {
            // If nothing is thrown, the placeholder text makes the comparison fail visibly. An
            // error other than FileError escapes and fails the test.
            QString text = "<no error>";
            try {
                if (write)
                    WriteOption(c.path, "Icon", "1", "Blob");
                else
                    ReadOption(c.path, "Icon");
            } catch (const FileError& e) {
                text = e.text();
            }
            EXPECT_EQ(text, c.expected) << (write ? "write " : "read ") << c.path;
        }
    }
    // None of the paths may be replaced or removed, and the listing below shows that no other
    // entry, such as a temporary file, was left behind.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFileInfo(large).size(), qint64(64) * 1024 * 1024 + 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              (QStringList{"fifo", "folder", "large"}));
}

TEST_F(OptionsStore, ReadOnlyFolderOrFileFailsAndKeepsTheFile)
{
    // Root ignores permission bits, so these writes would succeed; the skip message points to the
    // size-limit test instead.
    if (runningAsRoot())
        GTEST_SKIP() << "root writes read-only files; the interrupted write covers the failure";
    writeRows({{1, "String", "Icon", "0"}});
    const QByteArray before = readBytes(file);

    // With the file read-only the write must fail and keep the bytes. The mode is restored so that
    // the folder step tests only the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    EXPECT_THROW(WriteOption(file, "Icon", "1", "Blob"), FileError);
    EXPECT_EQ(readBytes(file), before);
    ::chmod(QFile::encodeName(file).constData(), 0644);

    // The file is writable again, so the failure expected here comes from the read-only folder
    // alone.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    try {
        WriteOption(file, "Icon", "1", "Blob");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.text().contains(file)) << e.text();
    }
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_EQ(readBytes(file), before);
    // The only entry left must be the options file itself.
    EXPECT_EQ(entries(dir.path()), QStringList{"KelvraDovanTxtImpOptions"});
}

// Writes under a file-size limit (which holds for root too; SIGXFSZ ignored meanwhile) and expects
// the write to fail naming the file, the old file byte for byte and no temporary file left.
void OptionsStore::expectFailedWriteKeepsFile(rlim_t limitBytes, const std::function<void()>& write)
{
    const QByteArray before = readBytes(file);
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default, exceeding RLIMIT_FSIZE raises SIGXFSZ and ends the process. Ignoring the signal
    // turns the oversized write into an ordinary error the store can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = limitBytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool failed = false;
    QString text;
    try {
        write();
    } catch (const FileError& e) {
        failed = true;
        text = e.text();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(failed);
    EXPECT_TRUE(text.contains(file)) << text;
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(entries(dir.path()), QStringList{"KelvraDovanTxtImpOptions"}) << "no temporary file left";
}

// A write that fails half-way (here: the file size limit) leaves the old file.
TEST_F(OptionsStore, InterruptedWriteLeavesOldFileWhole)
{
    writeRows({{1, "String", "Icon", "0"}});
    // 20000 characters of content cannot fit under a 2048-byte limit, so the write fails part-way
    // through the file.
    expectFailedWriteKeepsFile(2048, [this] { WriteOption(file, "UOMList", QString(20000, u'x'), "Memo"); });
}

// A small write sits in the file's buffer until its last flush; when the disk fills up there (here: a
// size limit below the file's size, which holds for root too) the write fails and the old file stays.
TEST_F(OptionsStore, WriteFailingAtItsLastFlushLeavesOldFileWhole)
{
    // This one-row dataset is what the SaveDataSetAsXMLFile case writes.
    ClientDataSet ds;
    defineOptionFields(ds);
    ds.createDataSet();
    ds.append();
    ds.fieldByName("SEQ")->setAsInteger(1);
    ds.fieldByName("DESCRIPTION")->setAsString("UOMList");
    ds.fieldByName("CONTENT")->setAsString("PCS");
    ds.post();
    const QString xml = QString::fromUtf8(optionsXml({{1, "Memo", "UOMList", "PCS"}}));
    const struct {
        const char* writer;
        std::function<void()> write;
    } cases[] = {
        {"WriteOption", [&] { WriteOption(file, "UOMList", "PCS", "Memo"); }},
        {"SaveFormattedXML", [&] { SaveFormattedXML(xml, file); }},
        {"SaveDataSetAsXMLFile", [&] { SaveDataSetAsXMLFile(&ds, file); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        // Each writer starts from the same freshly written file, independent of the case before.
        writeRows({{1, "String", "Icon", "0"}});
        const QByteArray before = readBytes(file);
        // The premise needs the old file to be larger than the 50-byte limit, so a complete
        // replacement of similar size cannot fit.
        ASSERT_GT(before.size(), 50);

        expectFailedWriteKeepsFile(50, c.write);
    }
}

// Rewrites the file where it is, as another program might: same inode, and here the same size.
void overwriteInPlace(const QString& path, const QByteArray& bytes)
{
    // ReadWrite without Truncate keeps the file's inode and overwrites its bytes in place.
    // Equal-sized bytes leave the size unchanged; the file is closed and flushed when f goes out
    // of scope.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every read sees the file as it is at that moment, also when the file looked unchanged to a quick look
// at its size: a rewrite in place of the same size, one that also puts the old modification time back,
// this program's own write, a damaged file and a removed one.
TEST_F(OptionsStore, EveryReadSeesTheFileAsItIsNow)
{
    auto packet = [](const char* value) { return optionsXml({{1, "String", "DocNoAsDocNo", value}}); };
    auto read = [this] { return ReadOption(file, "DocNoAsDocNo").toString(); };
    writeBytes(file, packet("0"));
    settle();
    EXPECT_EQ(read(), "0");
    EXPECT_EQ(read(), "0");

    ASSERT_EQ(packet("1").size(), packet("0").size());
    overwriteInPlace(file, packet("1"));
    EXPECT_EQ(read(), "1");

    settle();
    EXPECT_EQ(read(), "1");
    struct stat st{};
    // The times taken here, while the file holds "1", are put back after it is rewritten to "0".
    // Size and modification time both look as before, yet the read must see "0".
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    overwriteInPlace(file, packet("0"));
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    EXPECT_EQ(read(), "0");

    settle();
    EXPECT_EQ(read(), "0");
    WriteOption(file, "DocNoAsDocNo", "2", "String");
    EXPECT_EQ(read(), "2");

    settle();
    EXPECT_EQ(read(), "2");
    // Spaces of the same size damage the packet. The read must fail both times, not fall back to
    // the kept "2".
    overwriteInPlace(file, QByteArray(packet("0").size(), ' '));
    EXPECT_THROW(read(), DataSetError);
    EXPECT_THROW(read(), DataSetError);

    writeBytes(file, packet("3"));
    settle();
    EXPECT_EQ(read(), "3");
    // Once the file is gone, each read must fail with FileError rather than answer from a kept
    // packet.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_THROW(read(), FileError);
    EXPECT_THROW(read(), FileError);
}

// An outside text with place markers in it ("%1") reaches the file and the messages as it is.
TEST_F(OptionsStore, PlaceMarkersInKeysValuesAndNamesStayAsTheyAre)
{
    // The file name, key and value all contain %-markers; each must come back and appear in
    // messages exactly as written.
    file = dir.filePath("opts %1 %3 %4");
    writeRows({});
    WriteOption(file, "Key %1", "Value %1 %2", "String");
    EXPECT_EQ(ReadOption(file, "key %1").toString(), "Value %1 %2");
    EXPECT_EQ(readRows(file).at(0).description, "Key %1");
    try {
        // The tags are mismatched, so the text is refused. The message must keep the marker-laden
        // file name literally and give a line and column.
        SaveFormattedXML("<r><b></r>", file);
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_TRUE(e.text().startsWith("Cannot write file \"" + file + "\". The XML text is not valid: ")) << e.text();
        EXPECT_TRUE(e.text().contains("(line 1, column ")) << e.text();
    }
}

} // namespace
