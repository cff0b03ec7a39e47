#include "widgets/Metrics.h"

#include <QFontMetrics>
#include <QtMath>

#include <algorithm>

namespace kd {

QFont designFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    return f;
}

int DesignScale::width(int designPx) const { return qRound(designPx * x); }

int DesignScale::height(int designPx) const { return qRound(designPx * y); }

QSize DesignScale::size(const QSize& design) const { return QSize(width(design.width()), height(design.height())); }

QPoint DesignScale::point(const QPoint& design) const { return QPoint(width(design.x()), height(design.y())); }

QRect DesignScale::rect(const QRect& design) const
{
    // Edges are scaled, not the size on its own: neighbouring controls keep their gaps.
    const QPoint topLeft = point(design.topLeft());
    const QPoint bottomRight = point(design.topLeft() + QPoint(design.width(), design.height()));
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

DesignScale designScale(const QFont& font)
{
    // Whole pixels, as the designed figures are: the platform's own rounded metrics on both sides.
    const QFontMetrics fm(font);
    DesignScale s;
    s.x = std::max(1.0, double(fm.averageCharWidth()) / DesignMetrics::AverageCharWidth);
    s.y = std::max(1.0, double(fm.height()) / DesignMetrics::LineHeight);
    return s;
}

int scaledPx(int designPx) { return designScale().width(designPx); }

int scaledHeightPx(int designPx) { return designScale().height(designPx); }

QSize scaledSize(const QSize& design) { return designScale().size(design); }

} // namespace kd
