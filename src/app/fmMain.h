#pragma once

#include "app/KeyLocks.h"
#include "core/Variant.h"
#include "data/ClientDataSet.h"
#include "widgets/GridView.h"   // Editors.h needs the complete view type
#include "widgets/Editors.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QUrl;

namespace kd {

struct DocumentKind;
class ClientDataSet;
class QueryAnswers;
class TdmKelvra;
class TfmMain;
class TfmProgressBar;
class TKelvraComLookup;
class WindowList;

// What the frame reaches beyond itself: the windows its commands open and the desktop's services.
// The program's start-up hands the frame the real ones; tests hand it scripted ones.
class FrameSeams {
public:
    virtual ~FrameSeams() = default;

    // Whether this build has the window a command opens; a command without one is not offered.
    virtual bool hasImportWindow() const = 0;
    virtual bool hasOptionsEditor() const = 0;
    virtual bool hasAboutBox() const = 0;
    // The import window of a kind: created with the frame as owner, it does its own work at creation.
    virtual void createImportWindow(TfmMain& owner, const DocumentKind& kind) = 0;
    // The options editor, shown modally on the options file.
    virtual void showOptions(const QString& optionPath) = 0;
    // The about box with the history file (relative to the program folder).
    virtual void showAbout(const QString& historyFile) = 0;
    // The shell's "open" of a web address.
    virtual bool openUrl(const QUrl& url) = 0;
    // The Caps Lock and Num Lock state, read when the application goes idle.
    virtual KeyLockState keyLockState() = 0;
};

// What the frame hands each import window when it is made: the shared lookup lists, the progress
// window, and the lookup views, which the frame makes when they are first asked for.
struct ImportWindowParts {
    TdmKelvra* dataModule = nullptr;
    TfmProgressBar* progressBar = nullptr;
    std::function<TKelvraComLookup*()> lookupViews;
};

// The frame window: menus, status bar, the backup warning, the window list, and the start-up work.
// The import windows open inside its MDI area.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(std::unique_ptr<FrameSeams> seams, QWidget* parent = nullptr);
    // Closes and frees the import windows first, then the lookup views, the progress window and the
    // data module.
    ~TfmMain() override;

    // ---- what the other windows read
    Variant BizApp;                       // the accounting server object for the program's life
    int lTime = 60;                       // timer ticks during which the warning blinks
    std::unique_ptr<ClientDataSet> cdsProfile;
    QString sOptionPath;                  // the options file, fixed at start-up
    QString AProdName;                    // "InternalName" of the program's version record
    // The kind of the latest import window opened: its caption, business object and ledger table.
    QString lCaption;
    QString lBizType;
    QString vBizType;

    // ---- start-up work (run by the entry right after construction)
    void FormCreate();

    // ---- what the import windows share, owned by the frame. The entry makes the data module and
    // then the progress window (hidden) right after the frame's start-up work; the lookup views are
    // made on the first call of lookupViews(), when the first import window decorates itself.
    TdmKelvra* createDataModule();
    TfmProgressBar* createProgressBar();
    TdmKelvra* dataModule() const { return m_dataModule.get(); }
    TfmProgressBar* progressBar() const { return m_progressBar.get(); }
    TKelvraComLookup* lookupViews();
    ImportWindowParts importWindowParts();

    // Runs aMethod at once under the wait cursor, then shows its elapsed time; what aMethod raises
    // passes on unchanged.
    void ShowWait(const std::function<void()>& aMethod);

    // ---- options record in the accounting database
    void GetDBReg(ClientDataSet& ACDS, const QString& ARName);
    void LoadOptionsFromDB();
    void SaveToDBReg(const QString& AFileName, const QString& ARName);
    QString DBRegName(const QString& ARName) const;

