// The frame window's own behaviour: the warning blink, the wait wrapper, hints, the lock
// indicators, the window commands and list, and the commands of the menus.

#include "TestCompany.h"

#include "app/Application.h"
#include "app/WindowList.h"
#include "app/fmMain.h"
#include "core/DocumentKind.h"
#include "support/fmAbout.h"
#include "core/Errors.h"
#include "widgets/Metrics.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QTimer>
#include <QUrl>

using namespace kd;

namespace {

// A frame window without the start-up work.
class FrameTest : public ::testing::Test {
protected:
    // The title is set before the frame exists, so the frame can read it while it is built. The
    // scripted dialogs are installed as the shared instance before the frame, so every message the
    // frame shows goes to the script. The raw pointers are only views: Dialogs owns the dialogs
    // and the frame owns the seams.
    void SetUp() override
    {
        setApplicationTitle(QStringLiteral("Kelvra Dovan Text Import"));
        auto scriptedDialogs = std::make_unique<ScriptedDialogs>();
        // This pointer is valid only while Dialogs holds this instance; TearDown replaces it, so
        // nothing may use it after that.
        dialogs = scriptedDialogs.get();
        Dialogs::setInstance(std::move(scriptedDialogs));
        auto scripted = std::make_unique<ScriptedFrameSeams>();
        seams = scripted.get();
        frame = new TfmMain(std::move(scripted));
        fmMain = frame;
    }
    void TearDown() override
    {
        delete frame;
        // ShowWait and the tests push override cursors; one test pushes an I-beam of its own.
        // Popping until none is left keeps a stacked cursor from leaking into the next test.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        // A fresh scripted instance drops this test's recorded messages and answers, so they
        // cannot carry over into the next test.
        Dialogs::setInstance(std::make_unique<ScriptedDialogs>());
    }

    // An import window stand-in that registers itself in the window list as an import window does.
    QMdiSubWindow* openChild(const QString& caption, QStringList* closed = nullptr)
    {
        // Closing a Child deletes it, because of WA_DeleteOnClose. Its destructor finds the list
        // entry by this object's pointer, not by caption, so two children with the same caption
        // each remove only their own entry.
        class Child : public QMdiSubWindow {
        public:
            Child(QStringList* log) : m_log(log) { setAttribute(Qt::WA_DeleteOnClose); }
            ~Child() override
            {
                if (fmMain) {
                    const int i = fmMain->dxBarListWindows->indexOfObject(this);
                    fmMain->dxBarListWindows->deleteItem(i);
                }
            }

        protected:
            // The title is logged before the base handling, so the log shows the order in which
            // closes were asked for.
            void closeEvent(QCloseEvent* e) override
            {
                if (m_log)
                    *m_log << windowTitle();
                QMdiSubWindow::closeEvent(e);
            }

        private:
            QStringList* m_log;
        };
        auto* child = new Child(closed);
        child->setWindowTitle(caption);
        child->setWidget(new QWidget);
        // The child is added to the MDI area first and only then listed, in the same order an
        // import window registers itself.
        frame->addChildWindow(child);
        frame->dxBarListWindows->addItem(caption, child);
        child->show();
        return child;
    }

    QString message() const { return frame->edApplicationMessage->text(); }

    TfmMain* frame = nullptr;
    ScriptedFrameSeams* seams = nullptr;   // a frame alone: no windows of other units
    ScriptedDialogs* dialogs = nullptr;
};

// Matches only the whole status text: the prefix, then groups of two, two, two and three digits
// joined by colons, and a space before the closing bracket.
const QRegularExpression ElapsedText(QStringLiteral(R"(^\[Elapsed Time: \d\d:\d\d:\d\d:\d\d\d \]$)"));

} // namespace

