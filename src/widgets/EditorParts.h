#pragma once

// Parts the editors share: the drop-down button and popup frame, placing the popup on the
// screen, and the edit text of a cell. Only the editors' units include it.

#include <QModelIndex>
#include <QSize>
#include <QString>

class QFrame;
class QToolButton;
class QWidget;

namespace kd {

QToolButton* makeDropButton(QWidget* parent, const QString& name);
QFrame* makePopup(QWidget* owner, const QString& name);
void placePopup(QWidget* anchor, QWidget* popup, QSize size);
QString editText(const QModelIndex& index);

} // namespace kd
