// A delegate that lets each row choose the delegate of its cell.

#include "widgets/Editors.h"

#include <QPainter>

namespace kd {

// Routes each item-view call to a sub-delegate that the chooser picks for the cell's index, and
// falls back to the plain styled behaviour when the chooser returns null. Painting and size hints
// ask the chooser with false; editor creation and editor events ask it with true. An editor made
// by a sub-delegate is tagged with that delegate. Its later data, model and geometry calls then go
// back to the same delegate without asking the chooser again. The sub-delegate's commit and close
// signals are relayed through this delegate, so the view receives them as its own.
PerRowDelegate::PerRowDelegate(Chooser chooser, QObject* parent) : QStyledItemDelegate(parent), m_chooser(std::move(chooser)) {}

void PerRowDelegate::adopt(QAbstractItemDelegate* delegate)
{
    if (!delegate)
        return;
    // Qt::UniqueConnection keeps a sub-delegate that creates many editors from being connected
    // more than once, which would relay each commit or close twice.
    connect(delegate, &QAbstractItemDelegate::commitData, this, &QAbstractItemDelegate::commitData, Qt::UniqueConnection);
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, &QAbstractItemDelegate::closeEditor, Qt::UniqueConnection);
}

QAbstractItemDelegate* PerRowDelegate::owner(QWidget* editor) const
{
    // An editor made by the fallback path carries no such property, so value() on the empty
    // QVariant gives nullptr and the base class handles that editor.
    return editor ? editor->property("kdDelegate").value<QAbstractItemDelegate*>() : nullptr;
}

void PerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = m_chooser(index, false))
        d->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QSize PerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = m_chooser(index, false))
        return d->sizeHint(option, index);
    return QStyledItemDelegate::sizeHint(option, index);
}

QWidget* PerRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QAbstractItemDelegate* d = m_chooser(index, true);
    if (!d)
        return QStyledItemDelegate::createEditor(parent, option, index);
    // Connecting signals changes this object while createEditor is const, hence the cast.
    const_cast<PerRowDelegate*>(this)->adopt(d);
    QWidget* e = d->createEditor(parent, option, index);
    if (e) {
        e->setProperty("kdDelegate", QVariant::fromValue(d));
        // The sub-delegate's own filter handles Enter, Escape and focus for its editor; the view
        // installs ours, which forwards to the same logic.
    }
    return e;
}

void PerRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = owner(editor))
        d->setEditorData(editor, index);
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void PerRowDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = owner(editor))
        d->setModelData(editor, model, index);
    else
        QStyledItemDelegate::setModelData(editor, model, index);
}

void PerRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (QAbstractItemDelegate* d = owner(editor))
        d->updateEditorGeometry(editor, option, index);
    else
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

bool PerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (QAbstractItemDelegate* d = m_chooser(index, true))
        return d->editorEvent(event, model, option, index);
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace kd
