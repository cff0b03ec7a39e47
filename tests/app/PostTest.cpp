// The Post command of an import window: which documents go, what each header and line carries into
// the accounting system, each stored document unchecked at once, and a failing save that leaves the
// documents saved before it.

#include "CallRecorder.h"
#include "TestCompany.h"

#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "app/fmSLIV.h"
#include "core/Decimal.h"
#include "data/ClientDataSet.h"
#include "widgets/DataSetModel.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <initializer_list>
#include <utility>

using namespace kd;

namespace {

class PostTest : public AppTest {
protected:
    using Values = std::initializer_list<std::pair<const char*, Variant>>;

    void SetUp() override
    {
        AppTest::SetUp();
        exec(QStringLiteral(
            "INSERT INTO ST_ITEM_UOM (CODE, UOM) VALUES ('ANT', 'PCS'), ('ANT', 'CTN'), ('BIS', 'PCS');"
            "INSERT INTO PROJECT (Code, Description) VALUES ('P1', 'Project one');"
            "INSERT INTO ST_LOCATION (Code, Description) VALUES ('KL', 'Kuala Lumpur');"));
    }

    // Starts the program and opens an import window of the type on options holding these records.
    void open(bool creditNote, const QList<QPair<QString, QString>>& options)
    {
        open(creditNote ? DocumentKind::creditNote() : DocumentKind::invoice(), options);
    }
    void open(const DocumentKind& kind, const QList<QPair<QString, QString>>& options)
    {
        writeOptions(programOptionsPath(), options);
        start();
        ASSERT_NE(fmMain, nullptr);
        w = TfmSLIV::create(*fmMain, kind);
    }

    static void add(ClientDataSet* ds, Values values)
    {
        ds->append();
        for (const auto& [name, value] : values)
            ds->fieldByName(QString::fromLatin1(name))->setValue(value);
        ds->post();
    }
    // A document of the given amount (in cents) dated 15 March 2026 for customer 300-A001.
    void header(const char* docNo, std::int64_t cents, Values more = {})
    {
        w->cdsMain->append();
        w->cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("T"));
        w->cdsMain->fieldByName(QStringLiteral("DOCNO"))->setAsString(QString::fromLatin1(docNo));
        w->cdsMain->fieldByName(QStringLiteral("DOCDATE"))->setValue(Variant(QDate(2026, 3, 15)));
        w->cdsMain->fieldByName(QStringLiteral("CODE"))->setAsString(QStringLiteral("300-A001"));
        w->cdsMain->fieldByName(QStringLiteral("DOCAMT"))->setValue(Variant(Decimal(cents, 2)));
        for (const auto& [name, value] : more)
            w->cdsMain->fieldByName(QString::fromLatin1(name))->setValue(value);
        w->cdsMain->post();
    }
    // A line of 1.5 pieces of ANT at 4.1234, amount 6.19.
    void line(const char* docNo, Values more = {})
    {
        w->cdsDetail->append();
        w->cdsDetail->fieldByName(QStringLiteral("DOCNO"))->setAsString(QString::fromLatin1(docNo));
        w->cdsDetail->fieldByName(QStringLiteral("ITEMCODE"))->setAsString(QStringLiteral("ANT"));
        w->cdsDetail->fieldByName(QStringLiteral("UOM"))->setAsString(QStringLiteral("PCS"));
        w->cdsDetail->fieldByName(QStringLiteral("QTY"))->setValue(Variant(Decimal(15000, 4)));
        w->cdsDetail->fieldByName(QStringLiteral("UNITPRICE"))->setValue(Variant(Decimal(41234, 4)));
        w->cdsDetail->fieldByName(QStringLiteral("AMOUNT"))->setValue(Variant(Decimal(619, 2)));
        w->cdsDetail->fieldByName(QStringLiteral("DISC"))->setAsString(QStringLiteral("0.00"));
        w->cdsDetail->fieldByName(QStringLiteral("TAX"))->setAsString(QStringLiteral("SR"));
        for (const auto& [name, value] : more)
            w->cdsDetail->fieldByName(QString::fromLatin1(name))->setValue(value);
        w->cdsDetail->post();
    }

    // "DOCNO|Checked|Status" of every document, in order.
    QStringList documents() const
    {
        QStringList out;
        ClientDataSet* m = w->cdsMain;
        for (int row = 0; row < m->recordCount(); ++row) {
            QStringList values;
            for (const char* name : {"DOCNO", "Checked", "Status"})
                values << m->valueAt(row, m->fieldByName(QString::fromLatin1(name))->index()).toStringOrEmpty();
            out << values.join(u'|');
        }
        return out;
    }

