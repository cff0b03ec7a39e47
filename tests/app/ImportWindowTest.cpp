// The import window: creation from the frame's fields, closing, the remembered project and location,
// the popup mark and clear commands, and the maximize rule.

#include "TestCompany.h"

#include "app/WindowList.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "app/fmSLIV.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"
#include "widgets/Metrics.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>

using namespace kd;

// The options give the UOM list and a remembered project of "----" before start(), so every window
// opened afterwards starts from them.
class ImportWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        writeOptions(programOptionsPath(), {{QStringLiteral("UOMList"), QStringLiteral("CTN\r\nPCS")},
                                            {QStringLiteral("LastProject"), QStringLiteral("----")}});
        start();
        ASSERT_TRUE(fmMain);
    }

    // Each call opens a new window; the newest is last among the frame's children.
    TfmSLIV* open(bool invoice)
    {
        invoice ? fmMain->dxbbSL_IVClick() : fmMain->dxbb_SLCNClick();
        return qobject_cast<TfmSLIV*>(fmMain->childWindows().last()->widget());
    }
    // Closing, deleting and re-layout can each post further events, so several rounds of deferred
    // deletes and event processing are run until things settle.
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    static void addHeaders(TfmSLIV* w, const QStringList& numbers)
    {
        for (const QString& n : numbers) {
            w->cdsMain->append();
            w->cdsMain->fieldByName(QStringLiteral("DOCNO"))->setAsString(n);
            w->cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("T"));
            w->cdsMain->post();
        }
    }
    static QStringList checks(TfmSLIV* w)
    {
        QStringList out;
        // The field's index is looked up once, and then each row's Checked value is read by
        // position; an empty value reads as an empty string.
        const int f = w->cdsMain->fieldByName(QStringLiteral("Checked"))->index();
        for (int row = 0; row < w->cdsMain->recordCount(); ++row)
            out << w->cdsMain->valueAt(row, f).toStringOrEmpty();
        return out;
    }
};

TEST_F(ImportWindowTest, CreationCopiesTheFrameFieldsOnce)
{
    TfmSLIV* inv = open(true);
    TfmSLIV* cn = open(false);
    ASSERT_TRUE(inv && cn);
    // Creating the windows must show no message; on failure any shown texts are printed joined by
    // "|".
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();

    EXPECT_EQ(inv->windowTitle(), QStringLiteral("Invoice..."));
    // Each window keeps the kind it was created with, even though the frame's type fields changed
    // when the credit-note window opened.
    EXPECT_EQ(inv->kind().bizType, QStringLiteral("SL_IV"));   // kept after the credit-note window came
    EXPECT_EQ(inv->kind().ledgerTable, QStringLiteral("AR_IV"));
    EXPECT_EQ(cn->windowTitle(), QStringLiteral("Credit Note..."));
    EXPECT_EQ(cn->kind().bizType, QStringLiteral("SL_CN"));
    EXPECT_EQ(cn->kind().ledgerTable, QStringLiteral("AR_CN"));
    EXPECT_EQ(fmMain->lBizType, QStringLiteral("SL_CN"));   // the frame holds the latest kind
    EXPECT_EQ(inv->sOptionPath, fmMain->sOptionPath);
    EXPECT_TRUE(inv->ComServer.isObject());
    // Each window gets its own server object, not one shared with the other window.
    EXPECT_NE(inv->ComServer.toObject(), cn->ComServer.toObject());

    WindowList* list = fmMain->dxBarListWindows;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->text(0), QStringLiteral("Invoice..."));
    EXPECT_EQ(list->object(0), inv);
    EXPECT_EQ(list->object(1), cn);

    for (TfmSLIV* w : {inv, cn}) {
        EXPECT_TRUE(w->cdsMain->active());
        EXPECT_TRUE(w->cdsDetail->active());
        EXPECT_EQ(w->cdsMain->recordCount(), 0);
        EXPECT_TRUE(part<QPushButton>(w, "btnGetFile")->isEnabled());
        EXPECT_FALSE(part<QPushButton>(w, "btnVerify")->isEnabled());
        EXPECT_FALSE(part<QPushButton>(w, "btnPost")->isEnabled());
        EXPECT_EQ(w->subWindow()->minimumSize(), scaledSize(QSize(800, 480)));
        EXPECT_FALSE(w->subWindow()->isMaximized());
        // The project starts from the LastProject option written in SetUp, and the location is
        // empty because no location was stored.
        EXPECT_EQ(part<kd::LookupComboBox>(w, "edProject")->value(), QStringLiteral("----"));
        EXPECT_EQ(part<kd::LookupComboBox>(w, "edLocation")->value(), QString());
        kd::GridView* lines = part<kd::GridView>(w, "gvDetail");
        kd::GridView* headers = part<kd::GridView>(w, "gvMain");
        auto* units =
            dynamic_cast<FixedListDelegate*>(lines->columnEditor(lines->columnByFieldName(QStringLiteral("UOM"))));
        ASSERT_TRUE(units);
        // The UOM editor's items come from the CRLF-separated UOM list in the options.
        EXPECT_EQ(units->options().items, (QStringList{QStringLiteral("CTN"), QStringLiteral("PCS")}));
        EXPECT_TRUE(
            dynamic_cast<LookupDelegate*>(headers->columnEditor(headers->columnByFieldName(QStringLiteral("CODE")))));
    }
    kd::GridView* invHeaders = part<kd::GridView>(inv, "gvMain");
    EXPECT_EQ(invHeaders->column(invHeaders->columnIndex(QStringLiteral("gvMainHADDS"))).caption,
              QStringLiteral("Has Deemed supplies"));
    EXPECT_EQ(part<QPushButton>(inv, "btnVerify")->text(), QStringLiteral("&Verify    "));
    EXPECT_EQ(part<QPushButton>(inv, "btnPost")->text(), QStringLiteral(" &Post To A/c"));
}

