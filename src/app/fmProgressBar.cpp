#include "app/fmProgressBar.h"

#include "widgets/Metrics.h"

#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>

namespace kd {

TfmProgressBar* fmProgressBar = nullptr;

namespace {

constexpr int Chunk = 6, Gap = 2, Padding = 2;

// The bar repaints when its position has moved by a segment's width or more (or reached an end):
// a run steps it once per document, and a step within a segment shows nothing new.
class SegmentStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ProgressBarChunkWidth)
            return Chunk + Gap;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// LED segments: narrow chunks with a gap of the groove between them, inside a thin frame, each
// segment shown once the position has reached its start. Painted with a few rectangle fills.
class SegmentBar : public QProgressBar {
public:
    explicit SegmentBar(QWidget* parent) : QProgressBar(parent)
    {
        // The widget does not own its style: the style goes with it as its child.
        auto* style = new SegmentStyle;
        style->setParent(this);
        setStyle(style);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Mid));
        p.fillRect(rect().adjusted(1, 1, -1, -1), pal.color(QPalette::Base));
        const QRect groove = rect().adjusted(1 + Padding, 1 + Padding, -1 - Padding, -1 - Padding);
        const qint64 span = qint64(maximum()) - minimum();
        if (span <= 0 || groove.width() <= 0)
            return;
        const int filled = int(groove.width() * (qint64(value()) - minimum()) / span);
        const QColor chunk = pal.color(QPalette::Highlight);
        for (int x = 0; x < filled; x += Chunk + Gap)
            p.fillRect(groove.x() + x, groove.y(), qMin(Chunk, groove.width() - x), groove.height(), chunk);
    }
};

} // namespace

TfmProgressBar::TfmProgressBar(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmProgressBar"));
    setWindowTitle(QStringLiteral("Compressing Files..."));
    setModal(false);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    const DesignScale scale = designScale(font());
    setFixedSize(scale.size(294, 48));

    gOverall = new SegmentBar(this);
    gOverall->setObjectName(QStringLiteral("gOverall"));
    gOverall->setGeometry(scale.rect(6, 14, 280, 21));
    gOverall->setRange(0, 100);
    gOverall->setValue(0);
    gOverall->setTextVisible(false);
}

void TfmProgressBar::showEvent(QShowEvent* event)
{
    // Centred on the main window, its owner, each time it is shown.
    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->frameGeometry();
        move(frame.center() - rect().center());
    }
    QDialog::showEvent(event);
}

} // namespace kd
