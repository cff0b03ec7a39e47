#pragma once

#include <QIcon>
#include <QString>

class QWidget;

namespace kd {

// The application object's share of the program: its title, the request to end, the program's own
// file and the error report that every handler's failure reaches.

// The application title: what the frame caption, the status bar and the message boxes show.
QString applicationTitle();
void setApplicationTitle(const QString& title);

// Asks the application to end. Asked before the message loop runs, the loop ends as soon as it
// starts; the program's start-up checks applicationTerminated() and does not show the frame.
void applicationTerminate();
bool applicationTerminated();
void resetApplicationTerminated();   // a new run in the same process (tests)

// The program's own file; its folder is the program folder. Tests point it at a copy of the program
// in a temporary folder.
QString programFilePath();
void setProgramFilePath(const QString& path);   // empty: the running program's own file
// The program folder with a trailing separator.
QString programFolder();

// The program's own icon, built into it; the entry makes it the application's window icon, so the
// frame, the taskbar and the about box show it.
QIcon applicationIcon();

// Installs the application's error report: a message box with the error's text, shown through the
// Dialogs seam over the frame window.
void installErrorReport();

} // namespace kd
