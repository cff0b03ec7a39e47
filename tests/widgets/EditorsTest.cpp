#include "Fixtures.h"

#include "core/Errors.h"
#include "core/Regional.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kdtest;
using kd::GridColumn;
using kd::GridView;

namespace {

// A one-column grid over the line records, with an editor on its column.
// A shown grid of one column of a dataset, edited through the given editor.
struct OneColumnGrid {
    QWidget window;
    GridView* view = nullptr;

    OneColumnGrid(ClientDataSet* ds, const char* field, QAbstractItemDelegate* editor)
    {
        view = new GridView(&window, "gvDetail");
        GridColumn c;
        c.name = "col";
        c.fieldName = QString::fromLatin1(field);
        view->addColumn(c);
        view->setColumnEditor(0, editor);
        view->setDataSet(ds);
        window.resize(400, 200);
        view->resize(400, 200);
        window.show();
    }

    template <class T> T* open(int row = 0)
    {
        QTableView* t = view->tableView();
        t->setCurrentIndex(view->model()->index(row, 0));
        t->edit(view->model()->index(row, 0));
        return t->findChild<T*>();
    }
    void close(QWidget* editor)
    {
        QMetaObject::invokeMethod(view->tableView(), "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(view->tableView(), "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Two lines of a document; they outlive the grid that shows them.
struct TwoLines {
    std::unique_ptr<ClientDataSet> ds = makeLines();
    TwoLines()
    {
        addLine(*ds, "D1", "1", "2", "2.00", "0");
        addLine(*ds, "D1", "1", "2", "2.00", "0");
        ds->first();
    }
};

struct LineGrid : TwoLines, OneColumnGrid {
    LineGrid(const char* field, QAbstractItemDelegate* editor) : OneColumnGrid(ds.get(), field, editor) {}
};

} // namespace

// The unit list: typing completes from the list, only a list value is written; an empty list
// accepts nothing, and a value written elsewhere still shows and stays.
TEST(FixedListCombo, OnlyListValues)
{
    struct Case {
        QStringList items;
        QString typed;
        QString stored;
    };
    const QList<Case> cases = {
        {{"CTN", "PCS"}, "pcs", "PCS"},    // the list's own spelling
        {{"CTN", "PCS"}, "BOX", "KEEP"},   // not in the list: typing refused, the cell keeps its value
        {{}, "CTN", "KEEP"},               // empty list: nothing can be typed or chosen
        {{"CTN", ""}, "", "KEEP"},         // an empty item is no value to write over a unit
    };
    for (const Case& c : cases) {
        kd::FixedListOptions opt;
        opt.items = c.items;
        LineGrid g("UOM", new kd::FixedListDelegate(opt));
        g.ds->edit();
        g.ds->fieldByName("UOM")->setAsString("KEEP");
        g.ds->post();
        auto* combo = g.open<kd::FixedListComboBox>();
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentText(), "KEEP");
        combo->lineEdit()->clear();
        QTest::keyClicks(combo->lineEdit(), c.typed);
        g.close(combo);
        EXPECT_EQ(text(*g.ds, 1, "UOM"), c.stored) << c.typed.toStdString() << " in " << c.items.join(',').toStdString();
    }
}

// Choosing from the list writes the record at once (immediate post), without leaving the cell.
TEST(FixedListCombo, ChoicePostsAtOnce)
{
    kd::FixedListOptions opt;
    opt.items = {"CTN", "PCS"};
    LineGrid g("UOM", new kd::FixedListDelegate(opt));
    auto* combo = g.open<kd::FixedListComboBox>(1);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "CTN");
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    EXPECT_EQ(text(*g.ds, 2, "UOM"), "PCS");
    EXPECT_TRUE(g.view->isEditing());
}

// The lookup combo: typing filters its view's list, the view exposes the typed text, and choosing
// a row writes its code into the record at once.
TEST(LookupCombo, FiltersExposesTextAndPostsAtOnce)
{
    auto customers = makeCustomers({"A01", "C001", "C002", "C100", "D1"});
    QWidget repository;   // the owner of the lookup views, never shown
    auto* lookupView = new GridView(&repository, "gvARCustomer");
    GridColumn code;
    code.name = "gvARCustomerCode";
    code.fieldName = "CODE";
    code.footer = {kd::FooterSummary::Kind::Count, {}};
    lookupView->addColumn(code);
    GridColumn name;
    name.name = "gvARCustomerCompanyName";
    name.fieldName = "CompanyName";
    lookupView->addColumn(name);
    lookupView->setDataSet(customers.get());
    lookupView->setShowFooter(true);

    auto headers = makeHeaders();
    addHeader(*headers, "D1", "1.00");
    addHeader(*headers, "D2", "1.00");
    kd::LookupOptions opt;
    opt.view = lookupView;
    OneColumnGrid grid(headers.get(), "CODE", new kd::LookupDelegate(opt));
    auto* combo = grid.open<kd::LookupComboBox>(1);
    ASSERT_NE(combo, nullptr);
    QTest::keyClicks(combo->lineEdit(), "c0");
    EXPECT_TRUE(combo->isDroppedDown());
    EXPECT_EQ(lookupView->incrementalFilterText(), "c0");
    EXPECT_EQ(combo->filterText(), "c0");
    EXPECT_EQ(lookupView->rowCount(), 2);
    EXPECT_EQ(lookupView->footerText(0), "2");
    EXPECT_EQ(lookupView->parentWidget(), combo->popup());

    QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(lookupView->focusedRowIndex(), 1);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // In the record at once, while the cell is still being edited.
    EXPECT_EQ(text(*headers, 2, "CODE"), "C002");
    EXPECT_TRUE(grid.view->isEditing());
    EXPECT_FALSE(combo->isDroppedDown());
    EXPECT_EQ(lookupView->incrementalFilterText(), "");
    EXPECT_EQ(lookupView->rowCount(), 5);
    EXPECT_EQ(lookupView->parentWidget(), &repository);   // the view goes back to its owner

    // Typed text that is no code of the list is not a value.
    combo->lineEdit()->setText("ZZZ");
    QMetaObject::invokeMethod(grid.view->tableView(), "commitData", Q_ARG(QWidget*, combo));
    EXPECT_EQ(text(*headers, 2, "CODE"), "C002");
}

// The stand-alone lookup edit (project, location) reports a chosen value.
TEST(LookupCombo, StandAloneEdit)
{
    auto projects = makeCustomers({"P1", "P2"});
    QWidget repository;
    auto* view = new GridView(&repository, "gvProject");
    GridColumn code;
    code.fieldName = "Code";
    view->addColumn(code);
    view->setDataSet(projects.get());
    QWidget window;
    kd::LookupComboBox ed(&window);
    ed.setObjectName("edProject");
    ed.setView(view);
    ed.setValue("P1");
    window.show();
    QStringList changes;
    QObject::connect(&ed, &kd::LookupComboBox::editValueChanged, [&](const QString& v) { changes << v; });
    ed.dropDown();
    ed.chooseRow(1);
    ed.lineEdit()->setText("p1");
    emit ed.lineEdit()->editingFinished();
    ed.lineEdit()->setText("");
    emit ed.lineEdit()->editingFinished();
    EXPECT_EQ(changes, QStringList({"P2", "P1", ""}));
}

// Emptying a lookup cell's text stores the empty value when the edit is left with Enter; Escape
// takes the emptied text back and keeps the code.
TEST(LookupCombo, AnEmptiedCellStoresTheEmptyValue)
{
    auto customers = makeCustomers({"A01", "C001"});
    QWidget repository;
    auto* lookupView = new GridView(&repository, "gvARCustomer");
    GridColumn code;
    code.fieldName = "CODE";
    lookupView->addColumn(code);
    lookupView->setDataSet(customers.get());
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Enter");
        auto headers = makeHeaders();
        addHeader(*headers, "D1", "1.00");
        headers->edit();
        headers->fieldByName(QStringLiteral("CODE"))->setAsString(QStringLiteral("C001"));
        headers->post();
        kd::LookupOptions opt;
        opt.view = lookupView;
        OneColumnGrid grid(headers.get(), "CODE", new kd::LookupDelegate(opt));
        auto* combo = grid.open<kd::LookupComboBox>(0);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->lineEdit()->text(), "C001");
        QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
        EXPECT_FALSE(combo->isDroppedDown());
        QTest::keyClick(combo->lineEdit(), escape ? Qt::Key_Escape : Qt::Key_Return);
        EXPECT_EQ(text(*headers, 1, "CODE"), escape ? "C001" : "");
    }
}

