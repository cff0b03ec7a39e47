/*
 * Keeps process-wide application state: the title, an optional override of the program's file path
 * and a request-to-end flag. Each empty slot falls back to what QCoreApplication reports.
 * Termination sets the flag at once and queues a quit on the event loop, and the error report
 * shows each error in a message box titled with the current title.
 */
#include "app/Application.h"

#include "app/fmMain.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace kd {

namespace {

QString& titleSlot()
{
    static QString title;
    return title;
}

QString& programPathSlot()
{
    static QString path;
    return path;
}

bool terminated = false;

} // namespace

QString applicationTitle()
{
    // An empty title falls back to QCoreApplication's name.
    if (titleSlot().isEmpty())
        return QCoreApplication::applicationName();
    return titleSlot();
}

void setApplicationTitle(const QString& title)
{
    titleSlot() = title;
    // The application name, not the display name: Qt would append a display name to every caption.
    QCoreApplication::setApplicationName(title);
}

void applicationTerminate()
{
    terminated = true;
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool applicationTerminated() { return terminated; }

void resetApplicationTerminated() { terminated = false; }

QString programFilePath()
{
    if (!programPathSlot().isEmpty())
        return programPathSlot();
    return QCoreApplication::applicationFilePath();
}

void setProgramFilePath(const QString& path) { programPathSlot() = path; }

QString programFolder()
{
    QString folder = QFileInfo(programFilePath()).absolutePath();
    // Example: "/opt/kd/app" gives "/opt/kd/"; a file at the root gives "/" with no second slash.
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QIcon applicationIcon() { return QIcon(QStringLiteral(":/Icons/KelvraDovanTxtImp.png")); }

void installErrorReport()
{
    setErrorHandler([](const QString& text) {
        Dialogs::instance().message(fmMain, applicationTitle(), text, Dialogs::Icon::Error);
    });
}

} // namespace kd
