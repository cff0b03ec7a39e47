#include "app/fmProgressBar.h"

#include "widgets/Metrics.h"

#include <QPainter>
#include <QProgressBar>
#include <QScreen>

namespace kd {

TfmProgressBar* fmProgressBar = nullptr;

namespace {

// LED segments: narrow chunks with a gap of the groove between them, inside a thin frame. Painted
// with a few rectangle fills, since the runs repaint the bar as they go, document by document.
class SegmentBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent*) override
    {
        constexpr int Chunk = 6, Gap = 2, Padding = 2;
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
            p.fillRect(groove.x() + x, groove.y(), qMin(Chunk, filled - x), groove.height(), chunk);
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