// The memo drop-down: the text in the cell, the whole text in the drop-down, written when it closes
// with Ok when posting at once; Cancel drops the change.
TEST(MemoEditor, DropDownPostsAtOnce)
{
    kd::MemoOptions opt;
    opt.postImmediately = true;
    opt.wordWrap = false;
    LineGrid g("STATUS", new kd::MemoDelegate(opt));
    g.ds->edit();
    g.ds->fieldByName("STATUS")->setAsString("Item not found\r\nUOM not found\r\n");
    g.ds->post();
    auto* memo = g.open<kd::MemoEdit>();
    ASSERT_NE(memo, nullptr);
    memo->dropDown();
    EXPECT_EQ(memo->memo()->toPlainText(), "Item not found\nUOM not found\n");
    EXPECT_EQ(memo->memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    memo->memo()->setPlainText("Ok\n");
    memo->popup()->findChild<QPushButton*>("memoCancel")->click();
    EXPECT_EQ(text(*g.ds, 1, "STATUS"), "Item not found\r\nUOM not found\r\n");
    memo->dropDown();
    memo->memo()->setPlainText("Ok\n");
    memo->popup()->findChild<QPushButton*>("memoOk")->click();
    EXPECT_EQ(text(*g.ds, 1, "STATUS"), "Ok\r\n");
}

// A status of several findings shows on one line, centred like the other cells, the findings
// separated by ", "; the value, the hint's text and the drop-down keep the line breaks.
TEST(MemoEditor, SeveralLinesShowOnOneLine)
{
    kd::MemoOptions opt;
    auto* delegate = new kd::MemoDelegate(opt);
    LineGrid g("STATUS", delegate);
    const QString findings = "No Item Code Found\r\nInvalid UOM\r\n";
    g.ds->edit();
    g.ds->fieldByName("STATUS")->setAsString(findings);
    g.ds->post();
    g.ds->next();
    g.ds->edit();
    g.ds->fieldByName("STATUS")->setAsString("Ok\r\n");
    g.ds->post();

    struct Case {
        int row;
        QString shown;
    };
    for (const Case& c : {Case{0, "No Item Code Found, Invalid UOM"}, Case{1, "Ok"}}) {
        const QModelIndex index = g.view->model()->index(c.row, 0);
        QStyleOptionViewItem option;
        option.initFrom(g.view->tableView());
        delegate->initStyleOption(&option, index);
        EXPECT_EQ(option.text, c.shown);
        EXPECT_EQ(option.displayAlignment & Qt::AlignVertical_Mask, Qt::AlignVCenter);
    }
    EXPECT_EQ(g.view->model()->index(0, 0).data(Qt::DisplayRole).toString(), findings);   // the hint's text

    auto* memo = g.open<kd::MemoEdit>(0);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->findChild<QLineEdit*>("memoText")->text(), "No Item Code Found, Invalid UOM");
    memo->dropDown();
    EXPECT_EQ(memo->memo()->toPlainText(), "No Item Code Found\nInvalid UOM\n");
    memo->popup()->findChild<QPushButton*>("memoOk")->click();
    EXPECT_EQ(text(*g.ds, 1, "STATUS"), findings);
}

