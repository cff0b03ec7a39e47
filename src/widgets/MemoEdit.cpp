// The memo editor: a line showing the text on one line, with a drop-down box to edit it whole, and
// its grid delegate.

#include "widgets/Editors.h"

#include "widgets/Dialogs.h"
#include "widgets/EditorParts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSizeGrip>
#include <QToolButton>
#include <QVBoxLayout>

namespace kd {

// A read-only, frameless line shows the one-line form of the text. The popup holds the memo, OK,
// Cancel and a size grip. Word wrap turns horizontal scrolling off; otherwise the options' scroll
// bar policy applies.
MemoEdit::MemoEdit(QWidget* parent, const MemoOptions& options) : QWidget(parent), m_options(options)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_line = new QLineEdit(this);
    m_line->setObjectName(QStringLiteral("memoText"));
    m_line->setReadOnly(true);
    m_line->setFrame(false);
    lay->addWidget(m_line, 1);
    m_button = makeDropButton(this, QStringLiteral("memoButton"));
    lay->addWidget(m_button);
    setFocusProxy(m_line);

    m_popup = makePopup(this, QStringLiteral("memoPopup"));
    auto* pl = new QVBoxLayout(m_popup);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(2);
    m_memo = new QPlainTextEdit(m_popup);
    m_memo->setObjectName(QStringLiteral("memo"));
    m_memo->setLineWrapMode(options.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_memo->setHorizontalScrollBarPolicy(options.wordWrap ? Qt::ScrollBarAlwaysOff : options.scrollBars);
    m_memo->setVerticalScrollBarPolicy(options.scrollBars);
    pl->addWidget(m_memo, 1);
    auto* bl = new QHBoxLayout;
    bl->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("&OK"), m_popup);
    ok->setObjectName(QStringLiteral("memoOk"));
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), m_popup);
    cancel->setObjectName(QStringLiteral("memoCancel"));
    bl->addWidget(ok);
    bl->addWidget(cancel);
    bl->addWidget(new QSizeGrip(m_popup), 0, Qt::AlignBottom | Qt::AlignRight);
    pl->addLayout(bl);
    m_popup->installEventFilter(this);
    m_memo->installEventFilter(this);
    m_line->installEventFilter(this);

    // Unlike the lookup combo, closing by the button accepts the memo's text.
    connect(m_button, &QToolButton::clicked, this, [this] { guarded([&] { isDroppedDown() ? closeUp(true) : dropDown(); }); });
    connect(ok, &QPushButton::clicked, this, [this] { guarded([&] { closeUp(true); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { guarded([&] { closeUp(false); }); });
}

// The text is split at CR LF, LF, CR and U+2028, empty pieces are dropped and the rest are joined
// with the separator. Blank lines vanish: "a\r\n\r\nb" becomes "a", separator, "b".
QString oneLineText(const QString& text, const QString& separator)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r|\u2028"));
    return text.split(breaks, Qt::SkipEmptyParts).join(separator);
}

// m_text keeps the whole text. The line shows its one-line form from the start.
void MemoEdit::setText(const QString& text)
{
    m_text = text;
    m_line->setText(oneLineText(text, m_options.lineSeparator));
    m_line->setCursorPosition(0);
}

void MemoEdit::setReadOnly(bool on)
{
    m_readOnly = on;
    m_memo->setReadOnly(on);
}

// A flag is used rather than popup visibility, so closeUp still knows the memo was down when an
// outside click has already hidden the popup.
bool MemoEdit::isDroppedDown() const { return m_down; }

void MemoEdit::dropDown()
{
    if (isDroppedDown())
        return;
    // The memo edits with LF only. The popup is at least as wide as the line, and its height comes
    // from the options.
    m_memo->setPlainText(QString(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    placePopup(this, m_popup, QSize(std::max(width(), m_options.dropDownSize.width()), m_options.dropDownSize.height()));
    m_down = true;
    m_popup->show();
    m_memo->setFocus();
}

void MemoEdit::closeUp(bool accept)
{
    if (m_closing)
        return;
    // m_closing stops the popup's own Hide event from re-entering closeUp.
    m_closing = true;
    const bool wasDown = isDroppedDown();
    if (accept && !m_readOnly) {
        // The memo keeps the record's own line breaks: CR LF between lines.
        QString text = m_memo->toPlainText();
        // Text with CR LF, or with no LF at all, gets CR LF. Text with bare LF keeps LF: "a\nb"
        // stays as it is.
        if (m_text.contains(QStringLiteral("\r\n")) || !m_text.contains(u'\n'))
            text.replace(u'\n', QStringLiteral("\r\n"));
        // Only a real change counts. If m_text is "a\r\nb" and the memo holds "a\nb", the
        // converted text equals m_text, so nothing is set or emitted.
        if (wasDown && text != m_text && text != QString(m_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))) {
            setText(text);
            emit editValueChanged();
        }
    }
    m_down = false;
    m_popup->hide();
    m_closing = false;
    // closedUp fires only when the memo was down, on rejection too.
    if (wasDown) {
        m_line->setFocus();
        emit closedUp(accept);
    }
}

bool MemoEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (watched == m_line && (ke->key() == Qt::Key_F4 || (ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier)))) {
            dropDown();
            return true;
        }
        if (watched == m_memo || watched == m_popup) {
            if (ke->key() == Qt::Key_Escape) {
                closeUp(false);
                return true;
            }
            // Ctrl+Enter accepts. A plain Enter stays a new line in the memo.
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && (ke->modifiers() & Qt::ControlModifier)) {
                closeUp(true);
                return true;
            }
        }
    } else if (event->type() == QEvent::Hide && watched == m_popup && !m_closing) {
        // Closed by a click outside: the text typed is kept.
        guarded([&] { closeUp(true); });
        // The Hide event still goes on as usual.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// =============================================================================================
// MemoDelegate

MemoDelegate::MemoDelegate(const MemoOptions& options, QObject* parent) : QStyledItemDelegate(parent), m_options(options) {}

// A string value is folded from its raw text. Other types are folded from the base class's display
// text.
QString MemoDelegate::displayText(const QVariant& value, const QLocale& locale) const
{
    // From the text itself: the base class has turned its line feeds into line separators already.
    if (value.typeId() == QMetaType::QString)
        return oneLineText(value.toString(), m_options.lineSeparator);
    return oneLineText(QStyledItemDelegate::displayText(value, locale), m_options.lineSeparator);
}

void MemoDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // One line, centred in the row like the other cells.
    option->displayAlignment = (option->displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
}

QWidget* MemoDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A cell that is not editable gets a read-only editor. Without the drop-down option, a plain
    // QPlainTextEdit edits in the cell itself.
    const bool readOnly = !(index.flags() & Qt::ItemIsEditable);
    if (!m_options.dropDown) {
        auto* memo = new QPlainTextEdit(parent);
        memo->setObjectName(QStringLiteral("memoEditor"));
        memo->setLineWrapMode(m_options.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        memo->setVerticalScrollBarPolicy(m_options.scrollBars);
        memo->setHorizontalScrollBarPolicy(m_options.scrollBars);
        memo->setReadOnly(readOnly);
        return memo;
    }
    auto* edit = new MemoEdit(parent, m_options);
    edit->setObjectName(QStringLiteral("memoEditor"));
    edit->setReadOnly(readOnly);
    auto* self = const_cast<MemoDelegate*>(this);
    // With postImmediately on, only an accepted close writes to the model at once.
    connect(edit, &MemoEdit::closedUp, self, [self, edit](bool accepted) {
        if (accepted && self->m_options.postImmediately)
            emit self->commitData(edit);
    });
    if (m_options.dropDownOnActivate)
        QMetaObject::invokeMethod(edit, [edit] { guarded([&] { edit->dropDown(); }); }, Qt::QueuedConnection);
    return edit;
}

void MemoDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = editText(index);
    if (auto* e = qobject_cast<MemoEdit*>(editor)) {
        // A dropped-down editor is left alone. The plain editor gets the text with LF only.
        if (!e->isDroppedDown())
            e->setText(text);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        m->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
}

void MemoDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Cells that are not editable are never written.
    if (!(index.flags() & Qt::ItemIsEditable))
        return;
    const QString old = editText(index);
    QString text;
    if (auto* e = qobject_cast<MemoEdit*>(editor)) {
        // MemoEdit's text already has its line breaks settled by closeUp. The plain editor's text
        // goes through the same rule here.
        text = e->text();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(editor)) {
        text = m->toPlainText();
        if (old.contains(QStringLiteral("\r\n")) || !old.contains(u'\n'))
            text.replace(u'\n', QStringLiteral("\r\n"));
    }
    if (text != old)
        model->setData(index, text, Qt::EditRole);
}

} // namespace kd
