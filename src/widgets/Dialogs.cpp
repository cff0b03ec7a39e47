#include "widgets/Dialogs.h"

#include "core/Errors.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kd {

namespace {

class RealDialogs : public Dialogs {
public:
    Button message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
        box.setText(text);
        switch (icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Error: box.setIcon(QMessageBox::Critical); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        }
        QMessageBox::StandardButtons std;
        if (buttons & int(Button::Ok)) std |= QMessageBox::Ok;
        if (buttons & int(Button::Cancel)) std |= QMessageBox::Cancel;
        if (buttons & int(Button::Yes)) std |= QMessageBox::Yes;
        if (buttons & int(Button::No)) std |= QMessageBox::No;
        box.setStandardButtons(std);
        switch (box.exec()) {
        case QMessageBox::Cancel: return Button::Cancel;
        case QMessageBox::Yes: return Button::Yes;
        case QMessageBox::No: return Button::No;
        default: return Button::Ok;
        }
    }

    QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& initialDir) override
    {
        return QFileDialog::getOpenFileName(parent, title, initialDir, toQtFilter(filter));
    }
};

std::unique_ptr<Dialogs>& slot()
{
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}

ErrorHandler& handlerSlot()
{
    static ErrorHandler handler;
    return handler;
}

} // namespace

Dialogs& Dialogs::instance()
{
    auto& d = slot();
    if (!d)
        d = std::make_unique<RealDialogs>();
    return *d;
}

void Dialogs::setInstance(std::unique_ptr<Dialogs> dialogs) { slot() = std::move(dialogs); }

QString Dialogs::toQtFilter(const QString& windowsFilter)
{
    const QStringList parts = windowsFilter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return out.join(QStringLiteral(";;"));
}

Dialogs::Button ScriptedDialogs::message(QWidget*, const QString& title, const QString& text, Icon icon, int)
{
    shown.append({title, text, icon});
    return answers.isEmpty() ? Button::Ok : answers.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget*, const QString& title, const QString&, const QString&)
{
    fileTitles << title;
    return files.isEmpty() ? QString() : files.takeFirst();
}

void guarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Error& e) {
        reportError(e.text());
    } catch (const std::exception& e) {
        reportError(QString::fromUtf8(e.what()));
    }
}

void setErrorHandler(ErrorHandler handler) { handlerSlot() = std::move(handler); }

void reportError(const QString& text)
{
    if (handlerSlot())
        handlerSlot()(text);
    else
        Dialogs::instance().message(nullptr, QString(), text, Dialogs::Icon::Error);
}

} // namespace kd