// A new window opens at its designed client size grown with the font, at least its minimum size,
// and inside the frame's MDI area: as wide as the area when the area is narrower.
TEST_F(ImportWindowTest, ANewWindowOpensAtItsDesignedSizeInsideTheArea)
{
    // The designed client size is 1003×378, scaled with the font. Three frame widths are tried:
    // wider than the design, narrower than the design, and narrower than the minimum.
    const QSize designed = designScale().size(1003, 378);
    const QSize least = scaledSize(QSize(800, 480));
    fmMain->show();
    for (const int frameWidth : {designed.width() + 300, designed.width() - 100, least.width() - 100}) {
        SCOPED_TRACE(frameWidth);
        fmMain->resize(frameWidth, 1000);
        // Settling after the resize lets the area's viewport be measured after layout.
        settle();
        const QSize area = fmMain->mdiArea()->viewport()->size();
        TfmSLIV* w = open(true);
        settle();
        QMdiSubWindow* sub = w->subWindow();
        const QMargins frame = sub->contentsMargins();
        // The client width allowed is the viewport width minus the sub-window's side margins. For
        // example, a 1200 px viewport with 4 px margins at scale 1 gives min(1003, 1192) = 1003.
        const int areaClientWidth = area.width() - frame.left() - frame.right();
        if (area.width() >= least.width()) {
            EXPECT_EQ(w->width(), std::min(designed.width(), areaClientWidth));
        } else {
            EXPECT_EQ(sub->width(), least.width());
        }
        // The height is the design height plus the top and bottom margins, but never less than the
        // minimum height.
        EXPECT_EQ(sub->height(), std::max(least.height(), designed.height() + frame.top() + frame.bottom()));
        if (sub->width() <= area.width()) {
            EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(sub->geometry()));
        }
        sub->close();
        settle();
    }
}

