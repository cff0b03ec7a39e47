/*
 * Routes every modal dialog through one replaceable Dialogs object, held in a static slot, and
 * turns the header's Windows-style filters into Qt's form. Dialogs::instance() builds a
 * RealDialogs on first use unless setInstance has put another object in the slot. Passing nullptr
 * empties the slot, so the next call builds a real one again. guarded catches an exception thrown
 * by a handler body and passes its text to reportError. reportError calls the handler stored by
 * setErrorHandler, or shows an error box through instance() when none is set.
 */
#include "widgets/Dialogs.h"

#include "core/Errors.h"
#include "widgets/Metrics.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpacerItem>

#include <algorithm>

namespace kd {

namespace {

class RealDialogs : public Dialogs {
public:
    // Maps the Icon and the OR of Button flags onto a QMessageBox, runs it modally and maps the
    // pressed standard button back. Any result other than Cancel, Yes or No comes back as
    // Button::Ok.
    Button message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons) override
    {
        QMessageBox box(parent);
        // Over a window that stays on top (the progress window), the box stays on top as well, so
        // that it stands above it and its button can be reached.
        if (parent && (parent->window()->windowFlags() & Qt::WindowStaysOnTopHint))
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
        // An empty title falls back to the application's display name, which is what reportError
        // relies on when it passes QString().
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
        // Must run after the title is set, because the spacer's width is measured from
        // windowTitle().
        keepTitleWhole(box);
        switch (box.exec()) {
        case QMessageBox::Cancel: return Button::Cancel;
        case QMessageBox::Yes: return Button::Yes;
        case QMessageBox::No: return Button::No;
        default: return Button::Ok;
        }
    }

    QString openFile(QWidget* parent, const QString& title, const QString& filter, const QString& initialDir,
                     const QString& defaultExtension) override
    {
        QFileDialog dialog(parent, title, initialDir, toQtFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(defaultExtension);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles().value(0);
    }

private:
    // The box is as wide as its title needs, with room for the title bar's icon and buttons (a
    // designed 120 pixels); a narrow box has its title cut by the window manager.
    static void keepTitleWhole(QMessageBox& box)
    {
        auto* grid = qobject_cast<QGridLayout*>(box.layout());
        if (!grid)
            return;
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        // For example, a title 200 pixels wide in the bold title font gives a spacer of 200 +
        // scaledPx(120) pixels. It goes in a new bottom row that spans every column, so it widens
        // the box without adding height.
        const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + scaledPx(120);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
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
    // A trailing "(...)" whose every item holds a wildcard is the label's own pattern list.
    static const QRegularExpression listed(QStringLiteral("^(.*?)\\s*\\(([^()]*)\\)\\s*$"));
    // Steps over label and pattern pairs. A final label without patterns is dropped, and an empty
    // filter (a single empty part) gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        const QRegularExpressionMatch m = listed.match(label);
        if (m.hasMatch()) {
            static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
            const QStringList items = m.captured(2).split(separators, Qt::SkipEmptyParts);
            // A label such as "Notes (old)" has an item without '*' or '?', so it keeps its
            // parentheses and gets the pattern list appended: "Notes (old) (*.txt)".
            const bool allPatterns = !items.isEmpty() && std::all_of(items.begin(), items.end(), [](const QString& item) {
                return item.contains(u'*') || item.contains(u'?');
            });
            if (allPatterns)
                label = m.captured(1);
        }
        out << label + QStringLiteral(" (") + patterns + u')';
    }
    return out.join(QStringLiteral(";;"));
}

// An Error is reported by its text() and any other std::exception by what() read as UTF-8.
// Exceptions of other types are not caught here.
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
    // An installed handler takes the place of the box entirely. The fallback box has no parent and
    // an empty title.
    if (handlerSlot())
        handlerSlot()(text);
    else
        Dialogs::instance().message(nullptr, QString(), text, Dialogs::Icon::Error);
}

} // namespace kd