// Spin editor writes the decimal text; date editor "dd/MM/yyyy" with Today and Clear; the blob
// editor's button runs its handler.
TEST(Editors, SpinDateAndBlob)
{
    {
        LineGrid g("DISC", new kd::SpinDelegate);
        auto* spin = g.open<QSpinBox>();
        ASSERT_NE(spin, nullptr);
        spin->setValue(-42);
        g.close(spin);
        EXPECT_EQ(text(*g.ds, 1, "DISC"), "-42");
    }
    {
        LineGrid g("DISC", new kd::DateDelegate);
        auto* date = g.open<kd::DateEdit>();
        ASSERT_NE(date, nullptr);
        QTest::keyClicks(date->lineEdit(), "07/03/2024");
        g.close(date);
        EXPECT_EQ(text(*g.ds, 1, "DISC"), "07/03/2024");
        date = g.open<kd::DateEdit>();
        EXPECT_EQ(date->date(), QDate(2024, 3, 7));
        date->dropDown();
        date->popup()->findChild<QPushButton*>("dateToday")->click();
        EXPECT_EQ(date->text(), QDate::currentDate().toString("dd/MM/yyyy"));
        date->popup()->findChild<QPushButton*>("dateClear")->click();
        EXPECT_EQ(date->text(), "");
        g.close(date);
        EXPECT_EQ(text(*g.ds, 1, "DISC"), "");
    }
    {
        int runs = 0;
        QModelIndex seen;
        LineGrid g("REMARK1", new kd::BlobDelegate([&](const QModelIndex& i) { ++runs; seen = i; }));
        EXPECT_EQ(g.view->model()->index(0, 0).data().toString(), "");
        auto* blob = g.open<kd::BlobEdit>(1);
        ASSERT_NE(blob, nullptr);
        blob->button()->click();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seen.row(), 1);
        EXPECT_EQ(kd::BlobDelegate::placeholder(QVariant()), "(blob)");
        EXPECT_EQ(kd::BlobDelegate::placeholder(QByteArray("x")), "(BLOB)");
    }
}

