/*
 * Replays scripted dialog answers in tests: each call is logged in the public lists, then answered
 * from the front of a queue.
 */
#include "ScriptedDialogs.h"

namespace kd {

Dialogs::Button ScriptedDialogs::message(QWidget* parent, const QString& title, const QString& text, Icon icon, int)
{
    shown.append({title, text, icon, parent});
    if (onMessage)
        onMessage(shown.last());
    // An exhausted queue answers Ok instead of failing.
    return answers.isEmpty() ? Button::Ok : answers.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget*, const QString& title, const QString& filter, const QString&,
                                  const QString& defaultExtension)
{
    fileTitles << title;
    fileFilters << filter;
    fileExtensions << defaultExtension;
    return files.isEmpty() ? QString() : files.takeFirst();
}

} // namespace kd