// A frame too small for the import window: the window opens with its bottom edge and its buttons in
// view as far as the area's width allows, and the area's scroll bars reach every edge of it, so the
// Post button can be brought into view and clicked.
TEST_F(ImportWindowTest, AWindowLargerThanTheAreaCanBeReachedEverywhere)
{
    fmMain->show();
    const int least = scaledSize(QSize(800, 480)).width();
    // A 500 px high frame makes the window taller than the viewport at both widths; only the width
    // decides whether the Post button starts in view.
    for (const int frameWidth : {900, least + 200}) {
        SCOPED_TRACE(frameWidth);
        fmMain->resize(frameWidth, 500);
        settle();
        // Earlier messages are cleared, so only the message from the click below is compared.
        dialogs->shown.clear();
        TfmSLIV* w = open(true);
        settle();
        QMdiArea* area = fmMain->mdiArea();
        QMdiSubWindow* sub = w->subWindow();
        ASSERT_GT(sub->height(), area->viewport()->height());
        const auto inView = [&](QWidget* widget) {
            const QRect r(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
            return area->viewport()->rect().contains(r);
        };
        auto* post = part<QPushButton>(w, "btnPost");
        EXPECT_TRUE(inView(part<QPushButton>(w, "btnGetFile")));
        // The Post button starts in view only when the window's minimum width fits in the
        // viewport.
        EXPECT_EQ(inView(post), sub->minimumWidth() <= area->viewport()->width());
        QScrollBar* down = area->verticalScrollBar();
        QScrollBar* across = area->horizontalScrollBar();
        ASSERT_TRUE(down->isVisible());

        // Scrolled to the top left, the window's top left corner is in view; to the bottom right,
        // its bottom right corner and the Post button.
        down->setValue(down->minimum());
        across->setValue(across->minimum());
        settle();
        EXPECT_GE(sub->y(), 0);
        EXPECT_GE(sub->x(), 0);
        down->setValue(down->maximum());
        across->setValue(across->maximum());
        settle();
        EXPECT_LE(sub->geometry().bottom(), area->viewport()->rect().bottom());
        EXPECT_LE(sub->geometry().right(), area->viewport()->rect().right());
        ASSERT_TRUE(inView(post));
        // Post is disabled on a new window, so it is enabled by hand to make the click reach its
        // handler. With no records, the click yields just "Done".
        post->setEnabled(true);
        QTest::mouseClick(post, Qt::LeftButton);
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Done")});
        sub->close();
        settle();
    }
}

// Get File asks with the firm's filters, completing a typed name with "lst" for the header file and
// "csv" for the detail file.
TEST_F(ImportWindowTest, GetFileAsksWithTheDefaultExtensions)
{
    TfmSLIV* w = open(true);
    // There is one scripted answer per question. The empty second answer stands for a detail file
    // that was not chosen, and both questions are still expected to be asked.
    dialogs->files = {tmp.filePath(QStringLiteral("DVI0101.lst")), QString()};
    w->btnGetFileClick();
    EXPECT_EQ(dialogs->fileTitles,
              (QStringList{QStringLiteral("Select the Header file..."), QStringLiteral("Select the Detail file...")}));
    EXPECT_EQ(dialogs->fileExtensions, (QStringList{QStringLiteral("lst"), QStringLiteral("csv")}));
    // The same filter text is expected for both questions; only the default extension differs
    // between them.
    const QString firstLst = QStringLiteral(
        "Dovan Vesk Soft-Drink Files (*.lst, *.txt)|*.lst;*.txt|Dovan Vesk Online Files (*.csv)|*.csv|All Files (*.*)|*.*");
    EXPECT_EQ(dialogs->fileFilters, (QStringList{firstLst, firstLst}));
}

// "Done" stands over the progress window, which stays until the message is closed.
TEST_F(ImportWindowTest, DoneStandsOverTheProgressWindow)
{
    TfmSLIV* w = open(true);
    bool progressShown = false;
    QWidget* over = nullptr;
    // The hook runs while "Done" is shown. It records whether the progress window is visible then
    // and which widget the message is shown over.
    dialogs->onMessage = [&](const ScriptedDialogs::Shown& shown) {
        progressShown = fmProgressBar->isVisible();
        over = shown.parent;
    };
    w->btnPostClick();   // an empty batch: nothing posted, "Done" all the same
    // The hook captures locals by reference, so it is cleared before they go out of scope.
    dialogs->onMessage = nullptr;
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("Done")});
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(over, fmProgressBar);
    EXPECT_FALSE(fmProgressBar->isVisible());
}

