#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kd {

// The frame's list of open windows: entries of a text and the object (the window) it stands for,
// with a selected entry that the Window menu marks with a check.
class WindowList : public QObject {
    Q_OBJECT
public:
    explicit WindowList(QObject* parent = nullptr) : QObject(parent) {}

    int addItem(const QString& text, QObject* object);
    void deleteItem(int index);              // out of range: ignored
    int indexOfObject(const QObject* object) const;   // -1 when no entry holds it
    int count() const { return int(m_items.size()); }
    QString text(int index) const;
    QObject* object(int index) const;

    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int index) { m_itemIndex = (index >= 0 && index < count()) ? index : -1; }

signals:
    void changed();

private:
    struct Item {
        QString text;
        QPointer<QObject> object;
    };
    QList<Item> m_items;
    int m_itemIndex = -1;
};

} // namespace kd
