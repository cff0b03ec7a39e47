// The options record in the accounting database: loaded over the local file at start-up, uploaded
// whole after the options editor.

#include "TestCompany.h"

#include "app/fmMain.h"
#include "core/Errors.h"
#include "data/ClientDataSet.h"
#include "data/DataPacket.h"
#include "kelvra/DemoData.h"
#include "support/ExAppUtils.h"

#include <QFile>

using namespace kd;

namespace {

const QString RecordName = QStringLiteral("zUtilities.Options.KelvraDovanTxtImp.exe");

} // namespace

// The server's demo company keeps its own copy of the options file's fields (the server links no
// support); the copy is the store's: same names, types and sizes, in the same order.
TEST(DemoOptionsTest, TheDemoCompanysOptionsHaveTheStoresFields)
{
    const DataPacketPtr demo = packetFromXml(kelvra::demoOptionsXml());
    const QList<FieldDef> store = OptionFields();
    // The counts are asserted first so the loop below never indexes past the end of the demo's
    // field list.
    ASSERT_EQ(demo->fields.size(), store.size());
    for (qsizetype i = 0; i < store.size(); ++i) {
        // Any failing expectation inside the loop then names the field it came from.
        SCOPED_TRACE(store[i].name.toStdString());
        EXPECT_EQ(demo->fields[i].name, store[i].name);
        EXPECT_EQ(demo->fields[i].type, store[i].type);
        EXPECT_EQ(demo->fields[i].size, store[i].size);
        EXPECT_EQ(demo->fields[i].scale, store[i].scale);
        EXPECT_EQ(demo->fields[i].required, store[i].required);
    }
}

// Each test starts with a local options file holding only LastProject=P-LOCAL. It is written
// before start() so start-up finds it.
class RegistryTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        writeOptions(programOptionsPath(), {{QStringLiteral("LastProject"), QStringLiteral("P-LOCAL")}});
    }
    // Each row comes back as text, in the order name, type, value, data, which is how the tests
    // index rows[0][0] to rows[0][3].
    QList<QStringList> records() { return query(QStringLiteral("SELECT RName, RType, RValue, RData FROM SY_REGISTRY")); }
};

TEST_F(RegistryTest, WithoutRecordStartUpLeavesTheFileAndTheFirstUploadCreatesIt)
{
    // The probe of start-up rewrites the file first; after it nothing may change it.
    ASSERT_TRUE(CheckCommonOptionsWritable(QStringLiteral("KelvraDovanTxtImpOptions")));
    // The snapshot is taken after the probe, so the comparison below only catches changes made by
    // start() itself.
    const QByteArray local = readFile(programOptionsPath());
    start();
    // Empty means start-up showed no message. On failure the shown texts are joined with '|' to
    // say what appeared.
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(readFile(programOptionsPath()), local);
    EXPECT_TRUE(records().isEmpty());

    // The upload stores type 10, an empty value and the file's text as the data.
    fmMain->SaveToDBReg(fmMain->sOptionPath, QStringLiteral("Options"));
    const QList<QStringList> rows = records();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], RecordName);
    EXPECT_EQ(rows[0][1], QStringLiteral("10"));
    EXPECT_EQ(rows[0][2], QString());
    // The stored text always ends in CR LF, appended only when missing. A file ending in
    // "</DATAPACKET>" is stored ending in "</DATAPACKET>\r\n".
    QString text = QString::fromUtf8(local);
    if (!text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    EXPECT_EQ(rows[0][3], text);
    EXPECT_EQ(readFile(programOptionsPath()), local);   // an upload leaves the local file alone
}

TEST_F(RegistryTest, AnExistingRecordReplacesTheLocalFileAtStartUp)
{
    // The non-ASCII option name checks that the text survives the round trip through the store.
    writeOptions(programOptionsPath(), {{QStringLiteral("LastProject"), QStringLiteral("P-LOCAL")},
                                        {QStringLiteral("Caf\u00E9 Remark"), QStringLiteral("x")}});
    start();
    // The uploaded copy holds LastProject=P-LOCAL.
    fmMain->SaveToDBReg(fmMain->sOptionPath, QStringLiteral("Options"));
    // Remembered since the upload, only locally.
    WriteOption(fmMain->sOptionPath, QStringLiteral("LastProject"), QStringLiteral("P-NEWER"), QStringLiteral("Memo"));
    // Restarting loads the record over the local file, so the P-NEWER written above is lost and
    // P-LOCAL is read back.
    restart();
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(ReadOption(programOptionsPath(), QStringLiteral("LastProject")).toString(), QStringLiteral("P-LOCAL"));
    EXPECT_EQ(ReadOption(programOptionsPath(), QStringLiteral("Caf\u00E9 Remark")).toString(), QStringLiteral("x"));
    // Written by the store: indented, one element a line.
    const QByteArray file = readFile(programOptionsPath());
    EXPECT_TRUE(file.contains("\r\n  <METADATA>")) << file.toStdString();
}

