// The frame's wait wrapper (ShowWait): the wait cursor over a long command of a window, and the
// screen cursor put back as it was.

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

namespace {

// The screen cursor as one value, as the program sees it: no override cursor is the default cursor.
constexpr Qt::CursorShape SqlWaitCursor = Qt::WaitCursor;

bool screenCursorIsDefault() { return QApplication::overrideCursor() == nullptr; }

bool screenCursorIs(Qt::CursorShape shape)
{
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == shape;
}

void setScreenCursor(Qt::CursorShape shape)
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(QCursor(shape));
    else
        QApplication::setOverrideCursor(QCursor(shape));
}

void setScreenCursorDefault()
{
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

void TfmMain::ShowWait(const std::function<void()>& aMethod)
{
    QElapsedTimer clock;
    clock.start();
    const bool wasDefault = screenCursorIsDefault();
    if (wasDefault)
        setScreenCursor(SqlWaitCursor);
    setScreenCursor(SqlWaitCursor);

    auto finish = [&] {
        // An inner run finds the wait cursor set and leaves it to the outer run.
        if (wasDefault && screenCursorIs(SqlWaitCursor))
            setScreenCursorDefault();
        // The text shows the time of day of the elapsed span: whole days drop out.
        constexpr qint64 msPerDay = 24 * 60 * 60 * 1000;
        edApplicationMessage->setText(
            QStringLiteral("[Elapsed Time: %1 ]").arg(Regional::current().formatElapsed(clock.elapsed() % msPerDay)));
    };
    try {
        aMethod();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace kd
