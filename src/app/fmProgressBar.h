#pragma once

#include <QDialog>

class QProgressBar;

namespace kd {

// The small stay-on-top window with one bar that the verification and posting runs drive. It has
// no operations of its own: the runs set its caption and the bar's maximum and position.
class TfmProgressBar : public QDialog {
    Q_OBJECT
public:
    // parent: the main window, on which it is centred when shown.
    explicit TfmProgressBar(QWidget* parent = nullptr);

    QProgressBar* gOverall = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The progress window, owned by the frame; created hidden at start-up.
extern TfmProgressBar* fmProgressBar;

} // namespace kd
