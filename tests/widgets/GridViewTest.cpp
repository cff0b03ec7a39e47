#include "Fixtures.h"

#include "core/Errors.h"
#include "support/ExAppUtils.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QTest>
#include <gtest/gtest.h>

using namespace kdtest;
using kd::GridColumn;
using kd::GridView;

namespace {

struct HeaderGrid {
    std::unique_ptr<ClientDataSet> ds = makeHeaders();
    QWidget window;
    GridView* view = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;

    explicit HeaderGrid(int records = 5)
    {
        for (int i = 1; i <= records; ++i)
            addHeader(*ds, QStringLiteral("D%1").arg(i), "1.00", QStringLiteral("F"));
        ds->first();
        view = new GridView(&window, QStringLiteral("gvMain"));
        GridColumn checked;
        checked.name = "gvMainChecked";
        checked.fieldName = "Checked";
        checked.caption = QString();
        checked.width = 44;
        view->addColumn(checked);
        for (auto [name, field, width] : {std::tuple{"gvMainDocNo", "DOCNO", 97}, {"gvMainCode", "CODE", 68},
                                          {"gvMainCompanyName", "COMPANYNAME", 195}}) {
            GridColumn c;
            c.name = name;
            c.fieldName = field;
            c.width = width;
            view->addColumn(c);
        }
        view->setColumnEditor(0, new kd::CheckBoxDelegate);
        view->setDataSet(ds.get());
        view->setMultiSelect(true);
        view->setShowIndicator(true);
        view->setGridLines(GridView::GridLines::Vertical);
        tester = std::make_unique<QAbstractItemModelTester>(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        window.resize(600, 300);
        view->resize(600, 300);
        window.show();
    }
};

} // namespace

// A sum past what a sum can hold (each value fits its field) paints as "#####" with a hint that
// says so; the grid's other footers keep their values.
TEST(GridView, ASumThatDoesNotFitShowsTheMark)
{
    auto ds = makeHeaders();
    for (int i = 1; i <= 1000; ++i)
        addHeader(*ds, QStringLiteral("D%1").arg(i), "99999999999999.99");
    QWidget window;
    auto* view = new GridView(&window, QStringLiteral("gvMain"));
    GridColumn docNo = GridColumn::bound("gvMainDocNo", "DOCNO", 97);
    docNo.footer = {kd::FooterSummary::Kind::Count, QStringLiteral("# doc(s)")};
    view->addColumn(docNo);
    GridColumn amount = GridColumn::bound("gvMainDocAmt", "DOCAMT", 120);
    amount.footer = {kd::FooterSummary::Kind::Sum, QStringLiteral("#,0.00;-#,0.00")};
    view->addColumn(amount);
    view->setDataSet(ds.get());
    view->setShowFooter(true);
    window.resize(400, 300);
    view->resize(400, 300);
    window.show();
    QApplication::processEvents();

    const QImage painted = view->grab().toImage();   // the paint goes on past the sum
    EXPECT_FALSE(painted.isNull());
    EXPECT_EQ(view->footerText(1), QStringLiteral("#####"));
    EXPECT_EQ(view->footerHint(1), QStringLiteral("The sum does not fit in this column"));
    EXPECT_EQ(view->footerText(0), QStringLiteral("1000 doc(s)"));
    EXPECT_EQ(view->footerHint(0), QString());

    // The hint is the footer cell's tooltip.
    QWidget* footer = view->footer();
    const QPoint inCell(view->tableView()->columnViewportPosition(1) + 20, footer->height() / 2);
    QHelpEvent help(QEvent::ToolTip, inCell, footer->mapToGlobal(inCell));
    QApplication::sendEvent(footer, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("The sum does not fit in this column"));
    QToolTip::hideText();

    // With fewer records the sum fits again.
    while (ds->recordCount() > 900) {
        ds->last();
        ds->deleteRecord();
    }
    EXPECT_EQ(view->footerText(1), QStringLiteral("89,999,999,999,999,991.00"));
    EXPECT_EQ(view->footerHint(1), QString());
}

// The focused row follows the dataset's record and a focused row moves the dataset.
TEST(GridView, FocusedRowInStepWithTheRecord)
{
    HeaderGrid g;
    EXPECT_EQ(g.view->focusedRowIndex(), 0);
    g.ds->setRecNo(4);
    EXPECT_EQ(g.view->focusedRowIndex(), 3);
    g.view->setFocusedRowIndex(1);
    EXPECT_EQ(g.ds->recNo(), 2);
    g.view->tableView()->setFocus();
    QTest::keyClick(g.view->tableView(), Qt::Key_Down);
    EXPECT_EQ(g.ds->recNo(), 3);
    EXPECT_EQ(g.view->model()->headerData(2, Qt::Vertical).toString(), QString(QChar(0x25B6)));
}

// Columns: captions (none, the field's label, or the given text), hidden columns, and widths in
// proportion to the view's width.
TEST(GridView, ColumnsFitTheWidthInProportion)
{
    HeaderGrid g;
    auto* model = g.view->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Company");   // the field's display label
    QTableView* t = g.view->tableView();
    const int avail = t->viewport()->width();
    int total = 0;
    for (int c = 0; c < 4; ++c)
        total += t->columnWidth(c);
    EXPECT_EQ(total, avail);
    EXPECT_NEAR(double(t->columnWidth(3)) / avail, 195.0 / (44 + 97 + 68 + 195), 0.02);
    g.view->setColumnHidden(2, true);
    EXPECT_TRUE(t->isColumnHidden(2));
    EXPECT_EQ(t->columnWidth(0) + t->columnWidth(1) + t->columnWidth(3), avail);
    // A reset of the model (a new batch) keeps the definitions.
    g.ds->emptyDataSet();
    addHeader(*g.ds, "X", "1.00");
    EXPECT_TRUE(t->isColumnHidden(2));
}

// Multi-select lists the selected rows in view order; focusing one of them keeps the selection.
TEST(GridView, SelectedRowsInViewOrder)
{
    HeaderGrid g;
    EXPECT_EQ(g.view->selectedRowCount(), 1);   // the focused row is selected at first
    g.view->clearSelection();
    g.view->selectRow(3);
    g.view->selectRow(1);
    ASSERT_EQ(g.view->selectedRowCount(), 2);
    EXPECT_EQ(g.view->selectedRowIndex(0), 1);
    EXPECT_EQ(g.view->selectedRowIndex(1), 3);
    g.view->focusSelectedRow(1);
    EXPECT_EQ(g.ds->recNo(), 4);
    EXPECT_EQ(g.view->selectedRowCount(), 2);
}

// Records 2 and 4 selected while the dataset stands on record 1: 2 and 4 are marked in the loop and
// record 1 by the final step, because the view focuses its row again.
TEST(MarkSelectedRows, MarksTheSelectionAndTheSavedRecord)
{
    HeaderGrid g;
    g.ds->setRecNo(1);
    g.view->clearSelection();
    g.view->selectRow(1);
    g.view->selectRow(3);
    kd::MarkSelectedRows("T", g.ds.get(), g.view);
    EXPECT_EQ(g.ds->recNo(), 1);
    EXPECT_FALSE(g.view->isLocked());
    QStringList marks;
    for (int r = 1; r <= 5; ++r)
        marks << text(*g.ds, r, "CHECKED");
    EXPECT_EQ(marks, QStringList({"T", "T", "F", "T", "F"}));

    kd::MarkSelectedRows("F", g.ds.get(), g.view);
    marks.clear();
    for (int r = 1; r <= 5; ++r)
        marks << text(*g.ds, r, "CHECKED");
    EXPECT_EQ(marks, QStringList({"F", "F", "F", "F", "F"}));
}

// No selection: only the record under the cursor is marked. An empty dataset gets no new record.
TEST(MarkSelectedRows, NoSelectionAndEmptyDataSet)
{
    HeaderGrid g;
    g.ds->setRecNo(3);
    g.view->clearSelection();
    kd::MarkSelectedRows("T", g.ds.get(), g.view);
    EXPECT_EQ(text(*g.ds, 3, "CHECKED"), "T");
    EXPECT_EQ(text(*g.ds, 2, "CHECKED"), "F");

    HeaderGrid empty(0);
    kd::MarkSelectedRows("T", empty.ds.get(), empty.view);
    EXPECT_EQ(empty.ds->recordCount(), 0);
    EXPECT_EQ(empty.ds->state(), ClientDataSet::State::Browse);
}

// A dataset without "CHECKED" fails with the field-not-found error; the view is unlocked and the
// dataset back on its record.
TEST(MarkSelectedRows, MissingFieldFailsAndRestores)
{
    auto ds = makeCustomers({"A", "B", "C"});
    QWidget w;
    GridView view(&w, "gvARCustomer");
    view.setDataSet(ds.get());
    view.setMultiSelect(true);
    ds->setRecNo(2);
    view.selectRow(0);
    EXPECT_THROW(kd::MarkSelectedRows("T", ds.get(), &view), kd::DataSetError);
    EXPECT_FALSE(view.isLocked());
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(ds->state(), ClientDataSet::State::Browse);
}

// The delete command asks through the dialogs seam and deletes only on Ok.
TEST(GridView, DeleteCommandAsksFirst)
{
    ScriptedDialogsScope scope;
    HeaderGrid g;
    g.view->setDeletingAllowed(true);
    g.ds->setRecNo(2);
    scope.dialogs->answers = {kd::Dialogs::Button::Cancel};
    EXPECT_FALSE(g.view->deleteSelection());
    EXPECT_EQ(g.ds->recordCount(), 5);
    ASSERT_EQ(scope.dialogs->shown.size(), 1);
    EXPECT_EQ(scope.dialogs->shown[0].text, "Delete record?");

    scope.dialogs->answers = {kd::Dialogs::Button::Ok};
    g.view->tableView()->setFocus();
    QTest::keyClick(g.view->tableView(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(g.ds->recordCount(), 4);
    EXPECT_EQ(text(*g.ds, 2, "DOCNO"), "D3");

    g.view->clearSelection();
    g.view->selectRow(0);
    g.view->selectRow(3);
    scope.dialogs->answers = {kd::Dialogs::Button::Ok};
    EXPECT_TRUE(g.view->deleteSelection());
    EXPECT_EQ(scope.dialogs->shown.last().text, "Delete all selected records?");
    ASSERT_EQ(g.ds->recordCount(), 2);
    EXPECT_EQ(text(*g.ds, 1, "DOCNO"), "D3");
    EXPECT_EQ(text(*g.ds, 2, "DOCNO"), "D4");
}

// Keyboard: Enter moves to the next cell (and on to the next row), typing searches the focused
// column, space toggles the check box between "T" and "F".
TEST(GridView, KeyboardFirst)
{
    HeaderGrid g;
    g.view->setGoToNextCellOnEnter(true);
    g.view->setIncrementalSearch(true);
    QTableView* t = g.view->tableView();
    t->setFocus();
    g.view->setFocusedColumn(2);
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(g.view->focusedColumn(), 3);
    QTest::keyClick(t, Qt::Key_Return);
    EXPECT_EQ(g.view->focusedColumn(), 0);
    EXPECT_EQ(g.ds->recNo(), 2);

    g.view->setFocusedColumn(1);
    QTest::keyClicks(t, "D4");
    EXPECT_EQ(g.ds->recNo(), 4);

    g.view->setFocusedColumn(0);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(text(*g.ds, 4, "CHECKED"), "T");
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(text(*g.ds, 4, "CHECKED"), "F");

    // Read-only view: nothing toggles.
    g.view->setEditingEnabled(false);
    QTest::keyClick(t, Qt::Key_Space);
    EXPECT_EQ(text(*g.ds, 4, "CHECKED"), "F");
}

// A click on the check box cell toggles it at once.
TEST(GridView, CheckBoxClick)
{
    HeaderGrid g;
    QTableView* t = g.view->tableView();
    const QRect r = t->visualRect(g.view->model()->index(2, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(text(*g.ds, 3, "CHECKED"), "T");
}

// The update lock nests and stops repainting until the last endUpdate.
// A held view refuses what would move, change or delete a record: clicks, double clicks and
// check boxes, keys, editors and its delete command; paging still scrolls. An editor open when the
// hold starts is written first. A multi-selection that a reset dropped while held comes back.
TEST(GridView, InputHeldLeavesTheRecordsAlone)
{
    ScriptedDialogsScope scope;
    HeaderGrid g(200);
    g.view->setDeletingAllowed(true);
    QTableView* t = g.view->tableView();
    const int code = g.view->columnByFieldName(QStringLiteral("CODE"));
    t->setCurrentIndex(g.view->model()->index(0, code));
    QTest::keyClick(t, Qt::Key_F2);
    ASSERT_TRUE(g.view->isEditing());
    QTest::keyClicks(t->indexWidget(t->currentIndex()), "ZZ");
    g.view->selectRow(1);
    g.view->selectRow(3);

    g.view->setInputHeld(true);
    EXPECT_FALSE(g.view->isEditing());
    EXPECT_EQ(text(*g.ds, 1, "CODE"), "ZZ");
    EXPECT_EQ(g.view->selectedRows(), (QList<int>{0, 1, 3}));

    const QRect check = t->visualRect(g.view->model()->index(2, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, check.center());
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(g.view->model()->index(2, code)).center());
    QTest::mouseClick(t->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      t->horizontalHeader()->rect().center());
    for (auto key : {Qt::Key_Down, Qt::Key_End, Qt::Key_Space, Qt::Key_F2, Qt::Key_D})
        QTest::keyClick(t, key);
    QTest::keyClick(t, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(g.view->deleteSelection());
    EXPECT_EQ(g.ds->recNo(), 1);
    EXPECT_EQ(g.view->focusedRowIndex(), 0);
    EXPECT_FALSE(g.view->isEditing());
    EXPECT_EQ(text(*g.ds, 3, "CHECKED"), "F");
    EXPECT_EQ(g.ds->recordCount(), 200);
    EXPECT_TRUE(scope.dialogs->shown.isEmpty());

    QTest::keyClick(t, Qt::Key_PageDown);
    EXPECT_GT(t->verticalScrollBar()->value(), 0);
    EXPECT_EQ(g.ds->recNo(), 1);

    // Held across a reset of the model (the dataset's controls off and on again).
    g.ds->disableControls();
    g.ds->enableControls();
    g.view->setInputHeld(false);
    EXPECT_EQ(g.view->selectedRows(), (QList<int>{0, 1, 3}));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(g.view->model()->index(4, 1)).center());
    EXPECT_EQ(g.ds->recNo(), 5);
}

// A value the field refuses, typed into a cell, is shown once through the error report (the view's
// owner shows what the model reports); the record keeps its value and leaves edit mode.
TEST(GridView, RefusedCellValueIsReported)
{
    ScriptedDialogsScope scope;
    HeaderGrid g(2);
    const int amount = g.view->addColumn(GridColumn::bound("gvMainDocAmt", "DOCAMT", 80));
    QTableView* t = g.view->tableView();
    t->setCurrentIndex(g.view->model()->index(1, amount));
    QTest::keyClick(t, Qt::Key_F2);
    ASSERT_TRUE(g.view->isEditing());
    QWidget* editor = t->indexWidget(t->currentIndex());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "abc");
    QTest::keyClick(editor, Qt::Key_Return);   // the editor commits right after the key
    QCoreApplication::processEvents();
    ASSERT_EQ(scope.errors.size(), 1) << scope.errors.join('|').toStdString();
    EXPECT_TRUE(scope.errors[0].contains("abc")) << scope.errors[0].toStdString();
    EXPECT_EQ(g.ds->state(), ClientDataSet::State::Browse);
    EXPECT_EQ(text(*g.ds, 2, "DOCAMT"), "1");
}

TEST(GridView, UpdateLockNests)
{
    HeaderGrid g;
    g.view->beginUpdate();
    g.view->beginUpdate();
    EXPECT_FALSE(g.view->tableView()->updatesEnabled());
    g.view->endUpdate();
    EXPECT_TRUE(g.view->isLocked());
    g.view->endUpdate();
    EXPECT_FALSE(g.view->isLocked());
    EXPECT_TRUE(g.view->tableView()->updatesEnabled());
}

// The custom-draw hook of a footer cell: the customer view's "Company Name" footer shows the typed
// filter text.
TEST(GridView, CustomDrawFooterCell)
{
    auto customers = makeCustomers({"C001", "C002", "D1"});
    QWidget repository;
    GridView view(&repository, "gvARCustomer");
    GridColumn code;
    code.fieldName = "CODE";
    code.footer = {kd::FooterSummary::Kind::Count, QString()};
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
        const QString t = cell.view->incrementalFilterText();
        p.drawText(cell.textRect, 0, t);
        drawn << t;
        return true;
    });
    view.resize(400, 200);
    repository.resize(400, 200);
    repository.show();
    view.footer()->grab();
    view.setIncrementalFilter("CODE", "c");
    view.footer()->grab();
    ASSERT_GE(drawn.size(), 2);
    EXPECT_EQ(drawn.first(), "");
    EXPECT_EQ(drawn.last(), "c");
    EXPECT_EQ(view.footerText(0), "2");
}
