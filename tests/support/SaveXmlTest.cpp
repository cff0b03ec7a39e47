// Writing packets and XML texts: indentation, pending changes, target names, failures.

#include "TestUtil.h"

#include "support/ExAppUtils.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

using namespace kd;
using namespace kdtest;

namespace {

// Each test writes into its own temporary directory.
class SaveXml : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

// The input mixes a tab, two spaces and several elements on one line. The output puts each element
// on its own line, indented two spaces per level, with CRLF after every line including the last.
// Character references in attribute values stay as references, so breaks inside values are not
// turned into line breaks.
TEST_F(SaveXml, FormattedXmlIsIndentedWithCrLfAndKeepsBreaksInValues)
{
    const QString file = dir.filePath("out.xml");
    SaveFormattedXML("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r a=\"x&#13;&#10;y&#9;z\">\n"
                     "\t<b>t &amp; u</b><c><d k=\"1\"/></c>\n  <e/></r>",
                     file);
    EXPECT_EQ(readBytes(file).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<r a=\"x&#13;&#10;y&#9;z\">\r\n"
              "  <b>t &amp; u</b>\r\n"
              "  <c>\r\n"
              "    <d k=\"1\"/>\r\n"
              "  </c>\r\n"
              "  <e/>\r\n"
              "</r>\r\n");
}

// The mismatched tags are rejected before the target is touched, so the old content survives.
TEST_F(SaveXml, InvalidXmlFailsAndWritesNothing)
{
    const QString file = dir.filePath("out.xml");
    writeBytes(file, "old");
    EXPECT_THROW(SaveFormattedXML("<r><b></r>", file), FormatError);
    EXPECT_EQ(readBytes(file), "old");
}

// The three targets are a path below a plain file, an existing folder and a path inside a missing
// folder. Each must raise a FileError whose text holds the target, and must leave the folder and
// the file as they were.
TEST_F(SaveXml, UnwritableTargetsFailNamingTheFile)
{
    writeBytes(dir.filePath("plain"), "x");
    QDir(dir.path()).mkdir("folder");
    for (const QString& target : {dir.filePath("plain/out.xml"), dir.filePath("folder"), dir.filePath("none/out.xml")}) {
        try {
            SaveFormattedXML("<r/>", target);
            ADD_FAILURE() << target << ": no error";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.text().contains(target)) << e.text();
        }
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("folder")).isDir());
    EXPECT_EQ(readBytes(dir.filePath("plain")), "x");
}

TEST_F(SaveXml, PacketRoundTripKeepsRecordsAndCarriesNoChangeLog)
{
    ClientDataSet ds;
    defineOptionFields(ds);
    ds.createDataSet();
    QByteArray allBytes;
    // All 256 byte values, so any byte the XML encoding could lose or change shows up in the round
    // trip.
    for (int b = 0; b < 256; ++b)
        allBytes.append(char(b));
    // The rows exercise XML special characters, CR, LF and tab inside strings, a non-ASCII
    // description and an empty content.
    const QList<OptionRow> rows = {
        {1, "String", "quote \" amp & lt < gt > apos '", "plain"},
        {2, "Memo", "line\r\nbreak\ttab", "a\r\nb\nc\td"},
        {3, "Blob", QString::fromUtf8("caf\xc3\xa9"), allBytes},
        {4, "String", "  blanks  ", ""},
    };
    for (const OptionRow& r : rows) {
        ds.append();
        ds.fieldByName("SEQ")->setAsInteger(r.seq);
        ds.fieldByName("TYPE")->setAsString(r.type);
        ds.fieldByName("DESCRIPTION")->setAsString(r.description);
        ds.fieldByName("CONTENT")->setAsBytes(r.content);
        ds.post();
    }
    // A deleted record and an edited one sit in the change log.
    ds.append();
    ds.fieldByName("SEQ")->setAsInteger(9);
    ds.post();
    ds.deleteRecord();
    ds.setRecNo(1);
    ds.edit();
    ds.fieldByName("CONTENT")->setAsBytes("edited");
    ds.post();
    ASSERT_GT(ds.changeCount(), 0);

    const QString file = dir.filePath("opts");
    // The saved file must hold the four rows with the edit applied and without the deleted record.
    // It must carry no change-log markers, and afterwards the table must have no pending changes
    // left.
    SaveDataSetAsXMLFile(&ds, file);
    QList<OptionRow> expected = rows;
    expected[0].content = "edited";
    QList<OptionRow> read = readRows(file);
    // An empty blob may come back as no value; both read as empty bytes.
    EXPECT_EQ(read, expected);
    const QByteArray text = readBytes(file);
    EXPECT_FALSE(text.contains("RowState"));
    EXPECT_FALSE(text.contains("CHANGE_LOG"));
    EXPECT_EQ(ds.changeCount(), 0);
}

// The first record is still being appended when the save starts; because a field was set, it is
// posted and written.
TEST_F(SaveXml, PendingEditIsPostedWhenModifiedAndDroppedWhenNot)
{
    ClientDataSet ds;
    defineOptionFields(ds);
    ds.createDataSet();
    ds.append();
    ds.fieldByName("SEQ")->setAsInteger(1);
    ds.fieldByName("DESCRIPTION")->setAsString("Pending");
    const QString file = dir.filePath("opts");
    SaveDataSetAsXMLFile(&ds, file);
    ASSERT_EQ(readRows(file).size(), 1);
    EXPECT_EQ(readRows(file)[0].description, "Pending");

    // An append with no field set is dropped rather than posted, so the file still holds one row.
    ds.append();   // not modified
    SaveDataSetAsXMLFile(&ds, file);
    EXPECT_EQ(readRows(file).size(), 1);
}

// A closed table raises a DataSetError with this text, and no file is created.
TEST_F(SaveXml, ClosedDataSetFailsBeforeWriting)
{
    ClientDataSet ds;
    defineOptionFields(ds);
    const QString file = dir.filePath("opts");
    try {
        SaveDataSetAsXMLFile(&ds, file);
        FAIL() << "no error";
    } catch (const DataSetError& e) {
        EXPECT_EQ(e.text(), "Cannot perform this operation on a closed dataset");
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SaveXml, NameWithBlanksIsUsedAsPassed)
{
    ClientDataSet ds;
    defineOptionFields(ds);
    ds.createDataSet();
    // The name is not trimmed: the file is created with both blanks.
    SaveDataSetAsXMLFile(&ds, dir.filePath(" opts "));
    EXPECT_EQ(entries(dir.path()), QStringList{" opts "});
}

// The packet goes to the program's path without its extension; a program without one would be replaced
// by its own options, so that is refused.
TEST_F(SaveXml, BlankNameNeverReplacesTheProgram)
{
    // The program path is asserted to have no extension, so removing the extension from it gives
    // the program itself; its hash is compared before and after.
    const QString program = ProgramFilePath();
    ASSERT_TRUE(QFileInfo(program).suffix().isEmpty());
    const QByteArray before = QCryptographicHash::hash(readBytes(program), QCryptographicHash::Sha256);
    ClientDataSet ds;
    defineOptionFields(ds);
    ds.createDataSet();
    // A null name and an all-blank name must both be refused with a FileError that names the
    // program's path.
    for (const QString& name : {QString(), QString("   ")}) {
        try {
            SaveDataSetAsXMLFile(&ds, name);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_TRUE(e.text().contains(program)) << e.text();
        }
    }
    EXPECT_EQ(QCryptographicHash::hash(readBytes(program), QCryptographicHash::Sha256), before);
}

} // namespace
