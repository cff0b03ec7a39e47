#pragma once

#include <QDialog>

class QLabel;
class QFrame;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace kd {

// The about box: the program, its version and the machine it runs on, and the program's history.
// A popup without a title bar; BtnOk closes it. Every caption is filled when it is created.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    // Fills the operating-system, volume serial, memory and version captions and the icon.
    void InitializeCaptions();
    // Copies the application's icon into AppImg.
    void GetAppImage();
    // Shows the history file's text; a missing or unreadable file fails with the file-open error.
    void LoadHistory(const QString& path);
    // The history file beside the program: the program folder, then the name ('\' read as '/').
    static QString HistoryPath(const QString& historyFile);

    QLabel* lbMemAvailable = nullptr;
    QLabel* PhysMem = nullptr;
    QLabel* OS = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* lbAppName = nullptr;
    QLabel* AppImg = nullptr;
    QLabel* lbAbout = nullptr;
    QLabel* lbCopyright = nullptr;       // "Copyright", five blanks and the program's years
    QLabel* lbSymbol = nullptr;          // the sign over the five blanks
    QLabel* Label1 = nullptr;
    QTextEdit* edHistory = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* lbUserName = nullptr;
    QLabel* lbCompanyName = nullptr;
    QLabel* lbProductID = nullptr;
    QLineEdit* edIPAdd = nullptr;
    QPushButton* BtnOk = nullptr;

private:
    void FormCreate();
};

} // namespace kd