TEST_F(ImportWindowTest, AnUnreadableOptionsFileStopsTheDecorationOnly)
{
    // A folder cannot be read as an options file, even with full permissions. Exactly one message
    // is expected, and the window must still be created, listed and active.
    fmMain->sOptionPath = tmp.path();   // a folder, for root too
    TfmSLIV* w = open(true);
    ASSERT_TRUE(w);
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Invoice..."));
    EXPECT_EQ(fmMain->dxBarListWindows->count(), 1);
    EXPECT_TRUE(w->cdsMain->active());
    kd::GridView* lines = part<kd::GridView>(w, "gvDetail");
    EXPECT_TRUE(dynamic_cast<LookupDelegate*>(lines->columnEditor(lines->columnByFieldName(QStringLiteral("ItemCode")))));
    // With the options unreadable, the ItemCode lookup is still set, but the UOM column gets no
    // editor.
    EXPECT_FALSE(lines->columnEditor(lines->columnByFieldName(QStringLiteral("UOM"))));
}

TEST_F(ImportWindowTest, ClosingFreesTheWindowAndRemovesOnlyItsEntry)
{
    // A QPointer turns null when its window is deleted, so deletion can be checked without
    // touching freed memory.
    QPointer<TfmSLIV> first = open(true);
    QPointer<TfmSLIV> second = open(true);
    ASSERT_EQ(fmMain->dxBarListWindows->count(), 2);
    first->subWindow()->close();
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(fmMain->dxBarListWindows->count(), 1);
    // The entry left is the second window's, so the close removed only the closed window's own
    // entry.
    EXPECT_EQ(fmMain->dxBarListWindows->object(0), second.data());
    EXPECT_EQ(fmMain->childWindows().size(), 1);

    // Closing the window itself takes its frame along.
    second->close();
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(fmMain->childWindows().isEmpty());
    EXPECT_EQ(fmMain->dxBarListWindows->count(), 0);
}

TEST_F(ImportWindowTest, AClosingAskedForDuringARunWaitsForItsEnd)
{
    QPointer<TfmSLIV> w = open(true);
    {
        // The lock lives until the closing brace. While it is held, a requested close leaves the
        // window alive and still listed.
        TfmSLIV::RunLock run(*w);
        w->subWindow()->close();
        settle();
        ASSERT_FALSE(w.isNull());
        EXPECT_EQ(fmMain->childWindows().size(), 1);
    }
    // Releasing the lock lets the deferred close go ahead, and settling delivers the deletion.
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(fmMain->dxBarListWindows->count(), 0);
}

TEST_F(ImportWindowTest, ProjectAndLocationAreRememberedForTheNextWindow)
{
    TfmSLIV* w = open(true);
    part<kd::LookupComboBox>(w, "edProject")->setValue(QStringLiteral("P-NEW"), true);
    part<kd::LookupComboBox>(w, "edLocation")->setValue(QStringLiteral("WH"), true);
    // A chosen value is written to the options at once, not only when the window closes.
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastProject")).toString(), QStringLiteral("P-NEW"));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastLocation")).toString(), QStringLiteral("WH"));
    TfmSLIV* next = open(false);
    EXPECT_EQ(part<kd::LookupComboBox>(next, "edProject")->value(), QStringLiteral("P-NEW"));
    EXPECT_EQ(part<kd::LookupComboBox>(next, "edLocation")->value(), QStringLiteral("WH"));
    // The earlier window keeps the value it had; only new windows read the stored one.
    EXPECT_EQ(part<kd::LookupComboBox>(w, "edProject")->value(), QStringLiteral("P-NEW"));

    part<kd::LookupComboBox>(next, "edProject")->setValue(QString(), true);
    // An emptied project is stored empty, and the next window starts empty instead of falling back
    // to an older value.
    EXPECT_EQ(part<kd::LookupComboBox>(open(true), "edProject")->value(), QString());
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastProject")).toString(), QString());
}

