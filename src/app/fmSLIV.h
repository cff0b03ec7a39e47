#pragma once

#include "app/DovanFormat.h"
#include "app/RunProgress.h"
#include "app/fmMain.h"
#include "core/DocumentKind.h"
#include "core/Variant.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QSplitter;

namespace kd {

class ClientDataSet;
class GridView;
class QueryAnswers;
struct ImportFieldSpec;
class LookupComboBox;
class TfmMain;

// The import window: one batch of the firm's invoices or credit notes, loaded from the two text
// files, verified against the accounting database and posted. It lives in a child window of the
// frame's MDI area, and keeps its own document kind, copy of the options path and accounting server
// object.
class TfmSLIV : public QWidget {
    Q_OBJECT
public:
    // Creates a window of the kind inside the frame's MDI area, with the shared pieces the frame
    // hands it, and runs its creation steps; a failing step is shown by the error report and the
    // window stays as far as it was built.
    TfmSLIV(TfmMain& owner, const DocumentKind& kind, ImportWindowParts parts);
    ~TfmSLIV() override;

    // Opens a new import window of the kind with the frame's shared pieces.
    static TfmSLIV* create(TfmMain& owner, const DocumentKind& kind);

    // What the window imports: its caption, business object ("SL_IV", "SL_CN") and ledger table
    // ("AR_IV", "AR_CN"); fixed for the window's life.
    const DocumentKind& kind() const { return FKind; }

    // The progress window the frame handed this window (none without one).
    TfmProgressBar* progressBar() const { return m_parts.progressBar; }

    // ---- state of the window
    Layout AFType = Layout::FixedWidth;  // layout of the loaded batch
    QString sOptionPath;                 // copied from the frame at creation
    Variant ComServer;                   // this window's accounting server object
    Variant BizObject;                   // business object of the latest posting run
    // Header and detail lines during a load, findings during a verification; each run makes and
    // frees its own.
    std::unique_ptr<QStringList> lSLM;
    std::unique_ptr<QStringList> lSLD;

    // ---- datasets (owned by the window): the grids show them directly
    ClientDataSet* cdsMain = nullptr;
    ClientDataSet* cdsDetail = nullptr;

    // ---- components: the child window around it; the widgets are the window's own, found by their
    // component names from outside
    QMdiSubWindow* subWindow() const { return m_subWindow; }

    // ---- creation and decoration
    void FormCreate();
    void FormDestroy();
    void Decorate();

    // ---- master/detail link of the lines on the document number
    void LinkData();
    void UnLinkData();

    // ---- the code mappings of a verification, asked of ComServer (fmSLIVVerify.cpp); during a
    // run, each question once
    // The Code of the first row of ATable whose AFld contains ACode as it stands ('%' and '_' are
    // no wildcards); empty when none does, and for a blank code (no query).
    QString GetCode(const QString& ACode, const QString& ATable, const QString& AFld);
    // The first unit of "UOMList" (read at each call; blank lines skipped) that the item has, as
    // stored; AType when it has none of them.
    QString GetUOM(const QString& ACode, const QString& AType);
    // The answers of this window's Verify run while it goes on; none otherwise.
    QueryAnswers* runAnswers = nullptr;

    // ---- the long commands; each runs inside the frame's ShowWait
    void btnGetFileClick();
    void btnVerifyClick();               // fmSLIVVerify.cpp
    void btnPostClick();                 // fmSLIVPost.cpp

    // ---- loading (fmSLIVLoad.cpp); the file format itself is DovanFormat's
    void LoadFilesProc();
    void ClearData();
    // Fills the datasets from the records of the lines in lSLM and lSLD, by AFType and the kind.
    void CuttingData();
    // DovanFormat's, under the window's names.
    static QString ValueOfBarStr(const QString& AStr, int AIndex);
    static long double RoundToDigit(long double AValue, short ADigit);
    static Layout LayoutOfFileName(const QString& AFileName);
    static QStringList ReadTextLines(const QString& AFileName);

