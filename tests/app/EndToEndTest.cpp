// The whole road of an import as a user takes it: the demo company logged in, the program started as
// its entry starts it, a Sales command from the menu, the sample batch chosen in the two file
// dialogs, Get File, Verify and Post clicked, and the documents read back from the company database.

#include "TestCompany.h"

#include "app/Application.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "app/fmSLIV.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "kelvra/DemoData.h"
#include "support/ExAppUtils.h"
#include "widgets/Editors.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <ostream>

#ifndef KD_EXAMPLES_DIR
#error "KD_EXAMPLES_DIR must name the folder of the sample batches"
#endif

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace kd;

namespace {

const QString Ok = QStringLiteral("Ok\r\n");
const QString Exists = QStringLiteral("Document Already Existed\r\n");

QString example(const char* relative) { return QStringLiteral(KD_EXAMPLES_DIR "/") + QString::fromLatin1(relative); }

class EndToEndTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        startOnDemoCompany();
        ASSERT_NE(fmMain, nullptr);
        ASSERT_FALSE(applicationTerminated());
        ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
        fmMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fmMain));
    }
    void TearDown() override
    {
        Regional::setCurrent(Regional::fromSystem());
        AppTest::TearDown();
    }

    // Runs a Sales command by its name and returns the import window it opened.
    TfmSLIV* openFromMenu(const char* actionName, const QString& caption)
    {
        auto* action = fmMain->findChild<QAction*>(QString::fromLatin1(actionName));
        EXPECT_NE(action, nullptr) << actionName;
        if (!action)
            return nullptr;
        EXPECT_EQ(action->text(), caption);
        EXPECT_TRUE(action->isVisible() && action->isEnabled());
        const int before = int(fmMain->childWindows().size());
        action->trigger();
        const auto subs = fmMain->childWindows();
        EXPECT_EQ(int(subs.size()), before + 1);
        if (subs.isEmpty())
            return nullptr;
        auto* w = qobject_cast<TfmSLIV*>(subs.last()->widget());
        EXPECT_NE(w, nullptr);
        if (w) {
            EXPECT_EQ(w->windowTitle(), caption);
        }
        return w;
    }

    // Clicks a button of the window as the mouse does; a disabled button takes no click.
    static void click(TfmSLIV* w, const char* name)
    {
        auto* button = w->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static bool enabled(TfmSLIV* w, const char* name)
    {
        auto* button = w->findChild<QPushButton*>(QString::fromLatin1(name));
        return button && button->isEnabled();
    }

    // Types a code into a lookup and takes the list's first match with Enter.
    static void choose(LookupComboBox* edit, const QString& code)
    {
        QTest::keyClicks(edit->lineEdit(), code);
        QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    }

    // Get File with the two files answered in the dialogs.
    void getFile(TfmSLIV* w, const char* header, const char* detail)
    {
        dialogs->files = {example(header), example(detail)};
        dialogs->fileTitles.clear();
        click(w, "btnGetFile");
        EXPECT_TRUE(dialogs->files.isEmpty());
        EXPECT_EQ(dialogs->fileTitles,
                  (QStringList{QStringLiteral("Select the Header file..."), QStringLiteral("Select the Detail file...")}));
    }

    // The given fields of every record, joined by "|" (the lines of all documents).
    static QStringList rows(TfmSLIV* w, ClientDataSet* ds, std::initializer_list<const char*> fields)
    {
        const bool detail = ds == w->cdsDetail;
        if (detail)
            w->UnLinkData();
        QStringList out;
        for (int row = 0; row < ds->recordCount(); ++row) {
            QStringList values;
            for (const char* name : fields)
                values << ds->valueAt(row, ds->fieldByName(QString::fromLatin1(name))->index()).toStringOrEmpty();
            out << values.join(u'|');
        }
        if (detail)
            w->LinkData();
        return out;
    }
};

