// The header and line grids of an import window on two linked datasets: columns, editors, footers.

#include "Fixtures.h"

#include "support/ExAppUtils.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kdtest;
using kd::FooterSummary;
using kd::GridColumn;
using kd::GridView;

namespace {

// Two sections, positive then negative, so 1234.5 shows as "1,234.50" and -2000 as "-2,000.00", as
// ColumnsAndEditors checks.
const QString kMoney = QStringLiteral("#,0.00;-#,0.00");

// Builds a bound column from name, field, width and caption; editing is passed negated, so false
// makes the cell non-editable, as the DocNo and CompanyName checks show.
GridColumn column(const char* name, const char* field, std::optional<QString> caption, int width, bool editing,
                  const QString& format = {}, FooterSummary footer = {})
{
    GridColumn c = GridColumn::bound(QString::fromLatin1(name), QString::fromLatin1(field), width, caption, !editing);
    c.displayFormat = format;
    c.footer = footer;
    // Only a column with its own display format is right-aligned; a column whose footer alone has
    // a format, such as gvDetailTaxAmt, keeps the default alignment.
    if (!format.isEmpty())
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The text is the footer pattern: "# doc(s)" over 3 rows gives "3 doc(s)" and over none gives "
// doc(s)", while "Total:" has no "#" and always shows as written.
FooterSummary count(const char* f) { return {FooterSummary::Kind::Count, QString::fromLatin1(f)}; }
// With no format the total prints bare, as 1.5 + 2.25 giving "3.75"; kMoney gives "1,234.50".
FooterSummary sum(const QString& f = {}) { return {FooterSummary::Kind::Sum, f}; }

// Memo options shared by the status editor of both grids.
kd::MemoOptions blobItem()
{
    kd::MemoOptions m;   // the frame's memo editor: text in the cell, drop-down memo, posts at once
    m.postImmediately = true;
    m.dropDownOnActivate = false;
    return m;
}

// Members are destroyed in reverse order, so the window and repository delete their child grids
// before the datasets those grids point at go away.
struct ImportGrids {
    std::unique_ptr<ClientDataSet> headers = makeHeaders();
    std::unique_ptr<ClientDataSet> lines = makeLines();
    std::unique_ptr<ClientDataSet> customers = makeCustomers({"C001", "C002"});
    // The item lookup reuses the customer-shaped dataset with item codes; its view shows nothing
    // but CODE.
    std::unique_ptr<ClientDataSet> items = makeCustomers({"I-1", "I-2"});
    // Never shown: it only parents the lookup grids that the lookup editors open.
    QWidget repository;
    GridView* gvARCustomer = new GridView(&repository, "gvARCustomer");
    GridView* gvSTItem = new GridView(&repository, "gvSTItem");
    QWidget window;
    GridView* gvMain = nullptr;
    GridView* gvDetail = nullptr;

    ImportGrids()
    {
        // Each lookup grid gets a single column bound to CODE.
        for (GridView* v : {gvARCustomer, gvSTItem}) {
            GridColumn code;
            code.fieldName = "CODE";
            v->addColumn(code);
        }
        gvARCustomer->setDataSet(customers.get());
        gvSTItem->setDataSet(items.get());

        auto* lay = new QVBoxLayout(&window);
        auto* split = new QSplitter(Qt::Vertical, &window);
        split->setObjectName("cxSplitter");
        lay->addWidget(split);
        gvMain = new GridView(split, "gvMain");
        gvDetail = new GridView(split, "gvDetail");

        gvMain->addColumn(column("gvMainChecked", "Checked", QString(), 44, true));
        gvMain->addColumn(column("gvMainStatus", "Status", QStringLiteral("Status"), 84, false));
        gvMain->addColumn(column("gvMainDocDate", "DOCDATE", QStringLiteral("Date"), 63, false));
        gvMain->addColumn(column("gvMainDocNo", "DOCNO", QStringLiteral("Doc No."), 97, false, {}, count("# doc(s)")));
        gvMain->addColumn(column("gvMainCode", "CODE", QStringLiteral("Code"), 68, true));
        gvMain->addColumn(column("gvMainCompanyName", "COMPANYNAME", QStringLiteral("Outlet ID"), 195, true));
        gvMain->addColumn(column("gvMainDocAmt", "DOCAMT", QStringLiteral("Amount"), 165, false, kMoney, sum(kMoney)));
        gvMain->addColumn(column("gvMainHADDS", "HADDS", QStringLiteral("Has Deemed supplies"), 69, true));
        gvMain->addColumn(column("gvMainDeliveryTerm", "DELIVERYTERM", QStringLiteral("Delivery Term"), 202, true));
        // An empty brace caption is nullopt, not the empty caption of the Checked column; the
        // hidden DocKey is left out of the captions list.
        GridColumn docKey = column("gvMainDocKey", "DocKey", {}, 50, false);
        docKey.hidden = true;
        gvMain->addColumn(docKey);
        // Editors are attached by position: 0, 1, 4 and 7 are Checked, Status, Code and HADDS, so
        // inserting or reordering a column above must move these indices.
        gvMain->setColumnEditor(0, new kd::CheckBoxDelegate);
        gvMain->setColumnEditor(1, new kd::MemoDelegate(blobItem()));
        kd::LookupOptions customer;
        customer.view = gvARCustomer;
        gvMain->setColumnEditor(4, new kd::LookupDelegate(customer));
        gvMain->setColumnEditor(7, new kd::CheckBoxDelegate);
        gvMain->setMultiSelect(true);
        gvMain->setDeletingAllowed(true);
        gvMain->setIncrementalSearch(true);
        gvMain->setGoToNextCellOnEnter(true);
        gvMain->setCellHints(true);
        gvMain->setShowIndicator(true);
        gvMain->setGridLines(GridView::GridLines::Vertical);
        gvMain->setShowFooter(true);
        gvMain->setDataSet(headers.get());

        gvDetail->addColumn(column("gvDetailStatus", "STATUS", QStringLiteral("Status"), 41, true));
        // "Total:" has no "#", so this footer reads "Total:" with or without lines.
        gvDetail->addColumn(column("gvDetailDocNo", "DOCNO", QStringLiteral("Doc No"), 44, false, {}, count("Total:")));
        gvDetail->addColumn(column("gvDetailItemCode", "ITEMCODE", QStringLiteral("Item Code"), 61, true, {}, count("# records")));
        gvDetail->addColumn(column("gvDetailRemark1", "REMARK1", QStringLiteral("Dovan Code"), 59, true));
        gvDetail->addColumn(column("gvDetailQty", "QTY", QStringLiteral("Qty"), 27, false, {}, sum()));
        gvDetail->addColumn(column("gvDetailUom", "UOM", QStringLiteral("UOM"), 32, true));
        gvDetail->addColumn(column("gvDetailRemark2", "REMARK2", QStringLiteral("Dovan UOM"), 57, false));
        // The footer sum has no format of its own and does not take the column's kMoney: 0.1 + 0.2
        // shows "0.3".
        gvDetail->addColumn(column("gvDetailUnitPrice", "UNITPRICE", QStringLiteral("Unit Price"), 56, false, kMoney, sum()));
        gvDetail->addColumn(column("gvDetailDisc", "DISC", QStringLiteral("Disc"), 27, false));
        gvDetail->addColumn(column("gvDetailTax", "TAX", QStringLiteral("Tax"), 26, false));
        gvDetail->addColumn(column("gvDetailAmount", "AMOUNT", QStringLiteral("Amount"), 47, false, kMoney, sum(kMoney)));
        // No display format for the cells, but the footer sum formats as money: 60.00 + 14.07
        // gives "74.07".
        gvDetail->addColumn(column("gvDetailTaxAmt", "TAXAMT", QStringLiteral("Tax Amt"), 51, false, {}, sum(kMoney)));
        gvDetail->addColumn(column("gvDetailAMOUNTWITHTAX", "AMOUNTWITHTAX", QStringLiteral("Sub Total (Tax)"), 88, false, kMoney, sum(kMoney)));
        gvDetail->addColumn(column("gvDetailDescription2", "DESCRIPTION2", QStringLiteral("Reason"), 68, false));
        // Positions 0, 2 and 5 are Status, ItemCode and UOM.
        gvDetail->setColumnEditor(0, new kd::MemoDelegate(blobItem()));
        kd::LookupOptions item;
        item.view = gvSTItem;
        gvDetail->setColumnEditor(2, new kd::LookupDelegate(item));
        kd::FixedListOptions units;
        units.items = {"CTN", "PCS"};
        gvDetail->setColumnEditor(5, new kd::FixedListDelegate(units));
        gvDetail->setDeletingAllowed(true);
        gvDetail->setCellHints(true);
        gvDetail->setGridLines(GridView::GridLines::Vertical);
        gvDetail->setShowFooter(true);
        gvDetail->setDataSet(lines.get());

        window.resize(1003, 378);
        window.show();
    }

    // Fills three documents inside nested disableControls/enableControls pairs, so each model gets
    // one reset, not a signal per record.
    void load()
    {
        headers->disableControls();
        lines->disableControls();
        addHeader(*headers, "INV1", "1234.50");
        // INV2 is the only unchecked document; the header amounts total 1234.50 - 2000.00 + 0.10 =
        // -765.40.
        addHeader(*headers, "INV2", "-2000.00", "F");
        addHeader(*headers, "INV3", "0.10");
        // INV1 lines: quantities 1.5 + 2.25 = 3.75, unit prices 0.1 + 0.2 = 0.3, amounts 1000.00 +
        // 234.50 = 1234.50, tax 60.00 + 14.07 = 74.07; INV3 gets no lines.
        addLine(*lines, "INV1", "1.5", "0.1", "1000.00", "60.00");
        addLine(*lines, "INV1", "2.25", "0.2", "234.50", "14.07", "PCS");
        addLine(*lines, "INV2", "1", "2000", "-2000.00", "0");
        // Makes lines the detail of headers, so the line grid shows only the current document's
        // lines; first() puts that on INV1.
        link(*lines, *headers);
        headers->first();
        lines->enableControls();
        headers->enableControls();
    }
};

// Looks the column up by its name, so the tests don't depend on column positions.
QString footer(GridView* v, const char* column) { return v->footerText(v->columnIndex(QString::fromLatin1(column))); }

} // namespace

TEST(ImportGrids, ColumnsAndEditors)
{
    ImportGrids g;
    g.load();
    // Fatal mode aborts the test on any breach of the item-model contract during the checks below.
    QAbstractItemModelTester mt(g.gvMain->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester dt(g.gvDetail->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Hidden columns are skipped, so DocKey gets no caption entry.
    auto captions = [](GridView* v) {
        QStringList out;
        for (int c = 0; c < v->columnCount(); ++c)
            if (!v->column(c).hidden)
                out << v->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    };
    EXPECT_EQ(captions(g.gvMain), QStringList({"", "Status", "Date", "Doc No.", "Code", "Outlet ID", "Amount",
                                               "Has Deemed supplies", "Delivery Term"}));
    EXPECT_EQ(captions(g.gvDetail), QStringList({"Status", "Doc No", "Item Code", "Dovan Code", "Qty", "UOM", "Dovan UOM",
                                                 "Unit Price", "Disc", "Tax", "Amount", "Tax Amt", "Sub Total (Tax)", "Reason"}));
    // The hidden column stays in the model; only the table view hides it.
    EXPECT_TRUE(g.gvMain->tableView()->isColumnHidden(g.gvMain->columnIndex("gvMainDocKey")));
    EXPECT_EQ(g.window.findChild<GridView*>("gvMain"), g.gvMain);
    // The footer widget is a named child, found through the window.
    EXPECT_NE(g.window.findChild<QWidget*>("gvDetailFooter"), nullptr);

    // Cells: money in "#,0.00;-#,0.00", read-only columns take no editor.
    auto* mm = g.gvMain->model();
    EXPECT_EQ(mm->index(0, g.gvMain->columnIndex("gvMainDocAmt")).data().toString(), "1,234.50");
    EXPECT_EQ(mm->index(1, g.gvMain->columnIndex("gvMainDocAmt")).data().toString(), "-2,000.00");
    EXPECT_FALSE(mm->index(0, g.gvMain->columnIndex("gvMainDocNo")).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(mm->index(0, g.gvMain->columnIndex("gvMainCompanyName")).flags() & Qt::ItemIsEditable);
    EXPECT_NE(qobject_cast<kd::LookupDelegate*>(g.gvMain->columnEditor(g.gvMain->columnIndex("gvMainCode"))), nullptr);
    EXPECT_NE(qobject_cast<kd::FixedListDelegate*>(g.gvDetail->columnEditor(g.gvDetail->columnIndex("gvDetailUom"))), nullptr);

    // An edit in an editable column goes straight into the record.
    EXPECT_TRUE(mm->setData(mm->index(2, g.gvMain->columnIndex("gvMainCompanyName")), "Outlet 9"));
    // Model row 2 is record 3, since record numbers count from 1.
    EXPECT_EQ(text(*g.headers, 3, "COMPANYNAME"), "Outlet 9");

    // Marking through the popup's routines: all, then the highlighted rows.
    kd::MarkAllRows("F", g.headers.get());
    g.gvMain->selectRow(2);
    g.gvMain->selectRow(1);
    g.headers->setRecNo(3);
    kd::MarkSelectedRows("T", g.headers.get(), g.gvMain);
    EXPECT_EQ(QStringList({text(*g.headers, 1, "CHECKED"), text(*g.headers, 2, "CHECKED"), text(*g.headers, 3, "CHECKED")}),
              QStringList({"F", "T", "T"}));
    // The lines keep their own CHECKED.
    g.headers->setRecNo(1);
    EXPECT_EQ(text(*g.lines, 1, "CHECKED"), "T");
}

// Footers: the header footer covers every document whichever is focused; the line footer the
// current document's lines.
TEST(ImportGrids, Footers)
{
    ImportGrids g;
    // Empty batch.
    EXPECT_EQ(footer(g.gvMain, "gvMainDocNo"), " doc(s)");
    EXPECT_EQ(footer(g.gvMain, "gvMainDocAmt"), "0.00");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailDocNo"), "Total:");

    g.load();
    // The header footer gives the same figures on every record, because it totals every document,
    // not just the current one.
    for (int rec : {1, 2, 3}) {
        g.headers->setRecNo(rec);
        EXPECT_EQ(footer(g.gvMain, "gvMainDocNo"), "3 doc(s)");
        EXPECT_EQ(footer(g.gvMain, "gvMainDocAmt"), "-765.40");   // checked or not
    }
    // INV1's lines: 1234.50 + 74.07 = 1,308.57 with tax.
    g.headers->setRecNo(1);
    EXPECT_EQ(footer(g.gvDetail, "gvDetailDocNo"), "Total:");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailItemCode"), "2 records");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailAmount"), "1,234.50");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailTaxAmt"), "74.07");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailAMOUNTWITHTAX"), "1,308.57");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailQty"), "3.75");          // a sum with no format of its own
    EXPECT_EQ(footer(g.gvDetail, "gvDetailUnitPrice"), "0.3");     // exact, not 0.30000000000000004

