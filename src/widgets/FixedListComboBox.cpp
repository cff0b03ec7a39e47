// The fixed-list combo box, which takes only the values of its list, and its grid delegate.

#include "widgets/Editors.h"

#include "widgets/EditorParts.h"

#include <QCompleter>
#include <QLineEdit>
#include <QValidator>

namespace kd {

namespace {

class ListValidator : public QValidator {
public:
    ListValidator(const QStringList* items, QObject* parent) : QValidator(parent), m_items(items) {}
    // Accepts a case-insensitive match of an item, keeps a prefix of one as Intermediate and
    // rejects the rest. With items "Open" and "Closed", "cl" is Intermediate, "closed" Acceptable
    // and "x" Invalid. With an empty list only the empty text gets through.
    State validate(QString& input, int&) const override
    {
        if (m_items->isEmpty())
            return input.isEmpty() ? Intermediate : Invalid;
        if (input.isEmpty())
            return Intermediate;
        bool prefix = false;
        for (const QString& item : *m_items) {
            if (item.compare(input, Qt::CaseInsensitive) == 0)
                return Acceptable;
            if (item.startsWith(input, Qt::CaseInsensitive))
                prefix = true;
        }
        return prefix ? Intermediate : Invalid;
    }

private:
    // Points at the combo's own m_items, so a later setItems changes what is accepted without a
    // new validator.
    const QStringList* m_items;
};

} // namespace

FixedListComboBox::FixedListComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setValidator(new ListValidator(&m_items, this));
    // Only a choice from the drop-down (activated) announces a value; typing alone does not.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { emit editValueChanged(currentText()); });
}

void FixedListComboBox::setItems(const QStringList& items)
{
    // The current text is saved because clear() empties it, and it is restored once the new items
    // and completer are in place.
    const QString text = currentText();
    m_items = items;
    clear();
    addItems(items);
    auto* c = new QCompleter(m_items, this);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::InlineCompletion);
    setCompleter(c);
    setEditText(text);
}

void FixedListComboBox::setDropDownWidth(int width) { view()->setMinimumWidth(width); }

QString FixedListComboBox::listValue(const QString& text) const
{
    for (const QString& item : m_items)
        if (item.compare(text, Qt::CaseInsensitive) == 0)
            return item;
    return {};
}

void FixedListComboBox::setValue(const QString& value)
{
    // The lookup here is case-sensitive. A value not in the list, or in a different case, leaves
    // no item selected but still shows as the edit text.
    const int i = m_items.indexOf(value);
    if (i >= 0)
        setCurrentIndex(i);
    else {
        setCurrentIndex(-1);
        setEditText(value);   // a value from elsewhere still shows
    }
}

FixedListDelegate::FixedListDelegate(const FixedListOptions& options, QObject* parent)
    : QStyledItemDelegate(parent), m_options(options)
{
}

QWidget* FixedListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* c = new FixedListComboBox(parent);
    c->setObjectName(QStringLiteral("fixedListEditor"));
    c->setItems(m_options.items);
    c->setDropDownWidth(m_options.dropDownWidth);
    // createEditor is const, so the delegate is cast to non-const to act as the receiver and to
    // emit commitData.
    auto* self = const_cast<FixedListDelegate*>(this);
    connect(c, &FixedListComboBox::editValueChanged, self, [self, c] {
        if (self->m_options.immediatePost)
            emit self->commitData(c);
    });
    return c;
}

void FixedListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* c = qobject_cast<FixedListComboBox*>(editor))
        c->setValue(editText(index));
}

void FixedListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* c = qobject_cast<FixedListComboBox*>(editor);
    if (!c)
        return;
    // Only a value of the list is accepted; anything else leaves the cell as it was.
    const QString v = c->listValue(c->currentText());
    if (!v.isEmpty() && v != editText(index))
        model->setData(index, v, Qt::EditRole);
}

} // namespace kd
