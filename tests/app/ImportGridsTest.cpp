// The import window's header and line grids over its own datasets: captions, cells, editing and
// the footers' counts and sums.

#include "TestCompany.h"

#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "core/Decimal.h"
#include "data/ClientDataSet.h"
#include "widgets/GridView.h"

#include <QAbstractItemModelTester>
#include <QMdiSubWindow>

using namespace kd;

// The options, including a UOM list of CTN and PCS separated by CRLF, are written before start()
// so the new window can read them. One invoice window is opened per test, and its two grids are
// found by object name.
class ImportGridsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        writeOptions(programOptionsPath(), {{QStringLiteral("UOMList"), QStringLiteral("CTN\r\nPCS")}});
        start();
        ASSERT_TRUE(fmMain);
        fmMain->dxbbSL_IVClick();
        // Each command adds its window at the end of childWindows(), so last() is the window just
        // opened.
        w = qobject_cast<TfmSLIV*>(fmMain->childWindows().last()->widget());
        ASSERT_TRUE(w);
        headers = part<GridView>(w, "gvMain");
        lines = part<GridView>(w, "gvDetail");
        ASSERT_TRUE(headers && lines);
    }

    void addHeader(const char* docNo, const char* amount, const char* checked = "T")
    {
        ClientDataSet& ds = *w->cdsMain;
        ds.append();
        ds.fieldByName(QStringLiteral("Checked"))->setAsString(QString::fromLatin1(checked));
        ds.fieldByName(QStringLiteral("DOCNO"))->setAsString(QString::fromLatin1(docNo));
        // The outlet name is built from the document number, e.g. "OUT-INV1", so each row's name
        // can be told apart.
        ds.fieldByName(QStringLiteral("COMPANYNAME"))->setAsString(QStringLiteral("OUT-") + QString::fromLatin1(docNo));
        ds.fieldByName(QStringLiteral("DOCAMT"))->setAsBcd(dec(amount));
        ds.post();
    }
    void addLine(const char* docNo, const char* qty, const char* price, const char* amount, const char* tax)
    {
        ClientDataSet& ds = *w->cdsDetail;
        ds.append();
        ds.fieldByName(QStringLiteral("CHECKED"))->setAsString(QStringLiteral("T"));
        ds.fieldByName(QStringLiteral("DOCNO"))->setAsString(QString::fromLatin1(docNo));
        ds.fieldByName(QStringLiteral("QTY"))->setAsBcd(dec(qty));
        ds.fieldByName(QStringLiteral("UNITPRICE"))->setAsBcd(dec(price));
        ds.fieldByName(QStringLiteral("AMOUNT"))->setAsBcd(dec(amount));
        ds.fieldByName(QStringLiteral("TAXAMT"))->setAsBcd(dec(tax));
        // The total with tax is summed in Decimal, e.g. 1000.00 + 60.00 gives 1060.00.
        ds.fieldByName(QStringLiteral("AMOUNTWITHTAX"))->setAsBcd(dec(amount) + dec(tax));
        ds.post();
    }
    // Three documents, the second unchecked and negative, the third without lines; as a load leaves
    // them: the lines linked to their document, the first document current.
    void load()
    {
        // The records go in between UnLinkData and LinkData. Afterwards first() makes INV1
        // current, so the line grid starts on its two lines.
        w->UnLinkData();
        addHeader("INV1", "1234.50");
        addHeader("INV2", "-2000.00", "F");
        addHeader("INV3", "0.10");
        addLine("INV1", "1.5", "0.1", "1000.00", "60.00");
        addLine("INV1", "2.25", "0.2", "234.50", "14.07");
        addLine("INV2", "1", "2000", "-2000.00", "0");
        w->LinkData();
        w->cdsMain->first();
    }
    // Parses a plain decimal with no grouping into an exact Decimal, so amounts carry no binary
    // rounding.
    static Decimal dec(const char* plain) { return Decimal::parsePlain(QString::fromLatin1(plain)); }
    static QString footer(GridView* v, const char* column) { return v->footerText(v->columnIndex(QString::fromLatin1(column))); }
    // Hidden columns are skipped, so only the captions a user sees are listed.
    static QStringList captions(GridView* v)
    {
        QStringList out;
        for (int c = 0; c < v->columnCount(); ++c)
            if (!v->tableView()->isColumnHidden(c))
                out << v->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // Returns the display text, formatted as the grid shows it.
    QString cell(GridView* v, int row, const char* column) const
    {
        return v->model()->index(row, v->columnIndex(QString::fromLatin1(column))).data().toString();
    }

    TfmSLIV* w = nullptr;
    GridView* headers = nullptr;
    GridView* lines = nullptr;
};

