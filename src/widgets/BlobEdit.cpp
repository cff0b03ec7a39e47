// The blob editor: a placeholder text with a button that hands the value to the program, and its
// grid delegate.

#include "widgets/Editors.h"

#include "widgets/Dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace kd {

// Shows a read-only line next to a "..." button that takes no focus, so clicking it leaves focus
// on the line, which is the focus proxy. A click runs onButtonClick through guarded, and only when
// one is set. The delegate's editor sets that callback to run the delegate's handler on the cell
// and then reread the cell, so the placeholder follows whatever the handler wrote. The grid and
// the editor never show the bytes themselves, only a placeholder.
BlobEdit::BlobEdit(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("blobText"));
    m_edit->setReadOnly(true);
    m_edit->setFrame(false);
    lay->addWidget(m_edit, 1);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("blobButton"));
    m_button->setText(QStringLiteral("..."));
    m_button->setFocusPolicy(Qt::NoFocus);
    lay->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (onButtonClick)
            guarded(onButtonClick);
    });
}

void BlobEdit::setText(const QString& text) { m_edit->setText(text); }

BlobDelegate::BlobDelegate(ButtonHandler handler, QObject* parent) : QStyledItemDelegate(parent), m_handler(std::move(handler)) {}

QString BlobDelegate::placeholder(const QVariant& value)
{
    // A byte array counts as empty by its bytes, and any other type by its text, so an empty
    // string also gives the lower-case placeholder.
    const bool empty = !value.isValid() || value.isNull()
                       || (value.typeId() == QMetaType::QByteArray ? value.toByteArray().isEmpty() : value.toString().isEmpty());
    return empty ? QStringLiteral("(blob)") : QStringLiteral("(BLOB)");
}

QString BlobDelegate::displayText(const QVariant& value, const QLocale&) const { return placeholder(value); }

QWidget* BlobDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* e = new BlobEdit(parent);
    e->setObjectName(QStringLiteral("blobEditor"));
    // The persistent index follows the cell if rows move while the editor is open, and turns
    // invalid if the row goes, in which case the handler is skipped but the placeholder is still
    // refreshed.
    const QPersistentModelIndex pidx(index);
    const BlobDelegate* self = this;
    e->onButtonClick = [self, pidx, e] {
        if (self->m_handler && pidx.isValid())
            self->m_handler(pidx);
        e->setText(placeholder(pidx.data(Qt::EditRole)));
    };
    return e;
}

void BlobDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* e = qobject_cast<BlobEdit*>(editor))
        e->setText(placeholder(index.data(Qt::EditRole)));
}

} // namespace kd
