#include "app/fmProgressBar.h"

#include "widgets/Metrics.h"

#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QStyleOption>
#include <QScreen>

namespace kd {

TfmProgressBar* fmProgressBar = nullptr;

namespace {

constexpr int Chunk = 6, Gap = 2, Padding = 2;

// LED segments: narrow chunks with a gap of the groove between them, inside a thin frame, each
// segment shown once the position has reached its start; painted with a few rectangle fills. The
// bar repaints when its position has moved by a segment's width or more (or reached an end): a run
// steps it once per document, and a step within a segment shows nothing new.
class SegmentStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ProgressBarChunkWidth)
            return Chunk + Gap;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* p,
                     const QWidget* widget) const override
    {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (element != CE_ProgressBar || !bar) {
            QProxyStyle::drawControl(element, option, p, widget);
            return;
        }
        const QRect r = bar->rect;
        p->fillRect(r, bar->palette.color(QPalette::Mid));
        p->fillRect(r.adjusted(1, 1, -1, -1), bar->palette.color(QPalette::Base));
        const QRect groove = r.adjusted(1 + Padding, 1 + Padding, -1 - Padding, -1 - Padding);
        const qint64 span = qint64(bar->maximum) - bar->minimum;
        if (span <= 0 || groove.width() <= 0)
            return;
        const qint64 done = qBound(qint64(0), qint64(bar->progress) - bar->minimum, span);
        const int filled = int(groove.width() * done / span);
        const QColor chunk = bar->palette.color(QPalette::Highlight);
        for (int x = 0; x < filled; x += Chunk + Gap)
            p->fillRect(groove.x() + x, groove.y(), qMin(Chunk, groove.width() - x), groove.height(), chunk);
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

    gOverall = new QProgressBar(this);
    gOverall->setObjectName(QStringLiteral("gOverall"));
    gOverall->setGeometry(scale.rect(6, 14, 280, 21));
    gOverall->setRange(0, 100);
    gOverall->setValue(0);
    gOverall->setTextVisible(false);
    // The bar does not own its style: the style goes with the window as its child.
    auto* style = new SegmentStyle;
    style->setParent(this);
    gOverall->setStyle(style);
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