// The date editor asks the cell's index what its field is, so it writes a date field a date and a
// text field the "dd/MM/yyyy" text also behind a proxy model; an empty date field too, whose value
// says nothing of its type, and under a short date format other than the editor's.
TEST(Editors, DateEditorBehindAProxy)
{
    const kd::Regional saved = kd::Regional::current();
    kd::Regional iso = saved;
    iso.shortDateFormat = QStringLiteral("yyyy-MM-dd");
    kd::Regional::setCurrent(iso);
    const auto restore = qScopeGuard([&] { kd::Regional::setCurrent(saved); });

    struct Case {
        const char* field;
        bool emptyBefore;
        QVariant stored;   // the field's value afterwards
    };
    const QList<Case> cases = {
        {"DOCDATE", true, QDate(2024, 3, 7)},
        {"DOCDATE", false, QDate(2024, 3, 7)},
        {"DOCNO", false, QStringLiteral("07/03/2024")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.emptyBefore ? " empty" : ""));
        auto ds = makeHeaders();
        addHeader(*ds, "D1", "1.00");
        if (c.emptyBefore) {
            ds->edit();
            ds->fieldByName(QString::fromLatin1(c.field))->clear();
            ds->post();
        }
        kd::DataSetModel model(ds.get());
        QStringList refused;
        QObject::connect(&model, &kd::DataSetModel::writeFailed, [&](const QString& t) { refused << t; });
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        int column = -1;
        for (int i = 0; i < model.columnCount(); ++i)
            if (model.columns()[i].fieldName == QLatin1String(c.field))
                column = i;
        ASSERT_GE(column, 0);
        QTableView view;
        view.setModel(&proxy);
        kd::DateDelegate delegate;
        view.setItemDelegateForColumn(column, &delegate);
        view.resize(600, 200);
        view.show();
        const QModelIndex cell = proxy.index(0, column);
        view.setCurrentIndex(cell);
        view.edit(cell);
        auto* date = view.findChild<kd::DateEdit*>();
        ASSERT_NE(date, nullptr);
        date->lineEdit()->clear();
        QTest::keyClicks(date->lineEdit(), "07/03/2024");
        QMetaObject::invokeMethod(&view, "commitData", Q_ARG(QWidget*, date));
        EXPECT_TRUE(refused.isEmpty()) << refused.join('|').toStdString();
        EXPECT_EQ(ds->state(), ClientDataSet::State::Browse);
        const kd::Variant v = ds->fieldByName(QString::fromLatin1(c.field))->value();
        ASSERT_FALSE(v.isNull());
        if (c.stored.typeId() == QMetaType::QDate)
            EXPECT_EQ(v.toDateTime().date(), c.stored.toDate());
        else
            EXPECT_EQ(v.toString(), c.stored.toString());
        view.setItemDelegateForColumn(column, nullptr);
    }
}

// An exception in an editor's handler reaches the error report, not the event loop.
TEST(Editors, HandlerErrorsAreReported)
{
    ScriptedDialogsScope scope;
    LineGrid g("REMARK1", new kd::BlobDelegate([](const QModelIndex&) { throw kd::FileError("Cannot open file \"x\"."); }));
    auto* blob = g.open<kd::BlobEdit>();
    ASSERT_NE(blob, nullptr);
    blob->button()->click();
    EXPECT_EQ(scope.errors, QStringList({"Cannot open file \"x\"."}));
}
