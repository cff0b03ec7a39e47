#include "app/fmProgressBar.h"

#include "widgets/Metrics.h"

#include <QProgressBar>
#include <QScreen>

namespace kd {

TfmProgressBar* fmProgressBar = nullptr;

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
    // LED segments: narrow chunks with a gap of the groove between them.
    gOverall->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid palette(mid); background: palette(base); padding: 2px; }"
        "QProgressBar::chunk { background: palette(highlight); width: 6px; margin-right: 2px; }"));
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