    g.headers->setRecNo(2);
    EXPECT_EQ(footer(g.gvDetail, "gvDetailItemCode"), "1 records");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailAmount"), "-2,000.00");
    g.headers->setRecNo(3);
    // INV3 has no lines: the count is blank and the money sum shows "0.00".
    EXPECT_EQ(footer(g.gvDetail, "gvDetailItemCode"), " records");
    EXPECT_EQ(footer(g.gvDetail, "gvDetailAmount"), "0.00");

    // Deleting a header takes it out of the count and the sum.
    ScriptedDialogsScope scope;
    scope.dialogs->answers = {kd::Dialogs::Button::Ok};
    g.gvMain->clearSelection();
    g.headers->setRecNo(2);
    // With the selection cleared, the record removed is the current record 2 (INV2, -2000.00),
    // leaving 1234.50 + 0.10 = 1,234.60.
    EXPECT_TRUE(g.gvMain->deleteSelection());
    EXPECT_EQ(footer(g.gvMain, "gvMainDocNo"), "2 doc(s)");
    EXPECT_EQ(footer(g.gvMain, "gvMainDocAmt"), "1,234.60");
}

// A sum of the largest amounts the header holds stays exact (a double would lose the last cent).
TEST(ImportGrids, FooterSumIsExact)
{
    ImportGrids g;
    // No load here: the three rows are added straight to the empty headers, with notifications on.
    addHeader(*g.headers, "BIG", "99999999999999.99");
    addHeader(*g.headers, "CENT", "0.01");
    addHeader(*g.headers, "BACK", "-0.01");
    // The running total goes up a cent and back down, so a sum that rounded at 16 significant
    // digits would no longer end in .99.
    EXPECT_EQ(footer(g.gvMain, "gvMainDocAmt"), "99,999,999,999,999.99");
}

