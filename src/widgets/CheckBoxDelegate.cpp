// The check box of a Boolean column: painted in the cell and toggled by a click or the space bar.

#include "widgets/Editors.h"

#include "widgets/EditorParts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kd {

// The check box stands for a text value: a cell whose edit text equals the checked string shows as
// checked, and any other text shows as unchecked. A toggle writes the other string through the
// model's EditRole. Cells that are not editable draw a disabled box and ignore events.
CheckBoxDelegate::CheckBoxDelegate(QObject* parent, const QString& checked, const QString& unchecked)
    : QStyledItemDelegate(parent), m_checked(checked), m_unchecked(unchecked)
{
}

void CheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    QStyleOptionButton box;
    // The indicator's size comes from the style, and only its position is then moved to the cell's
    // centre.
    box.rect = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, w);
    box.rect.moveCenter(option.rect.center());
    box.state = QStyle::State_Enabled | (editText(index) == m_checked ? QStyle::State_On : QStyle::State_Off);
    if (!(index.flags() & Qt::ItemIsEditable))
        box.state &= ~QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, w);
}

bool CheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem&,
                                   const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsEditable))
        return false;
    // Only a left-button release or the space key toggles the box, and any other event is left to
    // the view.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true;   // the first click already toggled
    } else if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Space)
            return false;
    } else {
        return false;
    }
    // Any text other than the checked string toggles to the checked string, so a cell holding
    // neither value becomes checked on its first click.
    const QString now = editText(index) == m_checked ? m_unchecked : m_checked;
    model->setData(index, now, Qt::EditRole);
    return true;
}

} // namespace kd
