#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace kd {

// The one seam for modal dialogs, so that tests can script the answers (the tests' own ScriptedDialogs).
// The real one uses QFileDialog and QMessageBox.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Button { Ok = 1, Cancel = 2, Yes = 4, No = 8 };

    virtual ~Dialogs() = default;

    // Shows a message over parent's window; returns the button pressed. buttons is an OR of Button
    // values.
    virtual Button message(QWidget* parent, const QString& title, const QString& text, Icon icon,
                           int buttons = int(Button::Ok)) = 0;
    // Asks for a file to open. filter is in the Windows form "Text|*.a;*.b|All|*.*"; a name typed
    // without an extension gets defaultExtension (given without its dot; empty: none).
    // Returns the empty text when the user cancels.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& filter,
                             const QString& initialDir = {}, const QString& defaultExtension = {}) = 0;

    static Dialogs& instance();
    // Replaces the dialogs (tests); nullptr restores the real ones.
    static void setInstance(std::unique_ptr<Dialogs> dialogs);

    // "Text|*.a;*.b|All|*.*" -> "Text (*.a *.b);;All (*.*)". A label that already ends with its
    // pattern list in parentheses ("Text (*.a, *.b)") gets the list in Qt's form instead of a second
    // one: "Text (*.a *.b)".
    static QString toQtFilter(const QString& windowsFilter);
};

// Runs an event handler's body; an exception is handed to the error handler instead of leaving the
// event loop. The application installs a handler that shows the exception's text.
void guarded(const std::function<void()>& body);
using ErrorHandler = std::function<void(const QString& text)>;
void setErrorHandler(ErrorHandler handler);
// Hands a text to the error handler (the application's error report).
void reportError(const QString& text);

} // namespace kd