    void post()
    {
        w->LinkData();
        part<QPushButton>(w, "btnPost")->setEnabled(true);
        part<QPushButton>(w, "btnPost")->click();
    }

    TfmSLIV* w = nullptr;
};

// An invoice window: documents of amount 0 go only with HADDS "F"; unchecked ones stay; "DS"
// lines are left out (the test is exact); "<<New>>" numbers with the firm's number in DocNoEx;
// project on header and lines, location on lines; quantities and prices exact.
TEST_F(PostTest, InvoicesTakeTheCheckedDocumentsWithoutDeemedSupplyLines)
{
    open(false, {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("0")}});
    part<kd::LookupComboBox>(w, "edProject")->setValue(QStringLiteral("P1"));
    part<kd::LookupComboBox>(w, "edLocation")->setValue(QStringLiteral("KL"));
    header("A1", 1238, {{"HADDS", "T"}, {"DELIVERYTERM", "By lorry"}});
    line("A1");
    line("A1", {{"TAX", "DS"}, {"ITEMCODE", "NOT-SENT"}});
    line("A1", {{"TAX", "ds"}, {"ITEMCODE", "BIS"}});
    header("Z-F", 0, {{"HADDS", "F"}});
    header("Z-T", 0, {{"HADDS", "T"}});
    header("Z-EMPTY", 0);
    header("OFF", 500, {{"Checked", "F"}});
    line("OFF");
    header("ALL-DS", 700, {{"HADDS", "T"}});
    line("ALL-DS", {{"TAX", "DS"}});

    post();
    EXPECT_EQ(shownTexts(), QStringList{"Done"});

    // The company database keeps money and quantities as whole numbers of their smallest unit.
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, DocDate, Code, DeliveryTerm, Project, Description, DocAmt "
                                   "FROM SL_IV ORDER BY DocKey")),
              (QList<QStringList>{
                  {"IV-00001", "A1", "2026-03-15", "300-A001", "By lorry", "P1", "Sales", "1238"},
                  {"IV-00002", "Z-F", "2026-03-15", "300-A001", "", "P1", "Sales", "0"},
                  {"IV-00003", "ALL-DS", "2026-03-15", "300-A001", "", "P1", "Sales", "0"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT DocKey, ItemCode, Project, Location, Description2, Qty, UOM, UnitPrice, Disc,"
                                   " Tax, TaxInclusive, Amount FROM SL_IVDTL ORDER BY DtlKey")),
              (QList<QStringList>{
                  {"1", "ANT", "P1", "KL", "<null>", "15000", "PCS", "41234", "0.00", "SR", "0", "619"},
                  {"1", "BIS", "P1", "KL", "<null>", "15000", "PCS", "41234", "0.00", "ds", "0", "619"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, DocAmt FROM AR_IV ORDER BY DocKey")),
              (QList<QStringList>{{"IV-00001", "A1", "1238"}, {"IV-00002", "Z-F", "0"}, {"IV-00003", "ALL-DS", "0"}}));

    // Each stored document is unchecked and marked posted; the others stay as they were. The run
    // ends on the last document with the progress window hidden after counting every document.
    EXPECT_EQ(documents(), (QStringList{"A1|F|Posted\r\n", "Z-F|F|Posted\r\n", "Z-T|T|", "Z-EMPTY|T|", "OFF|F|",
                                        "ALL-DS|F|Posted\r\n"}));
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("HADDS"))->asString(), QStringLiteral("T"));
    EXPECT_TRUE(w->cdsMain->eof());
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("DOCNO"))->asString(), QStringLiteral("ALL-DS"));
    EXPECT_FALSE(fmProgressBar->isVisible());
    EXPECT_EQ(fmProgressBar->windowTitle(), QStringLiteral("Posting Document No :- ALL-DS"));
    EXPECT_EQ(fmProgressBar->gOverall->maximum(), 6);
    EXPECT_EQ(fmProgressBar->gOverall->value(), 6);
    EXPECT_TRUE(part<QPushButton>(w, "btnPost")->isEnabled());
}