TEST_F(ImportGridsTest, CaptionsCellsAndEditing)
{
    load();
    // A Fatal tester aborts as soon as either model breaks the item-model rules during the rest of
    // the test.
    QAbstractItemModelTester mt(headers->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester dt(lines->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(captions(headers), (QStringList{"", "Status", "Date", "Doc No.", "Code", "Outlet ID", "Amount",
                                              "Has Deemed supplies", "Delivery Term"}));
    EXPECT_EQ(captions(lines), (QStringList{"Status", "Doc No", "Item Code", "Dovan Code", "Qty", "UOM", "Dovan UOM",
                                            "Unit Price", "Disc", "Tax", "Amount", "Tax Amt", "Sub Total (Tax)",
                                            "Reason"}));

    // Money in "#,0.00;-#,0.00"; the lines shown are the current document's.
    EXPECT_EQ(cell(headers, 0, "gvMainDocAmt"), QStringLiteral("1,234.50"));
    EXPECT_EQ(cell(headers, 1, "gvMainDocAmt"), QStringLiteral("-2,000.00"));
    ASSERT_EQ(lines->model()->rowCount(), 2);
    EXPECT_EQ(cell(lines, 0, "gvDetailAmount"), QStringLiteral("1,000.00"));
    EXPECT_EQ(cell(lines, 1, "gvDetailUnitPrice"), QStringLiteral("0.20"));

    // Read-only columns take no edit; an edit in an editable column goes straight into the record.
    QAbstractItemModel* m = headers->model();
    EXPECT_FALSE(m->index(0, headers->columnIndex(QStringLiteral("gvMainDocNo"))).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(m->index(0, headers->columnIndex(QStringLiteral("gvMainDocAmt"))).flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(lines->model()->index(0, lines->columnIndex(QStringLiteral("gvDetailQty"))).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(lines->model()->index(0, lines->columnIndex(QStringLiteral("gvDetailUom"))).flags() & Qt::ItemIsEditable);
    // Row 2 is the third document, INV3. The record number is 1-based, so setRecNo(3) moves to
    // that same record to read the stored name.
    EXPECT_TRUE(m->setData(m->index(2, headers->columnIndex(QStringLiteral("gvMainCompanyName"))), QStringLiteral("Outlet 9")));
    w->cdsMain->setRecNo(3);
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("COMPANYNAME"))->asString(), QStringLiteral("Outlet 9"));
    // No message may appear; on failure the messages are printed joined by "|".
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
}

// The header footer covers every document, checked or not, whichever is current; the line footer
// the current document's lines.
TEST_F(ImportGridsTest, FootersCountAndSum)
{
    // With no documents, the count is empty in front of " doc(s)" and the sum is 0.00.
    EXPECT_EQ(footer(headers, "gvMainDocNo"), QStringLiteral(" doc(s)"));
    EXPECT_EQ(footer(headers, "gvMainDocAmt"), QStringLiteral("0.00"));
    EXPECT_EQ(footer(lines, "gvDetailDocNo"), QStringLiteral("Total:"));

    load();
    for (int rec : {1, 2, 3}) {
        w->cdsMain->setRecNo(rec);
        EXPECT_EQ(footer(headers, "gvMainDocNo"), QStringLiteral("3 doc(s)"));
        // 1234.50 − 2000.00 + 0.10 = −765.40. The unchecked INV2 is counted too, whichever record
        // is current.
        EXPECT_EQ(footer(headers, "gvMainDocAmt"), QStringLiteral("-765.40"));
    }
    w->cdsMain->setRecNo(1);
    EXPECT_EQ(footer(lines, "gvDetailDocNo"), QStringLiteral("Total:"));
    EXPECT_EQ(footer(lines, "gvDetailItemCode"), QStringLiteral("2 records"));
    // For INV1's lines: amounts 1000.00 + 234.50 = 1234.50, tax 60.00 + 14.07 = 74.07, and
    // together 1308.57.
    EXPECT_EQ(footer(lines, "gvDetailAmount"), QStringLiteral("1,234.50"));
    EXPECT_EQ(footer(lines, "gvDetailTaxAmt"), QStringLiteral("74.07"));
    EXPECT_EQ(footer(lines, "gvDetailAMOUNTWITHTAX"), QStringLiteral("1,308.57"));
    EXPECT_EQ(footer(lines, "gvDetailQty"), QStringLiteral("3.75"));        // a sum with no format of its own
    EXPECT_EQ(footer(lines, "gvDetailUnitPrice"), QStringLiteral("0.3"));   // exact, not 0.30000000000000004

    w->cdsMain->setRecNo(2);
    EXPECT_EQ(footer(lines, "gvDetailItemCode"), QStringLiteral("1 records"));
    EXPECT_EQ(footer(lines, "gvDetailAmount"), QStringLiteral("-2,000.00"));
    w->cdsMain->setRecNo(3);
    // INV3 has no lines, so the count is empty in front of " records" and the amount sum is 0.00.
    EXPECT_EQ(footer(lines, "gvDetailItemCode"), QStringLiteral(" records"));
    EXPECT_EQ(footer(lines, "gvDetailAmount"), QStringLiteral("0.00"));

    // Deleting a document, once confirmed, takes it out of the count and the sum.
    dialogs->answers = {Dialogs::Button::Ok};
    // The selection is cleared and record 2 is made current, so the delete is expected to take
    // only INV2. That leaves 1234.50 + 0.10 = 1234.60 over 2 documents.
    headers->clearSelection();
    w->cdsMain->setRecNo(2);
    EXPECT_TRUE(headers->deleteSelection());
    EXPECT_EQ(footer(headers, "gvMainDocNo"), QStringLiteral("2 doc(s)"));
    EXPECT_EQ(footer(headers, "gvMainDocAmt"), QStringLiteral("1,234.60"));
}

// A sum of the largest amounts a document holds stays exact (a double would lose the last cent).
TEST_F(ImportGridsTest, FooterSumIsExact)
{
    // No load() here: the three headers alone make 99999999999999.99 + 0.01 − 0.01. The sum has 16
    // significant digits, which must all survive, shown with grouping.
    addHeader("BIG", "99999999999999.99");
    addHeader("CENT", "0.01");
    addHeader("BACK", "-0.01");
    EXPECT_EQ(footer(headers, "gvMainDocAmt"), QStringLiteral("99,999,999,999,999.99"));
}
