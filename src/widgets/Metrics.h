#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace kd {

// The windows' pixel sizes (window and dialog sizes, minimum sizes, label, edit and button places,
// drop-down widths) are drawn for Tahoma 8 point at 96 DPI, whose text metrics are an average
// character width of 5 px and a line height of 13 px. Where the program's font is wider or taller
// (Tahoma is not on a Linux machine, and DejaVu Sans stands in for it), every such size grows with
// it: widths by the ratio of the average character widths, heights by the ratio of the line heights,
// each as the platform reports it in whole pixels. A ratio below 1 counts as 1: the designed sizes
// are the least ones.
struct DesignMetrics {
    static constexpr int AverageCharWidth = 5;
    static constexpr int LineHeight = 13;
};

// The font the windows are designed in: "Tahoma" 8 point, as this machine resolves it.
QFont designFont();

// The ratios of a font's metrics to the designed ones.
struct DesignScale {
    double x = 1.0;   // widths
    double y = 1.0;   // heights

    int width(int designPx) const;
    int height(int designPx) const;
    QSize size(const QSize& design) const;
    QSize size(int designWidth, int designHeight) const { return size(QSize(designWidth, designHeight)); }
    QPoint point(const QPoint& design) const;
    QRect rect(const QRect& design) const;
    QRect rect(int left, int top, int designWidth, int designHeight) const
    {
        return rect(QRect(left, top, designWidth, designHeight));
    }
};

// The scale of a font (by default the design font).
DesignScale designScale(const QFont& font = designFont());

// A designed width or height, and a designed size, in the pixels of the design font here.
int scaledPx(int designPx);
int scaledHeightPx(int designPx);
QSize scaledSize(const QSize& design);

} // namespace kd
