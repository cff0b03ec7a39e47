// The spin box delegate of whole-number columns.

#include "widgets/Editors.h"

#include "widgets/EditorParts.h"

#include <QSpinBox>
#include <climits>

namespace kd {

// Edits a cell as a whole number in a frameless spin box that spans the full int range. Loading
// parses the trimmed text that editText gives for the index, and shows 0 when that text is not a
// number. Saving applies any typed text first, then writes the number back only when its text
// differs from the cell's, so an unchanged value leaves the model alone.
QWidget* SpinDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QStringLiteral("spinEditor"));
    s->setRange(INT_MIN, INT_MAX);
    s->setFrame(false);
    return s;
}

void SpinDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        bool ok = false;
        const int v = editText(index).trimmed().toInt(&ok);
        s->setValue(ok ? v : 0);
    }
}

void SpinDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<QSpinBox*>(editor)) {
        s->interpretText();
        const QString text = QString::number(s->value());
        if (text != editText(index))
            model->setData(index, text, Qt::EditRole);
    }
}

} // namespace kd