TEST_F(RegistryTest, TheUploadedTextHasCrLfAfterEveryLineAndNoByteOrderMark)
{
    struct Case {
        const char* name;
        QByteArray file;
        QString stored;
    };
    // Each expected value is the file normalised: the byte-order mark dropped, LF and lone CR
    // turned into CR LF, and a final break added. For example "p\rq\n\nr\r" becomes
    // "p\r\nq\r\n\r\nr\r\n", keeping the blank line. An empty file stores an empty text.
    const QList<Case> cases = {
        {"LF, no final break", "a\nb", QStringLiteral("a\r\nb\r\n")},
        {"byte-order mark, CR LF", "\xEF\xBB\xBFx\r\ny\r\n", QStringLiteral("x\r\ny\r\n")},
        {"lone CR and blank line", "p\rq\n\nr\r", QStringLiteral("p\r\nq\r\n\r\nr\r\n")},
        {"empty file", "", QString()},
        {"UTF-8 text", "K\xC3\xA9lvra", QStringLiteral("K\u00E9lvra\r\n")},
    };
    start();
    const QString path = tmp.path() + QStringLiteral("/upload.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        // The same section is used for every case, so one row is overwritten each time. That is
        // why exactly one row is expected after each case.
        fmMain->SaveToDBReg(path, QStringLiteral("Text"));
        const QList<QStringList> rows =
            query(QStringLiteral("SELECT RData FROM SY_REGISTRY WHERE RName = 'zUtilities.Text.KelvraDovanTxtImp.exe'"));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0], c.stored);
    }
}

TEST_F(RegistryTest, AFileThatCannotBeReadFailsBeforeTheDatabaseIsTouched)
{
    start();
    const QString bad = tmp.path() + QStringLiteral("/bad.txt");
    // The bytes FF FE cannot occur in UTF-8, so decoding fails before anything is written.
    writeFile(bad, "ok\xFF\xFEnot UTF-8");
    try {
        fmMain->SaveToDBReg(bad, QStringLiteral("Options"));
        // Reached only when the upload did not throw.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"));
    }
    EXPECT_THROW(fmMain->SaveToDBReg(tmp.path() + QStringLiteral("/missing"), QStringLiteral("Options")), FileError);
    // Neither failure, the undecodable file nor the missing one, left a row behind.
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(RegistryTest, ARecordNameWithAQuoteIsFoundAndUpdated)
{
    start();
    // The apostrophe becomes part of the record name. The second upload must find and update the
    // first row, not add another.
    fmMain->AProdName = QStringLiteral("O'Brien.exe");
    const QString path = tmp.path() + QStringLiteral("/upload.txt");
    writeFile(path, "first");
    fmMain->SaveToDBReg(path, QStringLiteral("Options"));
    writeFile(path, "second");
    fmMain->SaveToDBReg(path, QStringLiteral("Options"));

    const QList<QStringList> rows = records();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0], QStringLiteral("zUtilities.Options.O'Brien.exe"));
    EXPECT_EQ(rows[0][3], QStringLiteral("second\r\n"));

    ClientDataSet cds;
    // Reading back uses the same quoted name and finds the single row.
    fmMain->GetDBReg(cds, QStringLiteral("Options"));
    EXPECT_EQ(cds.recordCount(), 1);
}

TEST_F(RegistryTest, TheOptionsCommandUploadsEveryTimeButNotAfterAFailingEditor)
{
    start();
    int shown = 0;
    // The seam stands in for the options editor: it counts each showing and checks that it is
    // given the program's options path.
    frameSeams->options = [&shown](const QString& path) {
        ++shown;
        EXPECT_EQ(path, fmMain->sOptionPath);
    };
    fmMain->dxbb_OptionsClick();   // closed without changes: uploaded all the same
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(records().size(), 1);

    // Clearing the table lets the next check see whether a failing editor still uploads.
    exec(QStringLiteral("DELETE FROM SY_REGISTRY"));
    // The editor's exception leaves the click handler before any upload, so no row is written.
    frameSeams->options = [](const QString&) { throw FileError(QStringLiteral("editor failed")); };
    EXPECT_THROW(fmMain->dxbb_OptionsClick(), FileError);
    EXPECT_TRUE(records().isEmpty());
}

// A local options file that is not a packet: Tools > Options reports the editor's failure and uploads
// nothing, so the company's copy stays as it was.
TEST_F(RegistryTest, ADamagedLocalFileIsReportedAndNotUploaded)
{
    start();
    // Here the seam runs the real options editor, so the damaged file produces its failure
    // message.
    frameSeams->options = [](const QString& path) { ShowOptions(path); };
    fmMain->SaveToDBReg(fmMain->sOptionPath, QStringLiteral("Options"));
    const QList<QStringList> before = records();
    ASSERT_EQ(before.size(), 1);
    // The file is damaged after the upload, so the stored copy is the good one that must stay
    // unchanged.
    writeFile(fmMain->sOptionPath, "not a packet");

    ASSERT_TRUE(fmMain->dxbb_Options->isVisible());
    // Triggering the action, as the user would, must show exactly one message and leave both the
    // row and the local file as they were.
    fmMain->dxbb_Options->trigger();
    ASSERT_EQ(shownTexts().size(), 1) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(records(), before);
    EXPECT_EQ(readFile(fmMain->sOptionPath), QByteArray("not a packet"));
}

TEST_F(RegistryTest, AStoredTextThatIsNoPacketLeavesTheLocalFile)
{
    // The stored record has type 10 and an empty value, but its data cannot be read as a packet.
    exec(QStringLiteral("INSERT INTO SY_REGISTRY VALUES ('%1', 10, '', 'not a packet')").arg(RecordName));
    ASSERT_TRUE(CheckCommonOptionsWritable(QStringLiteral("KelvraDovanTxtImpOptions")));
    const QByteArray local = readFile(programOptionsPath());
    start();
    // Start-up reports one message and keeps the local file as the probe left it.
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_EQ(readFile(programOptionsPath()), local);
}