// The fixed-width invoice batch on the demo company's own options: outlets and firm codes mapped
// through the database, the firm's units taken as they are, the system's numbers with the firm's
// in DocNoEx. The deemed-supply line of DVI-9102 stays out, so its document is stored at 61.00
// against the 79.00 of the firm's header. Marking the posted batch again and verifying it finds
// every document.
TEST_F(EndToEndTest, FixedWidthInvoiceBatchFromMenuToLedger)
{
    // The options record of the company replaced the local file at start-up.
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("DocNoAsDocNo")).toStringOrEmpty(), QStringLiteral("0"));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("OutletIDAsCompCode")).toStringOrEmpty(), QStringLiteral("0"));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("DovanCodeAsItemCode")).toStringOrEmpty(), QStringLiteral("0"));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("DovanUOMAsUOM")).toStringOrEmpty(), QStringLiteral("1"));

    TfmSLIV* w = openFromMenu("dxbbSL_IV", QStringLiteral("Invoice..."));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(enabled(w, "btnVerify"));
    EXPECT_FALSE(enabled(w, "btnPost"));
    choose(part<kd::LookupComboBox>(w, "edProject"), QStringLiteral("P-NORTH"));
    choose(part<kd::LookupComboBox>(w, "edLocation"), QStringLiteral("WH-NORTH"));
    EXPECT_EQ(part<kd::LookupComboBox>(w, "edProject")->value(), QStringLiteral("P-NORTH"));
    EXPECT_EQ(part<kd::LookupComboBox>(w, "edLocation")->value(), QStringLiteral("WH-NORTH"));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastProject")).toStringOrEmpty(), QStringLiteral("P-NORTH"));

    getFile(w, "invoice-fixed/DVI0101.lst", "invoice-fixed/DVI0101D.txt");
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(w->AFType, Layout::FixedWidth);
    EXPECT_EQ(rows(w, w->cdsMain, {"DOCNO", "COMPANYNAME", "Checked"}),
              (QStringList{"DVI-9101|DV10003|T", "DVI-9102|DV10004|T", "DVI-9103|DV10005|T"}));
    EXPECT_EQ(rows(w, w->cdsDetail, {"DOCNO", "REMARK1", "REMARK2", "TAX"}),
              (QStringList{"DVI-9101|DK10002|CTN|SR", "DVI-9101|DK10010|PCS|SR", "DVI-9102|DK10029|CTN|SR",
                           "DVI-9102|DK10005|CTN|DS", "DVI-9103|DK10033|PCS|SR"}));
    EXPECT_TRUE(enabled(w, "btnVerify"));
    EXPECT_FALSE(enabled(w, "btnPost"));
    EXPECT_TRUE(fmMain->edApplicationMessage->text().startsWith(QStringLiteral("[Elapsed Time: ")))
        << fmMain->edApplicationMessage->text().toStdString();

    click(w, "btnVerify");
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(rows(w, w->cdsMain, {"DOCNO", "CODE", "Checked", "HADDS", "Status"}),
              (QStringList{"DVI-9101|300-A003|T|F|" + Ok, "DVI-9102|300-A004|T|T|" + Ok, "DVI-9103|300-A005|T|F|" + Ok}));
    EXPECT_EQ(rows(w, w->cdsDetail, {"DOCNO", "ITEMCODE", "UOM", "STATUS"}),
              (QStringList{"DVI-9101|COLA-330|CTN|" + Ok, "DVI-9101|LEMN-330|PCS|" + Ok, "DVI-9102|GING-250|CTN|" + Ok,
                           "DVI-9102|COLAZ-250|CTN|" + Ok, "DVI-9103|MANG-250|PCS|" + Ok}));
    EXPECT_FALSE(fmProgressBar->isVisible());
    EXPECT_TRUE(enabled(w, "btnPost"));

    click(w, "btnPost");
    EXPECT_EQ(shownTexts(), QStringList{"Done"});
    EXPECT_FALSE(fmProgressBar->isVisible());

    // Money in cents, quantities and prices in units of 0.0001, as the company database keeps them.
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, DocDate, Code, Project, Description, DocAmt FROM SL_IV "
                                   "WHERE DocNoEx LIKE 'DVI-91%' ORDER BY DocKey")),
              (QList<QStringList>{{"IV-00002", "DVI-9101", "2024-01-02", "300-A003", "P-NORTH", "Sales", "13320"},
                                  {"IV-00003", "DVI-9102", "2024-01-03", "300-A004", "P-NORTH", "Sales", "6100"},
                                  {"IV-00004", "DVI-9103", "2024-01-04", "300-A005", "P-NORTH", "Sales", "5400"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT h.DocNoEx, d.Seq, d.ItemCode, d.Project, d.Location, d.Qty, d.UOM, d.UnitPrice,"
                                   " d.Tax, d.TaxInclusive, d.Amount FROM SL_IVDTL d JOIN SL_IV h ON h.DocKey = d.DocKey "
                                   "WHERE h.DocNoEx LIKE 'DVI-91%' ORDER BY d.DtlKey")),
              (QList<QStringList>{
                  {"DVI-9101", "1", "COLA-330", "P-NORTH", "WH-NORTH", "50000", "CTN", "240000", "SR", "0", "12000"},
                  {"DVI-9101", "2", "LEMN-330", "P-NORTH", "WH-NORTH", "120000", "PCS", "11000", "SR", "0", "1320"},
                  {"DVI-9102", "1", "GING-250", "P-NORTH", "WH-NORTH", "20000", "CTN", "305000", "SR", "0", "6100"},
                  {"DVI-9103", "1", "MANG-250", "P-NORTH", "WH-NORTH", "240000", "PCS", "22500", "SR", "0", "5400"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, DocDate, Code, DocAmt FROM AR_IV ORDER BY DocKey")),
              (QList<QStringList>{{"IV-00001", "DVI-9001", "2024-01-08", "300-A001", "6120"},
                                  {"DVI-9002", "<null>", "2024-01-09", "300-A002", "3150"},
                                  {"IV-00002", "DVI-9101", "2024-01-02", "300-A003", "13320"},
                                  {"IV-00003", "DVI-9102", "2024-01-03", "300-A004", "6100"},
                                  {"IV-00004", "DVI-9103", "2024-01-04", "300-A005", "5400"}}));
    // No credit note came of it.
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_CN")), (QList<QStringList>{{"1"}}));

    // Each stored document is unchecked; marked again and verified, every one is in the ledger now.
    EXPECT_EQ(rows(w, w->cdsMain, {"Checked"}), (QStringList{"F", "F", "F"}));
    dialogs->shown.clear();
    part<QAction>(w, "MarkAll1")->trigger();
    click(w, "btnVerify");
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(rows(w, w->cdsMain, {"DOCNO", "Status"}),
              (QStringList{"DVI-9101|" + Exists, "DVI-9102|" + Exists, "DVI-9103|" + Exists}));
}

// A NUL inside the second document's outlet id (a damaged file) reaches the customer mapping's query
// as the value it is: nothing is found for it, so that document alone is unchecked, and the first
// and third are verified and posted as usual.
TEST_F(EndToEndTest, ANulInsideAnOutletIdFindsNoCustomer)
{
    QByteArray header = readFile(example("invoice-fixed/DVI0101.lst"));
    const QByteArray damaged("DV100\0" "04", 8);
    ASSERT_TRUE(header.contains("DV10004\r\n"));
    header.replace("DV10004\r\n", damaged + "\r\n");
    const QString headerPath = tmp.path() + QStringLiteral("/DVI0101.lst");
    writeFile(headerPath, header);

    TfmSLIV* w = openFromMenu("dxbbSL_IV", QStringLiteral("Invoice..."));
    ASSERT_NE(w, nullptr);
    dialogs->files = {headerPath, example("invoice-fixed/DVI0101D.txt")};
    click(w, "btnGetFile");
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(rows(w, w->cdsMain, {"COMPANYNAME"}),
              (QStringList{"DV10003", QString::fromLatin1(damaged), "DV10005"}));

    click(w, "btnVerify");
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(rows(w, w->cdsMain, {"DOCNO", "CODE", "Checked", "Status"}),
              (QStringList{"DVI-9101|300-A003|T|" + Ok, "DVI-9102||F|No Company Code Found\r\n",
                           "DVI-9103|300-A005|T|" + Ok}));

    click(w, "btnPost");
    EXPECT_EQ(shownTexts(), QStringList{"Done"});
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, Code, DocAmt FROM SL_IV WHERE DocNoEx LIKE 'DVI-91%' ORDER BY DocKey")),
              (QList<QStringList>{{"IV-00002", "DVI-9101", "300-A003", "13320"}, {"IV-00003", "DVI-9103", "300-A005", "5400"}}));
}

// The bar-separated credit-note batch with the firm's numbers as the document numbers (the switch
// set by the user's options file): the customer codes taken from the file, the reasons carried onto
// the lines, no project or location.
TEST_F(EndToEndTest, BarSeparatedCreditNoteBatchWithTheFirmsNumbers)
{
    WriteOption(fmMain->sOptionPath, QStringLiteral("DocNoAsDocNo"), Variant(QStringLiteral("1")), QStringLiteral("String"));

    TfmSLIV* w = openFromMenu("dxbb_SLCN", QStringLiteral("Credit Note..."));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(part<kd::LookupComboBox>(w, "edProject")->value(), QString());
    EXPECT_EQ(part<kd::LookupComboBox>(w, "edLocation")->value(), QString());

    getFile(w, "credit-note-online/DVC0102.csv", "credit-note-online/DVC0102D.csv");
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(w->AFType, Layout::BarSeparated);
    EXPECT_EQ(rows(w, w->cdsMain, {"DOCNO", "CODE", "COMPANYNAME"}),
              (QStringList{"DVC-9201|300-A003|DV10003", "DVC-9202|300-A006|DV10006"}));

    click(w, "btnVerify");
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(rows(w, w->cdsMain, {"DOCNO", "CODE", "Checked", "HADDS", "Status"}),
              (QStringList{"DVC-9201|300-A003|T|F|" + Ok, "DVC-9202|300-A006|T|F|" + Ok}));
    EXPECT_EQ(rows(w, w->cdsDetail, {"DOCNO", "ITEMCODE", "UOM", "DESCRIPTION2", "STATUS"}),
              (QStringList{"DVC-9201|COLA-330|CTN|RET - Damaged - Cans dented in transit|" + Ok,
                           "DVC-9202|MANG-250|PCS|RET - Expired - Past best-before date|" + Ok}));

    click(w, "btnPost");
    EXPECT_EQ(shownTexts(), QStringList{"Done"});

    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, DocDate, Code, Project, Description, DocAmt FROM SL_CN "
                                   "ORDER BY DocKey")),
              (QList<QStringList>{{"CN-00001", "DVC-9001", "2024-01-15", "300-A001", "<null>", "Sales Returned", "300"},
                                  {"DVC-9201", "<null>", "2024-01-05", "300-A003", "<null>", "Sales Returned", "2400"},
                                  {"DVC-9202", "<null>", "2024-01-06", "300-A006", "<null>", "Sales Returned", "1350"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT h.DocNo, d.ItemCode, d.Project, d.Location, d.Description2, d.Qty, d.UOM,"
                                   " d.UnitPrice, d.Tax, d.Amount FROM SL_CNDTL d JOIN SL_CN h ON h.DocKey = d.DocKey "
                                   "WHERE h.DocNo LIKE 'DVC-92%' ORDER BY d.DtlKey")),
              (QList<QStringList>{
                  {"DVC-9201", "COLA-330", "<null>", "<null>", "RET - Damaged - Cans dented in transit", "10000", "CTN",
                   "240000", "SR", "2400"},
                  {"DVC-9202", "MANG-250", "<null>", "<null>", "RET - Expired - Past best-before date", "60000", "PCS",
                   "22500", "SR", "1350"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, DocDate, Code, DocAmt FROM AR_CN ORDER BY DocKey")),
              (QList<QStringList>{{"CN-00001", "DVC-9001", "2024-01-15", "300-A001", "300"},
                                  {"DVC-9201", "<null>", "2024-01-05", "300-A003", "2400"},
                                  {"DVC-9202", "<null>", "2024-01-06", "300-A006", "1350"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_IV")), (QList<QStringList>{{"2"}}));
}

} // namespace