// When "Done" shows, the grids already show the run's end: the header grid the stored documents'
// statuses and checks, the line grid the lines of the document the run ended on with their footers;
// the progress window stays up until the message is closed.
TEST_F(PostTest, TheGridsShowTheRunsEndWhenDoneShows)
{
    open(false, {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("0")}});
    header("A1", 1238);
    line("A1");
    line("A1");
    header("B2", 619);
    line("B2");
    w->LinkData();
    w->cdsMain->first();
    auto* headers = part<kd::GridView>(w, "gvMain");
    auto* lines = part<kd::GridView>(w, "gvDetail");
    const int itemColumn = lines->columnIndex(QStringLiteral("gvDetailItemCode"));
    const int amountColumn = lines->columnIndex(QStringLiteral("gvDetailAmount"));
    ASSERT_GE(itemColumn, 0);
    ASSERT_GE(amountColumn, 0);
    ASSERT_EQ(lines->footerText(itemColumn), QStringLiteral("2 records"));

    const auto shown = [&](kd::GridView* g, const char* column) {
        QStringList out;
        const int c = g->columnIndex(QString::fromLatin1(column));
        for (int row = 0; row < g->model()->rowCount(); ++row)
            out << g->model()->index(row, c).data(DataSetModel::ValueRole).value<Variant>().toStringOrEmpty();
        return out;
    };
    bool progressUp = false;
    QStringList statuses, checks, lineItems;
    QString itemFooter, amountFooter;
    dialogs->onMessage = [&](const ScriptedDialogs::Shown&) {
        progressUp = fmProgressBar->isVisible();
        statuses = shown(headers, "gvMainStatus");
        checks = shown(headers, "gvMainChecked");
        lineItems = shown(lines, "gvDetailItemCode");
        itemFooter = lines->footerText(itemColumn);
        amountFooter = lines->footerText(amountColumn);
    };
    part<QPushButton>(w, "btnPost")->setEnabled(true);
    QTest::mouseClick(part<QPushButton>(w, "btnPost"), Qt::LeftButton);
    dialogs->onMessage = nullptr;
    ASSERT_EQ(shownTexts(), QStringList{"Done"});
    EXPECT_TRUE(progressUp);
    EXPECT_EQ(statuses, (QStringList{"Posted\r\n", "Posted\r\n"}));
    EXPECT_EQ(checks, (QStringList{"F", "F"}));
    EXPECT_EQ(lineItems, QStringList{"ANT"});
    EXPECT_EQ(itemFooter, QStringLiteral("1 records"));
    EXPECT_EQ(amountFooter, QStringLiteral("6.19"));
    EXPECT_FALSE(fmProgressBar->isVisible());
}