// The custom-draw hook of a footer cell: the customer view's "Company Name" footer shows the typed
// filter text.
TEST(ImportGrids, CustomDrawFooterCell)
{
    // "D1" is there so that the filter "c" matches two of the three codes.
    auto customers = makeCustomers({"C001", "C002", "D1"});
    QWidget repository;
    GridView view(&repository, "gvARCustomer");
    GridColumn code;
    code.fieldName = "CODE";
    // An empty count pattern leaves the bare number, which follows the filter: "2" once "c" is
    // typed.
    code.footer = count("");
    view.addColumn(code);
    GridColumn name;
    name.fieldName = "CompanyName";
    view.addColumn(name);
    view.setDataSet(customers.get());
    view.setShowFooter(true);
    QStringList drawn;
    view.setFooterCustomDraw(1, [&](QPainter& p, const kd::FooterCell& cell) {
        p.fillRect(cell.bounds, p.brush());
        QFont f = p.font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(0, 0, 255));
        // The drawn text comes from the view, not from the cell, so the footer changes when the
        // filter changes.
        const QString t = cell.view->incrementalFilterText();
        p.drawText(cell.textRect, 0, t);
        drawn << t;
        return true;
    });
    view.resize(400, 200);
    repository.resize(400, 200);
    repository.show();
    // grab() forces a paint, so the hook runs before and after the filter; paints can repeat,
    // hence the checks on the first and last text and not on the count.
    view.footer()->grab();
    view.setIncrementalFilter("CODE", "c");
    view.footer()->grab();
    ASSERT_GE(drawn.size(), 2);
    EXPECT_EQ(drawn.first(), "");
    EXPECT_EQ(drawn.last(), "c");
    EXPECT_EQ(view.footerText(0), "2");
}
