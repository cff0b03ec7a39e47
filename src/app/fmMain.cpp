// The frame window. The constructor builds the menus, the status bar and the client-area labels and
// starts the warning's timer; the entry then runs FormCreate (options file location, names and
// captions, the server object BizApp and its login test, the company profile and the caption, the
// database copy of the options) and has the frame make the data module and the progress window.
// Afterwards the menu commands run on their own: a Sales command sets the document type and makes
// an import window, which is handed the shared pieces and makes the lookup views on first use;
// every long command of a window runs inside ShowWait. The destructor frees the import windows
// first, then the lookup views, the progress window and the data module.
//
// The start-up, the wait wrapper and the child windows have units of their own (fmMainStartup.cpp,
// fmMainWait.cpp, fmMainWindows.cpp).

#include "app/fmMain.h"

#include "app/Application.h"
#include "app/KelvraComLookup.h"
#include "app/ServerCalls.h"
#include "app/dmKelvra.h"
#include "app/fmProgressBar.h"
#include "app/WindowList.h"
#include "automation/Dispatch.h"
#include "core/DocumentKind.h"
#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"
#include "widgets/Metrics.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QCloseEvent>
#include <QUrl>

#ifndef KD_GUIDE_HOST
#define KD_GUIDE_HOST "https://help.pellar.example"
#endif

namespace kd {

TfmMain* fmMain = nullptr;

namespace {

// A QFont of the given family and point size.
QFont designFont(const QString& family, int points, bool bold = false)
{
    QFont f(family);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

} // namespace

TfmMain::TfmMain(std::unique_ptr<FrameSeams> seams, QWidget* parent) : QMainWindow(parent), m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("fmMain"));
    setFont(kd::designFont());
    resize(designScale().size(881, 440));

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_mdiArea);
    // A child larger than the area, or moved partly out of it, can still be reached in every part.
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->viewport()->installEventFilter(this);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] { updateWindowActions(); });

    cxERBlobItem.dropDown = true;
    cxERBlobItem.dropDownOnActivate = false;
    cxERBlobItem.postImmediately = true;

    dxBarListWindows = new WindowList(this);
    dxBarListWindows->setObjectName(QStringLiteral("dxBarListWindows"));

    buildMenus();
    buildStatusBar();
    buildClientLabels();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });
    Timer1->start();

    // The application goes idle each time the event loop is about to wait for the next event.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { guarded([this] { AppEventIdle(); }); });

    updateWindowActions();
}

TfmMain::~TfmMain()
{
    // The import windows read the frame (its window list) while they go: they are closed and freed
    // here, while the frame is still whole, not later among its children. Nothing of the MDI area
    // may reach the frame once this body has run.
    m_mdiArea->viewport()->removeEventFilter(this);
    disconnect(m_mdiArea, nullptr, this, nullptr);
    Timer1->stop();
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        children << sub;
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        if (children[i])
            children[i]->close();
        // A window that refused to close, or waits for a deferred delete, goes all the same.
        delete children[i].data();
    }
    // The shared pieces go after the windows that use them: the views before the lists they show.
    m_lookupViews.reset();
    if (fmProgressBar == m_progressBar.get())
        fmProgressBar = nullptr;
    m_progressBar.reset();
    if (dmKelvra == m_dataModule.get())
        dmKelvra = nullptr;
    m_dataModule.reset();
    if (fmMain == this)
        fmMain = nullptr;
}

// ---------------------------------------------------------------- building

QAction* TfmMain::addCommand(QMenu* menu, const char* name, const QString& caption, const QString& hint,
                             void (TfmMain::*handler)())
{
    auto* a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        a->setStatusTip(hint);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    menu->addAction(a);
    return a;
}

void TfmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    mnuFile = bar->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    dxbb_CloseAll = addCommand(mnuFile, "dxbb_CloseAll", QStringLiteral("&Close All..."), QStringLiteral("Close All..."),
                               &TfmMain::dxbb_CloseAllClick);
    FileExit1 = addCommand(mnuFile, "FileExit1", QStringLiteral("E&xit..."),
                           QStringLiteral("Exit or Quits the application..."), nullptr);
    FileExit1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(FileExit1, &QAction::triggered, this, &QWidget::close);

    mnuSales = bar->addMenu(QStringLiteral("&Sales"));
    mnuSales->setObjectName(QStringLiteral("mnuSales"));
    dxbbSL_IV = addCommand(mnuSales, "dxbbSL_IV", QStringLiteral("Invoice..."), QString(), &TfmMain::dxbbSL_IVClick);
    dxbb_SLCN = addCommand(mnuSales, "dxbb_SLCN", QStringLiteral("Credit Note..."), QStringLiteral("Credit Note"),
                           &TfmMain::dxbb_SLCNClick);

    mnuTools = bar->addMenu(QStringLiteral("&Tools"));
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    dxbb_Options = addCommand(mnuTools, "dxbb_Options", QStringLiteral("Options..."), QStringLiteral("Options"),
                              &TfmMain::dxbb_OptionsClick);

    mnuWindow = bar->addMenu(QStringLiteral("&Window"));
    mnuWindow->setObjectName(QStringLiteral("mnuWindow"));
    WindowArrange1 = addCommand(mnuWindow, "WindowArrange1", QStringLiteral("&Arrange"), QString(), &TfmMain::WindowArrange);
    WindowCascade1 = addCommand(mnuWindow, "WindowCascade1", QStringLiteral("&Cascade"), QStringLiteral("Cascade"), nullptr);
    connect(WindowCascade1, &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    WindowMinimizeAll1 = addCommand(mnuWindow, "WindowMinimizeAll1", QStringLiteral("&Minimize All"),
                                    QStringLiteral("Minimize All"), &TfmMain::WindowMinimizeAll);
    WindowTileHorizontal1 = addCommand(mnuWindow, "WindowTileHorizontal1", QStringLiteral("Tile &Horizontally"),
                                       QStringLiteral("Tile Horizontal"), &TfmMain::WindowTileHorizontal);
    WindowTileVertical1 = addCommand(mnuWindow, "WindowTileVertical1", QStringLiteral("&Tile Vertically"),
                                     QStringLiteral("Tile Vertical"), &TfmMain::WindowTileVertical);
    WindowArrange1->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    WindowCascade1->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    WindowTileHorizontal1->setIcon(style()->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton));
    WindowTileVertical1->setIcon(style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    m_windowListSeparator = mnuWindow->addSeparator();

    actWindowList = new QAction(QStringLiteral("List of Windows"), this);
    actWindowList->setObjectName(QStringLiteral("actWindowList"));
    actWindowList->setCheckable(true);   // checks itself when used
    connect(actWindowList, &QAction::triggered, this, [this] { guarded([this] { actWindowListExecute(); }); });
    connect(mnuWindow, &QMenu::aboutToShow, this, [this] {
        guarded([this] {
            updateWindowActions();
            dxBarListWindowsGetData();
            rebuildWindowListMenu();
        });
    });

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    dxbb_UserGuide = addCommand(mnuHelp, "dxbb_UserGuide", QStringLiteral("Get User Guide..."),
                                QStringLiteral("Get User Guide"), &TfmMain::dxbb_UserGuideClick);
    dxbb_About = addCommand(mnuHelp, "dxbb_About", QStringLiteral("&About %s..."), QString(), &TfmMain::dxbb_AboutClick);
    dxbb_About->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));

    for (QMenu* m : {mnuFile, mnuSales, mnuTools, mnuWindow, mnuHelp})
        connect(m, &QMenu::aboutToShow, this, &TfmMain::updateCommandVisibility);
    updateCommandVisibility();
}

void TfmMain::updateCommandVisibility()
{
    // Commands whose window is not part of this build are not offered.
    dxbbSL_IV->setVisible(m_seams->hasImportWindow());
    dxbb_SLCN->setVisible(m_seams->hasImportWindow());
    mnuSales->menuAction()->setVisible(m_seams->hasImportWindow());
    dxbb_Options->setVisible(m_seams->hasOptionsEditor());
    mnuTools->menuAction()->setVisible(m_seams->hasOptionsEditor());
    dxbb_About->setVisible(m_seams->hasAboutBox());
}

void TfmMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("Status"));
    bar->setSizeGripEnabled(true);

    edApplicationMessage = new QLabel(bar);
    edApplicationMessage->setObjectName(QStringLiteral("edApplicationMessage"));
    edApplicationMessage->setFixedWidth(scaledPx(250));
    edApplicationMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bar->addWidget(edApplicationMessage);

    auto indicator = [bar](const char* name, const QString& text) {
        auto* l = new QLabel(text, bar);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignCenter);
        l->setFrameShape(QFrame::StyledPanel);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(text) + 12);
        l->setEnabled(false);
        bar->addWidget(l);
        return l;
    };
    dxbs_CapsLock = indicator("dxbs_CapsLock", QStringLiteral("CAPS"));
    dxbs_NumLock = indicator("dxbs_NumLock", QStringLiteral("NUM"));
    dxbs_Version = indicator("dxbs_Version", QString());
    dxbs_Version->setEnabled(true);
    dxbs_Version->setToolTip(QStringLiteral("Application Version"));
    dxbs_Version->setStatusTip(QStringLiteral("Application Version"));
    dxbs_Version->setMinimumWidth(0);
}

