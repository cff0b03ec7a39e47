/*
 * Keeps entries in the order they were added and emits changed after each real add or delete,
 * moving the selection so it stays on the same entry.
 */
#include "app/WindowList.h"

namespace kd {

int WindowList::addItem(const QString& text, QObject* object)
{
    m_items.append({text, object});
    emit changed();
    return count() - 1;
}

void WindowList::deleteItem(int index)
{
    if (index < 0 || index >= count())
        return;
    m_items.removeAt(index);
    // Deleting the selected entry clears the selection; deleting one before it shifts it down:
    // selection 3, delete 1, selection 2.
    if (m_itemIndex == index)
        m_itemIndex = -1;
    else if (m_itemIndex > index)
        --m_itemIndex;
    emit changed();
}

int WindowList::indexOfObject(const QObject* object) const
{
    if (!object)
        return -1;
    for (int i = 0; i < count(); ++i)
        if (m_items[i].object == object)
            return i;
    return -1;
}

QString WindowList::text(int index) const
{
    return (index >= 0 && index < count()) ? m_items[index].text : QString();
}

QObject* WindowList::object(int index) const
{
    // A window already destroyed reads as nullptr through the QPointer, while its entry stays.
    return (index >= 0 && index < count()) ? m_items[index].object.data() : nullptr;
}

} // namespace kd