// Each Timer1Timer tick flips the label: it is hidden on odd ticks and shown on even ones. After
// tick 60 the label is visible and the timer still runs. Tick 61 stops the timer and leaves the
// label shown. At 500 ms a tick, the blinking spans 30 s.
TEST_F(FrameTest, WarningBlinksForSixtyTicksThenStays)
{
    EXPECT_FALSE(frame->lbWarning->isHidden());
    EXPECT_EQ(frame->lbWarning->text(), QStringLiteral("!!! WARNING !!!"));
    for (int tick = 1; tick <= 60; ++tick) {
        frame->Timer1Timer();
        // ASSERT stops at the first wrong tick, and the streamed tick number tells which one.
        ASSERT_EQ(frame->lbWarning->isHidden(), tick % 2 == 1) << "tick " << tick;
    }
    EXPECT_TRUE(frame->Timer1->isActive());
    frame->Timer1Timer();   // tick 61
    EXPECT_FALSE(frame->lbWarning->isHidden());
    EXPECT_FALSE(frame->Timer1->isActive());
    EXPECT_EQ(frame->Timer1->interval(), 500);
}

// The procedure runs synchronously inside ShowWait with the wait cursor pushed. On return, no
// override cursor is left and the status text holds the elapsed time.
TEST_F(FrameTest, ShowWaitRunsUnderTheWaitCursorAndReportsTheElapsedTime)
{
    bool ran = false;
    frame->ShowWait([&] {
        ran = true;
        // Inside the lambda, ASSERT returns only from the lambda, not from the test. The outer
        // `ran` check still runs.
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ElapsedText.match(message()).hasMatch()) << message().toStdString();
}

// An inner ShowWait must not pop the outer run's cursor, but it does write its own time. The outer
// run then writes its time over whatever is there.
TEST_F(FrameTest, NestedShowWaitLeavesTheCursorToTheOuterRun)
{
    QStringList order;
    frame->ShowWait([&] {
        frame->ShowWait([&] { order << QStringLiteral("inner"); });
        // The inner run ended: the cursor is still the wait cursor, its time is shown.
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_TRUE(ElapsedText.match(message()).hasMatch());
        // The marker overwrites the inner run's text, so the final match can only pass if the
        // outer run wrote its own time after this point.
        frame->edApplicationMessage->setText(QStringLiteral("marker"));
        order << QStringLiteral("outer");
    });
    EXPECT_EQ(order, (QStringList{QStringLiteral("inner"), QStringLiteral("outer")}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(ElapsedText.match(message()).hasMatch()) << message().toStdString();
}

// The exception leaves ShowWait with its type and text unchanged, but only after the cursor is
// popped and the elapsed time is written.
TEST_F(FrameTest, ShowWaitWithAFailingProcedureRestoresTheCursorThenPassesTheError)
{
    try {
        frame->ShowWait([] { throw OleError(QStringLiteral("Server gone")); });
        // Reached only if ShowWait swallowed the exception.
        FAIL() << "no error passed on";
    } catch (const OleError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Server gone"));
        // Cursor and time are done before the error reaches the report.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(ElapsedText.match(message()).hasMatch());
    }
}

// The I-beam is pushed before ShowWait runs, and afterwards the wait cursor is expected on top of
// the stack. TearDown's loop pops whatever is left.
TEST_F(FrameTest, ShowWaitEnteredWithAnotherCursorLeavesTheWaitCursor)
{
    QApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
    frame->ShowWait([] {});
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

// A status-tip event sent to the frame writes its text as the message. An empty tip writes the
// application title set in SetUp instead.
TEST_F(FrameTest, HintsShowInTheStatusBarAndAnEmptyHintShowsTheTitle)
{
    QStatusTipEvent hint(QStringLiteral("Close All..."));
    QApplication::sendEvent(frame, &hint);
    EXPECT_EQ(message(), QStringLiteral("Close All..."));
    // Braces are needed: with parentheses the line would parse as a function declaration, not an
    // object.
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(frame, &none);
    EXPECT_EQ(message(), QStringLiteral("Kelvra Dovan Text Import"));

    // The menu commands carry their hints.
    EXPECT_EQ(frame->FileExit1->statusTip(), QStringLiteral("Exit or Quits the application..."));
    EXPECT_EQ(frame->WindowTileHorizontal1->statusTip(), QStringLiteral("Tile Horizontal"));
    EXPECT_EQ(frame->dxbb_UserGuide->statusTip(), QStringLiteral("Get User Guide"));
}

// The seam reads `state` by reference, so changing `state` before each AppEventIdle changes what
// the frame sees. All four caps/num combinations are tried, and each indicator's enabled state
// must follow its own key.
TEST_F(FrameTest, LockIndicatorsFollowTheKeysWhenIdle)
{
    KeyLockState state;
    seams->keys = [&state] { return state; };
    for (bool caps : {false, true})
        for (bool num : {false, true}) {
            state = {caps, num};
            frame->AppEventIdle();
            EXPECT_EQ(frame->dxbs_CapsLock->isEnabled(), caps);
            EXPECT_EQ(frame->dxbs_NumLock->isEnabled(), num);
        }
    EXPECT_EQ(frame->dxbs_CapsLock->text(), QStringLiteral("CAPS"));
    EXPECT_EQ(frame->dxbs_NumLock->text(), QStringLiteral("NUM"));
}

// Two separate lambdas are needed, because a false enabled() only means that at least one command
// is off, not that all of them are.
TEST_F(FrameTest, WindowCommandsAreEnabledOnlyWhileAChildIsOpen)
{
    auto enabled = [this] {
        return frame->WindowCascade1->isEnabled() && frame->WindowArrange1->isEnabled() &&
               frame->WindowMinimizeAll1->isEnabled() && frame->WindowTileHorizontal1->isEnabled() &&
               frame->WindowTileVertical1->isEnabled();
    };
    auto disabled = [this] {
        return !frame->WindowCascade1->isEnabled() && !frame->WindowArrange1->isEnabled() &&
               !frame->WindowMinimizeAll1->isEnabled() && !frame->WindowTileHorizontal1->isEnabled() &&
               !frame->WindowTileVertical1->isEnabled();
    };
    EXPECT_TRUE(disabled());
    QMdiSubWindow* child = openChild(QStringLiteral("Invoice..."));
    EXPECT_TRUE(enabled());
    child->close();
    // A close with WA_DeleteOnClose only posts a deferred delete. The child's destructor, which
    // removes the list entry, runs only once DeferredDelete is delivered explicitly. The later
    // processEvents lets whatever follows the removal run before the commands are checked.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_TRUE(disabled());
}

TEST_F(FrameTest, WindowListMarksTheActiveChildAndBringsTheChosenOneForward)
{
    // The frame is sized and shown before any child opens, so activation and sub-window geometry
    // happen in a visible MDI area.
    frame->resize(900, 600);
    frame->show();
    // Several windows of one kind give entries of the same text.
    QMdiSubWindow* first = openChild(QStringLiteral("Invoice..."));
    QMdiSubWindow* second = openChild(QStringLiteral("Invoice..."));
    ASSERT_EQ(frame->dxBarListWindows->count(), 2);
    // Both entries have the same text, so the index checks below can only pass if the list tells
    // entries apart by object.
    EXPECT_EQ(frame->dxBarListWindows->text(0), frame->dxBarListWindows->text(1));

    frame->mdiArea()->setActiveSubWindow(nullptr);
    frame->dxBarListWindowsGetData();
    // With no active child, the list has no marked entry (-1).
    EXPECT_EQ(frame->dxBarListWindows->itemIndex(), -1);

    frame->mdiArea()->setActiveSubWindow(second);
    frame->dxBarListWindowsGetData();
    EXPECT_EQ(frame->dxBarListWindows->itemIndex(), 1);

    frame->dxBarListWindows->setItemIndex(0);
    // Choosing entry 0 and running the command must activate the first child. GetData then marks
    // entry 0.
    frame->actWindowListExecute();
    EXPECT_EQ(frame->mdiArea()->activeSubWindow(), first);
    frame->dxBarListWindowsGetData();
    EXPECT_EQ(frame->dxBarListWindows->itemIndex(), 0);
}

TEST_F(FrameTest, WindowMenuListsTheWindowsWithACheckAtTheActiveOne)
{
    frame->resize(900, 600);
    frame->show();
    openChild(QStringLiteral("Invoice..."));
    QMdiSubWindow* credit = openChild(QStringLiteral("Credit Note..."));
    frame->mdiArea()->setActiveSubWindow(credit);
    // Emitting aboutToShow directly rebuilds the menu's window entries without opening the menu.
    emit frame->mnuWindow->aboutToShow();
    QStringList entries;
    for (QAction* a : frame->mnuWindow->actions())
        if (a->objectName().startsWith(QStringLiteral("dxBarListWindows_")))
            entries << a->text() + (a->isChecked() ? QStringLiteral("*") : QString());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Invoice..."), QStringLiteral("Credit Note...*")}));
}

TEST_F(FrameTest, TileAndMinimizeCommandsArrangeTheChildren)
{
    frame->resize(900, 600);
    frame->show();
    QMdiSubWindow* a = openChild(QStringLiteral("a"));
    QMdiSubWindow* b = openChild(QStringLiteral("b"));
    // Sub-window geometry is relative to the viewport, so it is compared against the viewport's
    // own rect, whose origin is 0,0.
    const QRect area = frame->mdiArea()->viewport()->rect();
    // Tiling vertically puts the two side by side: a starts at the left edge, b reaches the right
    // edge, and both are full height. Tiling horizontally stacks them in full width.
    frame->WindowTileVertical1->trigger();
    EXPECT_EQ(a->geometry().left(), 0);
    EXPECT_EQ(b->geometry().right(), area.right());
    EXPECT_EQ(a->height(), area.height());
    frame->WindowTileHorizontal1->trigger();
    EXPECT_EQ(a->geometry().top(), 0);
    EXPECT_EQ(b->geometry().bottom(), area.bottom());
    EXPECT_EQ(a->width(), area.width());
    frame->WindowMinimizeAll1->trigger();
    EXPECT_TRUE(a->isMinimized());
    EXPECT_TRUE(b->isMinimized());
    frame->WindowArrange1->trigger();
    EXPECT_EQ(a->geometry().bottom(), area.bottom());
    // Arranged minimized windows sit on the bottom edge in a row. QRect::right() is the last pixel
    // inside a, so b starts one pixel past it.
    EXPECT_EQ(b->geometry().left(), a->geometry().right() + 1);
}

TEST_F(FrameTest, CloseAllClosesEveryChildTheLastFirst)
{
    // With no child open, Close All shows no confirmation and does nothing.
    frame->dxbb_CloseAllClick();   // nothing open: nothing happens
    EXPECT_TRUE(dialogs->shown.isEmpty());

    QStringList closed;
    openChild(QStringLiteral("one"), &closed);
    openChild(QStringLiteral("two"), &closed);
    openChild(QStringLiteral("three"), &closed);
    frame->dxbb_CloseAllClick();
    // Deleting the closed children runs their destructors, which empty the window list.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The close log proves the children close in reverse order of opening.
    EXPECT_EQ(closed, (QStringList{QStringLiteral("three"), QStringLiteral("two"), QStringLiteral("one")}));
    EXPECT_TRUE(frame->childWindows().isEmpty());
    EXPECT_EQ(frame->dxBarListWindows->count(), 0);
}

TEST_F(FrameTest, SalesCommandsSetTheDocumentTypeForTheNextWindow)
{
    // Without an import window in the build the Sales commands are not offered.
    EXPECT_FALSE(frame->mnuSales->menuAction()->isVisible());

    QStringList made;
    // The seam replaces creating a real window. It records the frame's fields at the moment each
    // command asks for a window, e.g. "Invoice.../SL_IV/AR_IV/SL_IV" for the invoice command.
    seams->importWindow = [&made](TfmMain& owner, const DocumentKind& kind) {
        made << owner.lCaption + u'/' + owner.lBizType + u'/' + owner.vBizType + u'/' + kind.bizType;
    };
    frame->dxbbSL_IVClick();
    frame->dxbb_SLCNClick();
    EXPECT_EQ(made, (QStringList{QStringLiteral("Invoice.../SL_IV/AR_IV/SL_IV"),
                           QStringLiteral("Credit Note.../SL_CN/AR_CN/SL_CN")}));
    // The frame keeps the type of the last command run.
    EXPECT_EQ(frame->lBizType, QStringLiteral("SL_CN"));
    // Calling the signal function directly emits it, just as `emit` does.
    frame->mnuSales->aboutToShow();
    EXPECT_TRUE(frame->dxbbSL_IV->isVisible());
    EXPECT_EQ(frame->dxbb_SLCN->statusTip(), QStringLiteral("Credit Note"));
}

TEST_F(FrameTest, UserGuideOpensTheGuidePageAndSaysNothingWhenThatFails)
{
    QList<QUrl> opened;
    // The seam records every address it is given and reports failure. The command must then show
    // no message at all.
    seams->open = [&opened](const QUrl& url) {
        opened << url;
        return false;
    };
    frame->dxbb_UserGuide->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened[0].path(), QStringLiteral("/wiki/Kelvra_Dovan_Import"));
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("Steps"));
    // Only the scheme, path and fragment are pinned. The host just has to be present.
    EXPECT_FALSE(opened[0].host().isEmpty());
    EXPECT_TRUE(dialogs->shown.isEmpty());
}

TEST_F(FrameTest, MenusAndLabelsAsDesigned)
{
    QStringList menus;
    for (QAction* a : frame->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Sales"), QStringLiteral("&Tools"),
                                  QStringLiteral("&Window"), QStringLiteral("&Help")}));
    // The frame's title stays "fmMain"; the application title is shown as the status message, not
    // as the window title.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("fmMain"));
    EXPECT_EQ(frame->Label2->text(), QStringLiteral("This Program Import Data From Dovan Text to Kelvra"));
    EXPECT_EQ(frame->Label1->text(), QStringLiteral("Please Backup Before Run this Application"));
    EXPECT_EQ(frame->lbWarning->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(frame->lbWarning->font().bold());
    // The width is compared through scaledPx, so the check holds at any font scale.
    EXPECT_EQ(frame->edApplicationMessage->width(), scaledPx(250));
    // No editor or about box in this build: their commands are not shown.
    EXPECT_FALSE(frame->dxbb_Options->isVisible());
    EXPECT_FALSE(frame->dxbb_About->isVisible());
}

namespace {

// The program's own icon, built into it: the application's window icon from start-up on, so the
// frame and the about box show it.
class ProgramIconTest : public AppTest {};

TEST_F(ProgramIconTest, StartUpMakesTheProgramsIconTheWindowIcon)
{
    // The application icon is cleared first, so the comparison after start() proves that start()
    // set it.
    QApplication::setWindowIcon(QIcon());
    // Icons cannot be compared directly, so rendered images of the same size are compared. A
    // non-null 100×100 image shows the icon is built in and renders at the size asked for.
    const QImage own = applicationIcon().pixmap(QSize(100, 100)).toImage();
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(own.size(), QSize(100, 100));

    start();
    ASSERT_TRUE(fmMain);
    EXPECT_EQ(QApplication::windowIcon().pixmap(QSize(100, 100)).toImage(), own);
    EXPECT_EQ(fmMain->windowIcon().pixmap(QSize(32, 32)).toImage(), applicationIcon().pixmap(QSize(32, 32)).toImage());
    TfmAbout box;
    // The about box's image must equal the 100-pixel rendering.
    EXPECT_EQ(box.AppImg->pixmap().toImage(), own);
}

} // namespace
