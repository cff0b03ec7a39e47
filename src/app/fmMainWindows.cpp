// The frame's child windows: adding them, the window list menu, closing all, arranging,
// minimising and tiling.

#include "app/fmMain.h"

#include "app/Application.h"
#include "app/KelvraComLookup.h"
#include "app/ServerCalls.h"
#include "app/dmKelvra.h"
#include "app/fmProgressBar.h"
#include "app/WindowList.h"
#include "automation/Dispatch.h"
#include "core/DocumentKind.h"
#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"
#include "widgets/Metrics.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QCloseEvent>
#include <QUrl>

namespace kd {

// Creation order puts the newest window last, so the close-all and minimize-all commands walk this
// list from the end to handle the newest windows first.
QList<QMdiSubWindow*> TfmMain::childWindows() const
{
    return m_mdiArea->subWindowList(QMdiArea::CreationOrder);
}

QMdiSubWindow* TfmMain::addChildWindow(QWidget* window)
{
    // A window that is already an MDI frame, such as the import window's own frame subclass, is
    // added as itself so its behaviour is kept; any other widget gets a new frame. Either way the
    // frame is returned.
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(window);
    if (sub)
        m_mdiArea->addSubWindow(sub);
    else
        sub = m_mdiArea->addSubWindow(window);
    // Adding the first child is what turns the window commands on.
    updateWindowActions();
    return sub;
}

void TfmMain::updateWindowActions()
{
    // Every child counts here, hidden or minimized ones included.
    const bool any = !m_mdiArea->subWindowList().isEmpty();
    for (QAction* a : {WindowArrange1, WindowCascade1, WindowMinimizeAll1, WindowTileHorizontal1, WindowTileVertical1})
        a->setEnabled(any);
}

namespace {

// The child window that holds an entry's object: the window itself or the MDI frame around it.
QMdiSubWindow* subWindowOf(QObject* object)
{
    for (QObject* o = object; o; o = o->parent())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(o))
            return sub;
    return nullptr;
}

} // namespace

void TfmMain::dxBarListWindowsGetData()
{
    // The list may hold either the MDI frame or the widget inside it (an import window lists
    // itself), so the frame is looked up first and then its widget; -1 selects nothing when no
    // child is active or it is not listed.
    int index = -1;
    if (QMdiSubWindow* active = m_mdiArea->activeSubWindow()) {
        index = dxBarListWindows->indexOfObject(active);
        if (index < 0 && active->widget())
            index = dxBarListWindows->indexOfObject(active->widget());
    }
    dxBarListWindows->setItemIndex(index);
}

void TfmMain::rebuildWindowListMenu()
{
    // The earlier entries are deleted before new ones are added, so the menu never shows stale
    // windows. The separator shows only when there is at least one entry.
    qDeleteAll(m_windowListActions);
    m_windowListActions.clear();
    m_windowListSeparator->setVisible(dxBarListWindows->count() > 0);
    for (int i = 0; i < dxBarListWindows->count(); ++i) {
        auto* a = new QAction(dxBarListWindows->text(i), mnuWindow);
        a->setObjectName(QStringLiteral("dxBarListWindows_%1").arg(i));
        a->setCheckable(true);
        a->setChecked(i == dxBarListWindows->itemIndex());
        // Each entry keeps the index it had when the menu was built. It selects that item and goes
        // through the same list command as the window list itself.
        connect(a, &QAction::triggered, this, [this, i] {
            dxBarListWindows->setItemIndex(i);
            actWindowList->trigger();
        });
        mnuWindow->addAction(a);
        m_windowListActions << a;
    }
}

void TfmMain::actWindowListExecute()
{
    QObject* object = dxBarListWindows->object(dxBarListWindows->itemIndex());
    if (!object)
        return;
    // A listed widget sits inside a frame, so the walk up its parents finds the frame. Both the
    // frame and its widget are shown, since either may be hidden.
    if (QMdiSubWindow* sub = subWindowOf(object)) {
        sub->show();
        if (sub->widget())
            sub->widget()->show();
        sub->raise();
        m_mdiArea->setActiveSubWindow(sub);
    } else if (auto* w = qobject_cast<QWidget*>(object)) {
        w->show();
        w->raise();
    }
}

void TfmMain::dxbb_CloseAllClick()
{
    // Guarded pointers turn null if closing one window deletes another. A window that refuses to
    // close, such as one with a run under way, stays open.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* sub : childWindows())
        children << sub;
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        if (children[i])
            children[i]->close();
}

void TfmMain::WindowArrange()
{
    // Lines the icons of the minimized windows up along the bottom of the area, left to right,
    // a row higher each time a row is full.
    const QRect area = m_mdiArea->viewport()->rect();
    int x = 0;
    int rowBottom = area.height();
    // For example, with an area 500 wide and icons 200×30, the first two icons go at x 0 and 200.
    // The third would end at 600, so it starts a new row at x 0, 30 higher.
    for (QMdiSubWindow* sub : childWindows()) {
        if (!sub->isMinimized() || sub->isHidden())
            continue;
        const QSize size = sub->size();
        // The x > 0 test lets an icon wider than the area still take the start of a row instead of
        // opening an empty one.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            rowBottom -= size.height();
        }
        sub->move(x, rowBottom - size.height());
        x += size.width();
    }
}

void TfmMain::WindowMinimizeAll()
{
    const QList<QMdiSubWindow*> children = childWindows();
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        children[i]->showMinimized();
}

namespace {

QList<QMdiSubWindow*> tileable(const QList<QMdiSubWindow*>& all)
{
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* sub : all)
        if (!sub->isHidden() && !sub->isMinimized())
            out << sub;
    return out;
}

} // namespace

void TfmMain::tileChildren(Qt::Orientation orientation)
{
    // Horizontal: one above the other, each the area's full width; vertical: side by side.
    const QList<QMdiSubWindow*> subs = tileable(childWindows());
    if (subs.isEmpty())
        return;
    const QRect area = m_mdiArea->viewport()->rect();
    const bool stacked = orientation == Qt::Horizontal;
    const int length = stacked ? area.height() : area.width();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        // A maximized window is first shown normal so that the tile's geometry is not overridden
        // by the maximized state.
        if (subs[i]->isMaximized())
            subs[i]->showNormal();
        // Edges come from integer division, so the last edge lands exactly on the full length. For
        // example, 400 split 3 ways gives 0, 133, 266 and 400, that is tiles of 133, 133 and 134.
        const int from = length * i / n;
        const int to = length * (i + 1) / n;
        if (stacked)
            subs[i]->setGeometry(0, from, area.width(), to - from);
        else
            subs[i]->setGeometry(from, 0, to - from, area.height());
    }
}

void TfmMain::WindowTileHorizontal() { tileChildren(Qt::Horizontal); }

void TfmMain::WindowTileVertical() { tileChildren(Qt::Vertical); }

} // namespace kd