void TfmMain::buildClientLabels()
{
    // Painted on the frame's background, behind the import windows.
    QWidget* area = m_mdiArea->viewport();
    const DesignScale scale = designScale();
    auto label = [area, scale](const char* name, const QString& text, const QRect& bounds) {
        auto* l = new QLabel(text, area);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setGeometry(scale.rect(bounds));
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->lower();
        return l;
    };
    Label2 = label("Label2", QStringLiteral("This Program Import Data From Dovan Text to Kelvra"), QRect(269, 123, 228, 31));
    lbWarning = label("lbWarning", QStringLiteral("!!! WARNING !!!"), QRect(329, 160, 93, 13));
    lbWarning->setWordWrap(false);
    lbWarning->setFont(designFont(QStringLiteral("MS Sans Serif"), 8, true));
    QPalette p = lbWarning->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    lbWarning->setPalette(p);
    Label1 = label("Label1", QStringLiteral("Please Backup Before Run this Application"), QRect(288, 176, 177, 44));
    // The design sizes fit the designer's fonts; a wider substitute font must not clip the texts.
    for (QLabel* l : {Label2, lbWarning, Label1}) {
        const int w = l->wordWrap() ? l->width() : std::max(l->width(), l->sizeHint().width());
        const int h = std::max(l->height(), l->wordWrap() ? l->heightForWidth(w) : l->sizeHint().height());
        if (w != l->width() || h != l->height())
            l->setGeometry(l->x() + (l->width() - w) / 2, l->y(), w, h);
    }
}

// ---------------------------------------------------------------- shared pieces

TdmKelvra* TfmMain::createDataModule()
{
    m_dataModule = std::make_unique<TdmKelvra>();
    return m_dataModule.get();
}

TfmProgressBar* TfmMain::createProgressBar()
{
    // A window of the frame's: centred on it, above it.
    m_progressBar = std::make_unique<TfmProgressBar>(this);
    m_progressBar->hide();
    return m_progressBar.get();
}

TKelvraComLookup* TfmMain::lookupViews()
{
    // Never shown, so no child of the frame's; its views show the data module's lists.
    if (!m_lookupViews)
        m_lookupViews = std::make_unique<TKelvraComLookup>(m_dataModule.get());
    return m_lookupViews.get();
}

ImportWindowParts TfmMain::importWindowParts()
{
    return {m_dataModule.get(), m_progressBar.get(), [this] { return lookupViews(); }};
}

// ---------------------------------------------------------------- events

void TfmMain::Timer1Timer()
{
    ++Timer1Tag;
    if (Timer1Tag > lTime) {
        Timer1->stop();
        lbWarning->setVisible(true);
        return;
    }
    lbWarning->setVisible(lbWarning->isHidden());
}

void TfmMain::AppEventHint(const QString& hint)
{
    edApplicationMessage->setText(hint.isEmpty() ? applicationTitle() : hint);
}

void TfmMain::AppEventIdle() { UpdateKeyIndicators(); }

void TfmMain::UpdateKeyIndicators()
{
    const KeyLockState state = m_seams->keyLockState();
    if (dxbs_NumLock->isEnabled() != state.numLock)
        dxbs_NumLock->setEnabled(state.numLock);
    if (dxbs_CapsLock->isEnabled() != state.capsLock)
        dxbs_CapsLock->setEnabled(state.capsLock);
}

bool TfmMain::event(QEvent* e)
{
    if (e->type() == QEvent::StatusTip) {
        // The application's hint: the status text of the control or command under the pointer.
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        guarded([this, &tip] { AppEventHint(tip); });
        return true;
    }
    return QMainWindow::event(e);
}

void TfmMain::closeEvent(QCloseEvent* e)
{
    QMainWindow::closeEvent(e);
    // Closing the frame ends the program; the import windows go with it.
    if (e->isAccepted() && QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}

bool TfmMain::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_mdiArea->viewport() && (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildRemoved)) {
        if (!m_windowActionsUpdatePending) {
            m_windowActionsUpdatePending = true;
            QTimer::singleShot(0, this, [this] {
                m_windowActionsUpdatePending = false;
                updateWindowActions();
            });
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---------------------------------------------------------------- commands

void TfmMain::dxbbSL_IVClick() { openImportWindow(DocumentKind::invoice()); }

void TfmMain::dxbb_SLCNClick() { openImportWindow(DocumentKind::creditNote()); }

void TfmMain::openImportWindow(const DocumentKind& kind)
{
    lCaption = kind.caption;
    lBizType = kind.bizType;
    vBizType = kind.ledgerTable;
    if (m_seams->hasImportWindow())
        m_seams->createImportWindow(*this, kind);
}

void TfmMain::dxbb_OptionsClick()
{
    if (!m_seams->hasOptionsEditor())
        return;
    // An editor that could not load the file raises here, so a damaged file never goes up.
    m_seams->showOptions(sOptionPath);
    // The whole file goes up every time, changed or not.
    SaveToDBReg(sOptionPath, QStringLiteral("Options"));
}

QUrl TfmMain::userGuideUrl()
{
    QString host = QStringLiteral(KD_GUIDE_HOST).trimmed();
    while (host.endsWith(u'/'))
        host.chop(1);
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    QUrl url(host + QStringLiteral("/wiki/Kelvra_Dovan_Import#Steps"));
    url.setScheme(QStringLiteral("https"));
    return url;
}

void TfmMain::dxbb_UserGuideClick()
{
    // The shell's answer is not looked at: a failure shows nothing.
    m_seams->openUrl(userGuideUrl());
}

void TfmMain::dxbb_AboutClick()
{
    if (m_seams->hasAboutBox())
        m_seams->showAbout(QStringLiteral("Common/History.rtf"));
}

} // namespace kd