    // ---- record checks of the verification, through BizApp (RecordChecks.cpp); during a run,
    // each question once
    // True when lBizObj has a row whose lKeyField equals lKeyValue (or, with a condition lSQL of the
    // program's own making, a row that meets it). A null key value sends no query and answers false.
    bool VerifyRecord(const QString& lBizObj, const QString& lKeyField, const QString& lSQL, const Variant& lKeyValue);
    // True when the item has exactly this unit of measure.
    bool VerifyStock(const QString& lItemCode, const QString& lUOM);
    // The answers of the Verify run under way; none otherwise.
    QueryAnswers* runAnswers = nullptr;

    // ---- components
    QMdiArea* mdiArea() const { return m_mdiArea; }
    WindowList* dxBarListWindows = nullptr;
    QTimer* Timer1 = nullptr;
    int Timer1Tag = 0;                    // the timer's tick counter
    QLabel* edApplicationMessage = nullptr;
    QLabel* dxbs_CapsLock = nullptr;
    QLabel* dxbs_NumLock = nullptr;
    QLabel* dxbs_Version = nullptr;
    QLabel* lbWarning = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

    QAction* dxbb_CloseAll = nullptr;
    QAction* FileExit1 = nullptr;
    QAction* dxbbSL_IV = nullptr;
    QAction* dxbb_SLCN = nullptr;
    QAction* dxbb_Options = nullptr;
    QAction* WindowArrange1 = nullptr;
    QAction* WindowCascade1 = nullptr;
    QAction* WindowMinimizeAll1 = nullptr;
    QAction* WindowTileHorizontal1 = nullptr;
    QAction* WindowTileVertical1 = nullptr;
    QAction* actWindowList = nullptr;
    QAction* dxbb_UserGuide = nullptr;
    QAction* dxbb_About = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuSales = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuWindow = nullptr;
    QMenu* mnuHelp = nullptr;
    // The edit repository's memo item: the value as text in the cell, edited in a drop-down memo
    // that does not open by itself and posts at once. The import windows' status columns use it.
    MemoOptions cxERBlobItem;

    // The child windows of the MDI area, in the order they were opened.
    QList<QMdiSubWindow*> childWindows() const;
    // Puts a window into the MDI area (an import window does so at its creation).
    QMdiSubWindow* addChildWindow(QWidget* window);

    // The windows and desktop services the frame was handed.
    FrameSeams& seams() const { return *m_seams; }

    // The user guide's address: the documentation host of the build and the guide's page.
    static QUrl userGuideUrl();

public slots:
    void Timer1Timer();
    void AppEventHint(const QString& hint);
    void AppEventIdle();
    void UpdateKeyIndicators();
    void dxBarListWindowsGetData();
    void actWindowListExecute();
    void dxbb_CloseAllClick();
    void dxbbSL_IVClick();
    void dxbb_SLCNClick();
    // Opens an import window of the kind (the Sales commands), first noting the kind's texts in
    // lCaption, lBizType and vBizType.
    void openImportWindow(const DocumentKind& kind);
    void dxbb_OptionsClick();
    void dxbb_UserGuideClick();
    void dxbb_AboutClick();

    void WindowArrange();
    void WindowMinimizeAll();
    void WindowTileHorizontal();
    void WindowTileVertical();
    void tileChildren(Qt::Orientation orientation);
    // Enables the window commands exactly while a child window is open.
    void updateWindowActions();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildMenus();
    void buildStatusBar();
    void buildClientLabels();
    void updateCommandVisibility();
    void rebuildWindowListMenu();
    QAction* addCommand(QMenu* menu, const char* name, const QString& caption, const QString& hint,
                        void (TfmMain::*handler)());

    std::unique_ptr<FrameSeams> m_seams;
    std::unique_ptr<TdmKelvra> m_dataModule;
    std::unique_ptr<TfmProgressBar> m_progressBar;
    std::unique_ptr<TKelvraComLookup> m_lookupViews;
    QMdiArea* m_mdiArea = nullptr;
    QList<QAction*> m_windowListActions;
    QAction* m_windowListSeparator = nullptr;
    bool m_windowActionsUpdatePending = false;
};

// The frame window of the program; set before its start-up work runs.
extern TfmMain* fmMain;

} // namespace kd