// A credit-note window with the firm's numbers: "Sales Returned", the reasons on the lines, no
// DocNoEx; a project or location of blanks only is not sent.
TEST_F(PostTest, CreditNotesKeepTheFirmsNumbersAndReasons)
{
    open(true, {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")}});
    part<kd::LookupComboBox>(w, "edProject")->setValue(QStringLiteral("   "));
    part<kd::LookupComboBox>(w, "edLocation")->setValue(QStringLiteral(" "));
    header("CN-77", 619);
    line("CN-77", {{"DESCRIPTION2", "R1 - 12.00 - Damaged"}});

    post();
    EXPECT_EQ(shownTexts(), QStringList{"Done"});
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocNoEx, Project, Description FROM SL_CN")),
              (QList<QStringList>{{"CN-77", "<null>", "<null>", "Sales Returned"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT Project, Location, Description2 FROM SL_CNDTL")),
              (QList<QStringList>{{"<null>", "<null>", "R1 - 12.00 - Damaged"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo, DocAmt FROM AR_CN")), (QList<QStringList>{{"CN-77", "619"}}));

    // Posting again sends nothing: the stored document is no longer checked. Checked again by the
    // user, it is sent again, and the firm's number is taken now.
    dialogs->shown.clear();
    post();
    EXPECT_EQ(shownTexts(), QStringList{"Done"});
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_CN")), (QList<QStringList>{{"1"}}));
    dialogs->shown.clear();
    w->MarkAll1Click();
    post();
    EXPECT_EQ(shownTexts(), QStringList{"Credit note number \"CN-77\" already exists"});
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_CN")), (QList<QStringList>{{"1"}}));
}

// A save that the server refuses ends the run there: the documents saved before it stay (and are
// unchecked), the failing one and those after it are not stored, and "Done" is not shown. With the
// cause mended, Post again stores the rest, and a further Post stores nothing: with the system's
// own numbers nothing else would keep a document from being stored twice.
TEST_F(PostTest, FailingSaveKeepsTheEarlierDocumentsAndPostingAgainStoresEachOnce)
{
    open(false, {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("0")}});
    header("F1", 619);
    line("F1");
    header("F2", 619);
    line("F2");
    header("F3", 619);
    line("F3", {{"ITEMCODE", "GHOST"}});
    header("F4", 619);
    line("F4");

    post();
    EXPECT_EQ(shownTexts(), QStringList{"Invoice line 1: item \"GHOST\" not found"});
    EXPECT_EQ(query(QStringLiteral("SELECT DocNoEx FROM SL_IV ORDER BY DocKey")), (QList<QStringList>{{"F1"}, {"F2"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT DocNoEx FROM AR_IV ORDER BY DocKey")), (QList<QStringList>{{"F1"}, {"F2"}}));
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_IVDTL")), (QList<QStringList>{{"2"}}));
    EXPECT_FALSE(fmProgressBar->isVisible());
    EXPECT_EQ(fmProgressBar->gOverall->value(), 3);
    EXPECT_EQ(documents(), (QStringList{"F1|F|Posted\r\n", "F2|F|Posted\r\n", "F3|T|", "F4|T|"}));

    // The missing item is added to the accounting system, and Post is pressed again.
    exec(QStringLiteral("INSERT INTO ST_ITEM (Code, Description) VALUES ('GHOST', 'Ghost');"
                        "INSERT INTO ST_ITEM_UOM (CODE, UOM) VALUES ('GHOST', 'PCS');"));
    const QList<QStringList> once{{"F1"}, {"F2"}, {"F3"}, {"F4"}};
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        dialogs->shown.clear();
        post();
        EXPECT_EQ(shownTexts(), QStringList{"Done"});
        EXPECT_EQ(query(QStringLiteral("SELECT DocNoEx FROM SL_IV ORDER BY DocKey")), once);
        EXPECT_EQ(query(QStringLiteral("SELECT DocNoEx FROM AR_IV ORDER BY DocKey")), once);
        EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_IVDTL")), (QList<QStringList>{{"4"}}));
        EXPECT_EQ(documents(), (QStringList{"F1|F|Posted\r\n", "F2|F|Posted\r\n", "F3|F|Posted\r\n",
                                            "F4|F|Posted\r\n"}));
        EXPECT_TRUE(part<QPushButton>(w, "btnPost")->isEnabled());
    }
}

// A "DocNoAsDocNo" that is absent or not a number fails to convert at the first document to be
// posted; nothing is stored.
TEST_F(PostTest, MissingSwitchStopsAtTheFirstDocument)
{
    for (const QString& value : {QString(), QStringLiteral("one")}) {
        SCOPED_TRACE(value.toStdString());
        QList<QPair<QString, QString>> options;
        if (!value.isEmpty())
            options << qMakePair(QStringLiteral("DocNoAsDocNo"), value);
        open(false, options);
        header("S0", 500, {{"Checked", "F"}});
        header("S1", 619);
        line("S1");
        post();
        EXPECT_EQ(shownTexts(), QStringList{"Could not convert variant of type (UnicodeString) into type (Double)"});
        EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_IV")), (QList<QStringList>{{"0"}}));
        EXPECT_EQ(fmProgressBar->gOverall->value(), 2);
        EXPECT_FALSE(fmProgressBar->isVisible());
        dialogs->shown.clear();
        stop();
    }
}

// An empty batch finds the business object, shows and hides the progress window and says "Done";
// a business object that the server lacks ends the run before anything is shown.
TEST_F(PostTest, EmptyBatchAndUnknownBusinessObject)
{
    open(false, {});
    post();
    EXPECT_EQ(shownTexts(), QStringList{"Done"});
    EXPECT_FALSE(fmProgressBar->isVisible());

    dialogs->shown.clear();
    stop();
    const DocumentKind unknown{QStringLiteral("Invoice..."), QStringLiteral("SL_XX"), QStringLiteral("AR_IV"),
                               QStringLiteral("Sales"), QStringLiteral("Invoice")};
    open(unknown, {});
    header("U1", 619);
    post();
    EXPECT_EQ(shownTexts(), QStringList{"Business object \"SL_XX\" not found"});
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM SL_IV")), (QList<QStringList>{{"0"}}));
}

// What the accounting server is told, call by call: the business object and its two datasets found
// once, then per document New, the header fields in their order, each line appended, filled in its
// order and posted ("DS" lines left out), and Save.
TEST_F(PostTest, ServerSeesEachFieldInItsOrder)
{
    struct Case {
        bool creditNote;
        const char* docNoAsDocNo;
        const char* project;
        QStringList calls;
    };
    const QStringList found{"BizObjects()", "BizObjects.Find(%1)", "%1.DataSets()", "DataSets.Find(MainDataSet)",
                            "%1.DataSets()", "DataSets.Find(cdsDocDetail)"};
    const QStringList lineStart{"cdsDocDetail.Append()",
                                "cdsDocDetail.FindField(DtlKey)", "DtlKey.Value = -1 (ShortInt)",
                                "cdsDocDetail.FindField(DocKey)", "DocKey.Value = -1 (ShortInt)",
                                "cdsDocDetail.FindField(ItemCode)", "ItemCode.AsString = ANT (UnicodeString)"};
    const QStringList lineEnd{"cdsDocDetail.FindField(Qty)", "Qty.Value = 1.5 (Currency)",
                              "cdsDocDetail.FindField(UOM)", "UOM.AsString = PCS (UnicodeString)",
                              "cdsDocDetail.FindField(UnitPrice)", "UnitPrice.Value = 4.1234 (Currency)",
                              "cdsDocDetail.FindField(Disc)", "Disc.AsString = 0.00 (UnicodeString)",
                              "cdsDocDetail.FindField(Tax)", "Tax.AsString = SR (UnicodeString)",
                              "cdsDocDetail.FindField(TaxInclusive)", "TaxInclusive.AsFloat = 0 (Integer)",
                              "cdsDocDetail.FindField(Amount)", "Amount.Value = 6.19 (Currency)",
                              "cdsDocDetail.Post()"};
    const Case cases[] = {
        {false, "0", "P1",
         found + QStringList{"SL_IV.New()",
                             "MainDataSet.FindField(DocKey)", "DocKey.Value = -1 (ShortInt)",
                             "MainDataSet.FindField(DocNo)", "DocNo.AsString = <<New>> (UnicodeString)",
                             "MainDataSet.FindField(DocDate)", "DocDate.Value = %2 (Date)",
                             "MainDataSet.FindField(Code)", "Code.AsString = 300-A001 (UnicodeString)",
                             "MainDataSet.FindField(DELIVERYTERM)", "DELIVERYTERM.AsString = By lorry (UnicodeString)",
                             "MainDataSet.FindField(Project)", "Project.AsString = P1 (UnicodeString)",
                             "MainDataSet.FindField(DocNoEx)", "DocNoEx.AsString = A1 (UnicodeString)",
                             "MainDataSet.FindField(Description)", "Description.AsString = Sales (UnicodeString)"}
             + lineStart
             + QStringList{"cdsDocDetail.FindField(Project)", "Project.AsString = P1 (UnicodeString)",
                           "cdsDocDetail.FindField(Location)", "Location.AsString = KL (UnicodeString)"}
             + lineEnd + QStringList{"SL_IV.Save()"}},
        {true, "1", "  ",
         found + QStringList{"SL_CN.New()",
                             "MainDataSet.FindField(DocKey)", "DocKey.Value = -1 (ShortInt)",
                             "MainDataSet.FindField(DocNo)", "DocNo.AsString = A1 (UnicodeString)",
                             "MainDataSet.FindField(DocDate)", "DocDate.Value = %2 (Date)",
                             "MainDataSet.FindField(Code)", "Code.AsString = 300-A001 (UnicodeString)",
                             "MainDataSet.FindField(DELIVERYTERM)", "DELIVERYTERM.AsString = By lorry (UnicodeString)",
                             "MainDataSet.FindField(Description)",
                             "Description.AsString = Sales Returned (UnicodeString)"}
             + lineStart
             + QStringList{"cdsDocDetail.FindField(Location)", "Location.AsString = KL (UnicodeString)",
                           "cdsDocDetail.FindField(Description2)", "Description2.AsString = Damaged (UnicodeString)"}
             + lineEnd + QStringList{"SL_CN.Save()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creditNote ? "credit note" : "invoice");
        open(c.creditNote, {{QStringLiteral("DocNoAsDocNo"), QString::fromLatin1(c.docNoAsDocNo)}});
        part<LookupComboBox>(w, "edProject")->setValue(QString::fromLatin1(c.project));
        part<LookupComboBox>(w, "edLocation")->setValue(QStringLiteral("KL"));
        header("A1", 619, {{"DELIVERYTERM", "By lorry"}});
        line("A1", {{"DESCRIPTION2", "Damaged"}});
        line("A1", {{"TAX", "DS"}});
        header("OFF", 619, {{"Checked", "F"}});
        auto calls = CallRecorder::wrap(w->ComServer, QString());

        post();
        EXPECT_EQ(shownTexts(), QStringList{"Done"});
        QStringList expected;
        for (QString call : c.calls)
            expected << call.replace(QStringLiteral("%1"), w->kind().bizType)
                            .replace(QStringLiteral("%2"), Variant(QDate(2026, 3, 15)).toString());
        EXPECT_EQ(*calls, expected);
        dialogs->shown.clear();
        stop();
    }
}

} // namespace