// A chosen project emptied in its edit by the keyboard is stored empty when the edit is left by
// Enter, Tab or a click elsewhere, and the next window starts empty; Escape takes the text back.
TEST_F(ImportWindowTest, AnEmptiedProjectIsStoredEmpty)
{
    fmMain->show();
    // std::function gives the three lambdas, each of its own closure type, one common element type
    // for the array.
    const std::function<void(TfmSLIV*, QLineEdit*)> leaves[] = {
        [](TfmSLIV*, QLineEdit* e) { QTest::keyClick(e, Qt::Key_Return); },
        [](TfmSLIV*, QLineEdit* e) { QTest::keyClick(e, Qt::Key_Tab); },
        [](TfmSLIV* w, QLineEdit*) {
            QLineEdit* other = part<kd::LookupComboBox>(w, "edLocation")->lineEdit();
            QTest::mouseClick(other, Qt::LeftButton);
        },
    };
    int way = 0;
    for (const auto& leave : leaves) {
        // The trace shows which way of leaving the edit failed: 0 for Enter, 1 for Tab, 2 for a
        // click.
        SCOPED_TRACE(way++);
        // The previous pass stored an empty project, so "----" is written again before each new
        // window opens.
        WriteOption(fmMain->sOptionPath, QStringLiteral("LastProject"), QStringLiteral("----"), QStringLiteral("Memo"));
        TfmSLIV* w = open(true);
        settle();
        auto* project = part<kd::LookupComboBox>(w, "edProject");
        ASSERT_EQ(project->value(), QStringLiteral("----"));
        QLineEdit* e = project->lineEdit();
        e->setFocus();
        settle();
        ASSERT_TRUE(e->hasFocus());
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Delete);
        // Emptying the text by keyboard must not open the drop-down list.
        EXPECT_FALSE(project->isDroppedDown());
        leave(w, e);
        settle();
        EXPECT_EQ(project->value(), QString());
        EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastProject")).toString(), QString());
        TfmSLIV* next = open(true);
        EXPECT_EQ(part<kd::LookupComboBox>(next, "edProject")->value(), QString());
        next->subWindow()->close();
        // Both windows are closed so each pass starts with no windows open.
        w->subWindow()->close();
        settle();
    }

    WriteOption(fmMain->sOptionPath, QStringLiteral("LastProject"), QStringLiteral("----"), QStringLiteral("Memo"));
    TfmSLIV* w = open(true);
    auto* project = part<kd::LookupComboBox>(w, "edProject");
    QTest::keyClick(project->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(project->lineEdit(), Qt::Key_Delete);
    // Escape brings back "----", and the Return that follows stores that restored text, not an
    // empty one.
    QTest::keyClick(project->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(project->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(project->lineEdit()->text(), QStringLiteral("----"));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastProject")).toString(), QStringLiteral("----"));
}

TEST_F(ImportWindowTest, PopupCommandsMarkAndClearTheHeaders)
{
    TfmSLIV* w = open(true);
    // Both commands run on an empty grid without any message.
    part<QAction>(w, "ClearAll1")->trigger();   // nothing to mark: no error
    part<QAction>(w, "MarkAll1")->trigger();
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(part<QMenu>(w, "PopupMenu1")->actions().size(), 4);

    // There are four checked headers and one checked line for D1. The line stays checked
    // throughout, which shows the header commands leave the lines' marks alone.
    addHeaders(w, {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"), QStringLiteral("D4")});
    w->cdsDetail->append();
    w->cdsDetail->fieldByName(QStringLiteral("DOCNO"))->setAsString(QStringLiteral("D1"));
    w->cdsDetail->fieldByName(QStringLiteral("CHECKED"))->setAsString(QStringLiteral("T"));
    w->cdsDetail->post();

    part<QAction>(w, "ClearAll1")->trigger();
    EXPECT_EQ(checks(w), QStringList(4, QStringLiteral("F")));
    // The record under the cursor counts as highlighted too: keep it among the selected rows.
    part<kd::GridView>(w, "gvMain")->setFocusedRowIndex(3);
    part<kd::GridView>(w, "gvMain")->clearSelection();
    part<kd::GridView>(w, "gvMain")->selectRow(0);
    part<kd::GridView>(w, "gvMain")->selectRow(2);
    part<kd::GridView>(w, "gvMain")->selectRow(3);
    part<QAction>(w, "MarkHighlighted1")->trigger();
    EXPECT_EQ(checks(w), (QStringList{QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("T"), QStringLiteral("T")}));
    // Only row 2 is selected and focused, so Clear Highlighted unmarks row 2 alone.
    part<kd::GridView>(w, "gvMain")->setFocusedRowIndex(2);
    part<kd::GridView>(w, "gvMain")->clearSelection();
    part<kd::GridView>(w, "gvMain")->selectRow(2);
    part<QAction>(w, "ClearHighlighted1")->trigger();
    EXPECT_EQ(checks(w), (QStringList{QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("T")}));
    part<QAction>(w, "MarkAll1")->trigger();
    EXPECT_EQ(checks(w), QStringList(4, QStringLiteral("T")));
    // The lines keep their own mark; no button changes.
    EXPECT_EQ(w->cdsDetail->fieldByName(QStringLiteral("CHECKED"))->asString(), QStringLiteral("T"));
    EXPECT_FALSE(part<QPushButton>(w, "btnVerify")->isEnabled());
    // The commands leave the elapsed-time text in the frame's status, as the frame's ShowWait
    // does.
    EXPECT_TRUE(fmMain->edApplicationMessage->text().startsWith(QStringLiteral("[Elapsed Time: ")));
}

TEST_F(ImportWindowTest, MaximizeFillsTheAreaWithoutTheMaximizedState)
{
    fmMain->resize(1600, 1000);
    fmMain->show();
    settle();
    TfmSLIV* w = open(true);
    QMdiSubWindow* sub = w->subWindow();
    const QSize least = sub->minimumSize();
    // The small rectangle lies inside the area, as the two ASSERTs below make sure, so filling the
    // area is a visible change.
    const QRect small(QPoint(10, 10), least + QSize(20, 20));
    sub->setGeometry(small);
    const QSize area = fmMain->mdiArea()->viewport()->size();
    ASSERT_GE(area.width(), small.right());
    ASSERT_GE(area.height(), small.bottom());

    // Minimize is not handled here and returns false; maximize is handled and returns true.
    EXPECT_FALSE(w->WMSysCommand(0xF020));   // minimize: the standard way
    EXPECT_TRUE(w->WMSysCommand(0xF032));    // system bits in the low four bits
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), area));
    // The counter counts area fills. A re-posted maximize that finds the area already filled adds
    // nothing, so it stays at 1 after settling.
    EXPECT_EQ(w->maximizeCount(), 1);
    settle();                                 // the re-posted command finds the area filled
    EXPECT_EQ(w->maximizeCount(), 1);
    EXPECT_FALSE(sub->isMaximized());

    // The frame's own maximize takes the same road.
    sub->setGeometry(small);
    // The frame's own maximize is routed through the same fill. The sub-window ends up filling the
    // area but is not in the maximized state, and the counter goes up to 2.
    sub->showMaximized();
    settle();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), area));
    EXPECT_EQ(w->maximizeCount(), 2);

    // An area smaller than the window's minimum: the chain ends when the counter comes back to 0.
    fmMain->resize(least.width() - 100, least.height() - 80);
    settle();
    w->WMSysCommand(TfmSLIV::SC_MAXIMIZE);
    settle();
    EXPECT_EQ(w->maximizeCount(), 0);
    EXPECT_EQ(sub->size(), least);
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
}
