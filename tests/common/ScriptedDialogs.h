#pragma once

#include "widgets/Dialogs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace kd {

// A scripted Dialogs for tests: answers from queues, records what was shown.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString title, text;
        Icon icon;
        QPointer<QWidget> parent;
    };
    QList<Button> answers;       // taken in order; Ok when empty
    QStringList files;           // taken in order; "" when empty
    QList<Shown> shown;          // every message shown
    QStringList fileTitles;      // every file dialog's title
    QStringList fileFilters;     // ... its filter
    QStringList fileExtensions;  // ... its default extension
    // Runs while a message is shown, before it is answered (tests look at the screen then).
    std::function<void(const Shown&)> onMessage;

    Button message(QWidget* parent, const QString& title, const QString& text, Icon icon, int) override;
    QString openFile(QWidget*, const QString& title, const QString& filter, const QString&,
                     const QString& defaultExtension) override;
};

} // namespace kd