    // ---- remembered project and location
    void edProjectPropertiesEditValueChanged();
    void edLocationPropertiesEditValueChanged();

    // ---- popup commands on the header grid; refused while a run of the window is under way
    void MarkHighlighted1Click();
    void ClearHighlighted1Click();
    void MarkAll1Click();
    void ClearAll1Click();

    // ---- maximize: the window fills the MDI area but is never put into the maximized state.
    // command is a system command value (SC_MAXIMIZE 0xF030, low four bits ignored); returns true
    // when the rule handled it, false when the standard handling should run.
    bool WMSysCommand(int command);
    int maximizeCount() const { return FCount; }
    static constexpr int SC_MAXIMIZE = 0xF030;

    // ---- one long command at a time
    // A long command of this window (load, verify, post) runs; a second one of the same window and
    // the window's closing do not take effect until it ends (a close asked for meanwhile is carried
    // out when the run ends).
    bool isRunning() const { return FRunning; }
    class RunLock {
    public:
        explicit RunLock(TfmSLIV& window);
        ~RunLock();
        RunLock(const RunLock&) = delete;
        RunLock& operator=(const RunLock&) = delete;
        bool taken() const { return m_taken; }   // false: another run of the window is going on
    private:
        TfmSLIV& m_window;
        bool m_taken;
    };

    // Holds the window's grids for a verification or posting run: they take no input that moves,
    // edits or deletes records (scrolling stays), and neither follow the run's cursor nor repaint
    // per record; when the hold ends they show the records once, as the run left them.
    class ViewHold {
    public:
        explicit ViewHold(TfmSLIV& window);
        ~ViewHold();
        ViewHold(const ViewHold&) = delete;
        ViewHold& operator=(const ViewHold&) = delete;
    private:
        TfmSLIV& m_window;
    };

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Runs a mark command in the frame's wait wrapper, unless a run of the window owns the marks.
    void MarkWhenIdle(const std::function<void()>& mark);

    // ---- widgets
    GridView* gvMain = nullptr;          // header grid, over cdsMain
    GridView* gvDetail = nullptr;        // line grid, over cdsDetail (the current document's lines)
    QSplitter* cxSplitter = nullptr;
    QWidget* PnlTop = nullptr;
    QPushButton* btnGetFile = nullptr;
    QPushButton* btnVerify = nullptr;
    QPushButton* btnPost = nullptr;
    QLabel* lbProject = nullptr;
    QLabel* Label1 = nullptr;
    LookupComboBox* edProject = nullptr;
    LookupComboBox* edLocation = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* MarkHighlighted1 = nullptr;
    QAction* ClearHighlighted1 = nullptr;
    QAction* MarkAll1 = nullptr;
    QAction* ClearAll1 = nullptr;

    void buildComponents();
    // The view's columns from its dataset's table, with the check box and memo editors.
    void addColumns(GridView* view, const QList<ImportFieldSpec>& fields);
    void buildHeaderGrid();
    void buildDetailGrid();
    void buildPanel();
    void defineDataSets();

    TfmMain& m_owner;
    const DocumentKind FKind;
    ImportWindowParts m_parts;
    QMdiSubWindow* m_subWindow = nullptr;
    int FCount = 0;
    bool FRunning = false;
    bool FCloseRequested = false;
    bool FMainControlsOff = false;      // the load holds the grids' updates
    bool FDetailControlsOff = false;
    QString FHeaderFileName;            // the files of the batch being loaded, named in its records
    QString FDetailFileName;

    // Verification and posting: each run works through DocumentVerifier or DocumentPoster over
    // the window's datasets; the window keeps the progress window, the pump and the messages.
    void VerifyDocumentsProc(int& i);
    void PostDocumentsProc(int& i);
    // A run's progress in the progress window: the caption followed by the document's number, the
    // bar at the document's position; then pending messages are let through once.
    RunProgress runProgress(const QString& caption) const;
};

} // namespace kd
