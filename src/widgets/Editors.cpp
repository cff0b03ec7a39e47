// The parts the editors share (EditorParts.h). Each editor and its grid delegate has a unit of its
// own, named after the editor.

#include "widgets/EditorParts.h"

#include <QFrame>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace kd {

QToolButton* makeDropButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setArrowType(Qt::DownArrow);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::ArrowCursor);
    return b;
}

QFrame* makePopup(QWidget* owner, const QString& name)
{
    auto* f = new QFrame(owner, Qt::Popup);
    f->setObjectName(name);
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// Opens the popup below the anchor. If it would pass the screen's usable bottom it goes above the
// anchor, and if it passes the right edge it is shifted left, but never past the left edge. E.g. a
// 300-pixel-wide popup at x 1800 on a screen ending at 1919 moves to x 1619.
void placePopup(QWidget* anchor, QWidget* popup, QSize size)
{
    popup->resize(size);
    QPoint pos = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (QScreen* s = anchor->screen()) {
        const QRect avail = s->availableGeometry();
        if (pos.y() + size.height() > avail.bottom())
            pos.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - size.height());
        if (pos.x() + size.width() > avail.right())
            pos.setX(std::max(avail.left(), avail.right() - size.width()));
    }
    popup->move(pos);
}

QString editText(const QModelIndex& index)
{
    const QVariant v = index.data(Qt::EditRole);
    // A cell with no edit data yields an empty string rather than a converted variant.
    return v.isValid() ? v.toString() : QString();
}

} // namespace kd
