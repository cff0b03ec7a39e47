#include "app/fmSLIV.h"

#include "app/ImportFields.h"
#include "app/ImportOptions.h"
#include "app/KelvraComLookup.h"
#include "app/WindowList.h"
#include "app/dmKelvra.h"
#include "app/fmMain.h"
#include "automation/Dispatch.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"
#include "widgets/Metrics.h"
#include "core/Text.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kd {

namespace {

const QString MoneyFormat = QStringLiteral("#,0.00;-#,0.00");

// The window's client size as designed, in the design font's pixels.
const QSize DesignedClientSize(1003, 378);

// A new window opens at its client size, within the frame's MDI area when that is smaller (an area
// not yet laid out, before the frame is first shown, has no size to go by); the minimum size holds.
void openAtDesignedSize(QMdiSubWindow* sub, const QSize& clientSize)
{
    const QMargins frame = sub->contentsMargins();
    QSize outer = clientSize.grownBy(frame);
    const QMdiArea* area = sub->mdiArea();
    if (area && area->isVisible())
        outer = outer.boundedTo(area->viewport()->size());
    sub->resize(outer.expandedTo(sub->minimumSize()));
}

// The area's placement of a new window may leave part of it outside; it moves back in as far as the
// area's size allows. A window taller than the area keeps its bottom edge, where its buttons are, in
// view; the area's scroll bars reach the rest.
void keepInsideArea(QMdiSubWindow* sub)
{
    const QMdiArea* area = sub->mdiArea();
    if (!area || !area->isVisible())
        return;
    const QSize room = area->viewport()->size();
    // A scroll bar that came with the window's height takes its width from the area: the window
    // narrows to the room left, as far as its minimum allows, so its right-hand buttons stay in view.
    if (sub->width() > room.width() && sub->minimumWidth() < sub->width())
        sub->resize(std::max(room.width(), sub->minimumWidth()), sub->height());
    const int y = sub->height() > room.height() ? room.height() - sub->height()
                                                : std::max(0, std::min(sub->y(), room.height() - sub->height()));
    const QPoint pos(std::max(0, std::min(sub->x(), room.width() - sub->width())), y);
    if (pos != sub->pos())
        sub->move(pos);
}

// The re-posted maximize command of the maximize rule.
const QEvent::Type MaximizeEvent = QEvent::Type(QEvent::registerEventType());

// The child window frame: a maximize (button, system menu, double click on the caption) becomes the
// import window's own fill-the-area rule instead of the maximized state.
class SLIVSubWindow : public QMdiSubWindow {
public:
    explicit SLIVSubWindow(TfmSLIV* window) : m_window(window) {}

protected:
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::WindowStateChange && !m_restoring) {
            auto* change = static_cast<QWindowStateChangeEvent*>(e);
            const Qt::WindowStates now = windowState();
            if ((now & Qt::WindowMaximized) && !(change->oldState() & Qt::WindowMaximized)) {
                // Take the state back before the frame lays itself out as maximized.
                m_restoring = true;
                setWindowState(change->oldState());
                m_restoring = false;
                QPointer<TfmSLIV> w = m_window;
                QMetaObject::invokeMethod(
                    this, [w] { if (w) guarded([&] { w->WMSysCommand(TfmSLIV::SC_MAXIMIZE); }); }, Qt::QueuedConnection);
                return;
            }
        }
        if (m_restoring && e->type() == QEvent::WindowStateChange)
            return;
        QMdiSubWindow::changeEvent(e);
    }

private:
    TfmSLIV* m_window;
    bool m_restoring = false;
};

FooterSummary footerOf(const ImportFooter& f)
{
    switch (f.kind) {
    case ImportFooter::Kind::Count: return {FooterSummary::Kind::Count, f.format};
    case ImportFooter::Kind::Sum: return {FooterSummary::Kind::Sum, f.format};
    case ImportFooter::Kind::None: break;
    }
    return {};
}

// The grid column of a field as its table gives it; a hidden one for a field no column shows.
GridColumn columnOf(const ImportFieldSpec& f, const QString& viewName)
{
    const bool hidden = f.editor == ImportEditor::Hidden;
    GridColumn c = GridColumn::bound(viewName + f.columnName, f.def.name, f.width,
                                     hidden ? std::nullopt : std::optional<QString>(f.caption), !f.editing);
    c.hidden = hidden;
    c.movable = f.movable;
    c.footer = footerOf(f.footer);
    if (f.editor == ImportEditor::Currency)
        c.displayFormat = MoneyFormat;
    if (f.editor == ImportEditor::Currency || f.editor == ImportEditor::Number)
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    return c;
}

// The view's column of the first field whose editor is this one; -1 when none.
int columnWithEditor(const GridView* view, const QList<ImportFieldSpec>& fields, ImportEditor editor)
{
    for (const ImportFieldSpec& f : fields)
        if (f.editor == editor)
            return view->columnByFieldName(f.def.name);
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TfmSLIV::RunLock::RunLock(TfmSLIV& window) : m_window(window), m_taken(!window.FRunning)
{
    if (m_taken)
        m_window.FRunning = true;
}

TfmSLIV::RunLock::~RunLock()
{
    if (!m_taken)
        return;
    m_window.FRunning = false;
    if (m_window.FCloseRequested) {
        // The close asked for during the run: carried out once the run has unwound.
        m_window.FCloseRequested = false;
        QPointer<TfmSLIV> w = &m_window;
        QMetaObject::invokeMethod(
            &m_window, [w] { if (w) { if (w->m_subWindow) w->m_subWindow->close(); else w->close(); } },
            Qt::QueuedConnection);
    }
}

TfmSLIV::ViewHold::ViewHold(TfmSLIV& window) : m_window(window)
{
    // The hold closes an open editor first, while the grids still follow its write.
    m_window.gvMain->setInputHeld(true);
    m_window.gvDetail->setInputHeld(true);
    m_window.cdsMain->disableControls();
    m_window.cdsDetail->disableControls();
}

TfmSLIV::ViewHold::~ViewHold()
{
    m_window.cdsMain->enableControls();
    m_window.cdsDetail->enableControls();
    m_window.gvMain->setInputHeld(false);
    m_window.gvDetail->setInputHeld(false);
}

// ---------------------------------------------------------------------------------------------

TfmSLIV::TfmSLIV(TfmMain& owner, const DocumentKind& kind, ImportWindowParts parts)
    : QWidget(nullptr), m_owner(owner), FKind(kind), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("fmSLIV"));
    setFont(designFont());
    resize(designScale().size(DesignedClientSize));
    defineDataSets();
    buildComponents();

    auto* sub = new SLIVSubWindow(this);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(this);
    m_subWindow = owner.addChildWindow(sub);
    guarded([this] { FormCreate(); });
    openAtDesignedSize(m_subWindow, designScale().size(DesignedClientSize));
    m_subWindow->show();
    keepInsideArea(m_subWindow);
    // Once the area has laid out the scroll bars the window's place called for, it is placed again
    // in the room that is left.
    QTimer::singleShot(0, m_subWindow, [sub = m_subWindow] { keepInsideArea(sub); });
}

TfmSLIV::~TfmSLIV()
{
    FormDestroy();
}

TfmSLIV* TfmSLIV::create(TfmMain& owner, const DocumentKind& kind)
{
    return new TfmSLIV(owner, kind, owner.importWindowParts());
}

void TfmSLIV::defineDataSets()
{
    cdsMain = new ClientDataSet(this);
    cdsMain->setObjectName(QStringLiteral("cdsMain"));
    for (const ImportFieldSpec& f : DocumentFields())
        cdsMain->fieldDefs() << f.def;
    cdsDetail = new ClientDataSet(this);
    cdsDetail->setObjectName(QStringLiteral("cdsDetail"));
    for (const ImportFieldSpec& f : LineFields())
        cdsDetail->fieldDefs() << f.def;
    // The link's master is fixed with the window; only its fields come and go.
    cdsDetail->setMasterSource(cdsMain);
}

void TfmSLIV::buildComponents()
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    cxSplitter = new QSplitter(Qt::Vertical, this);
    cxSplitter->setObjectName(QStringLiteral("cxSplitter"));
    cxSplitter->setHandleWidth(8);
    cxSplitter->setChildrenCollapsible(false);
    lay->addWidget(cxSplitter, 1);
    buildHeaderGrid();
    buildDetailGrid();
    cxSplitter->addWidget(gvMain);
    cxSplitter->addWidget(gvDetail);
    cxSplitter->setStretchFactor(0, 1);
    cxSplitter->setStretchFactor(1, 0);
    const DesignScale scale = designScale();
    cxSplitter->setSizes({scale.height(378 - 125 - 33 - 8), scale.height(125)});
    buildPanel();
    lay->addWidget(PnlTop);
}

void TfmSLIV::addColumns(GridView* view, const QList<ImportFieldSpec>& fields)
{
    // The visible columns left to right, then the hidden ones in the fields' order.
    QList<const ImportFieldSpec*> order;
    for (const ImportFieldSpec& f : fields)
        if (f.column > 0)
            order << &f;
    std::stable_sort(order.begin(), order.end(),
                     [](const ImportFieldSpec* a, const ImportFieldSpec* b) { return a->column < b->column; });
    for (const ImportFieldSpec& f : fields)
        if (f.column <= 0)
            order << &f;
    for (const ImportFieldSpec* f : order) {
        const int c = view->addColumn(columnOf(*f, view->objectName()));
        if (f->editor == ImportEditor::CheckBox)
            view->setColumnEditor(c, new CheckBoxDelegate(view));
        else if (f->editor == ImportEditor::Memo)
            view->setColumnEditor(c, new MemoDelegate(m_owner.cxERBlobItem, view));
    }
}

void TfmSLIV::buildHeaderGrid()
{
    gvMain = new GridView(this, QStringLiteral("gvMain"));
    gvMain->setMultiSelect(true);
    gvMain->setDeletingAllowed(true);
    gvMain->setDeletingConfirmation(true);
    gvMain->setIncrementalSearch(true);
    gvMain->setGoToNextCellOnEnter(true);
    gvMain->setCellHints(true);
    gvMain->setShowIndicator(true);
    gvMain->setGridLines(GridView::GridLines::Vertical);
    gvMain->setShowFooter(true);
    gvMain->setColumnAutoWidth(true);

    addColumns(gvMain, DocumentFields());
    gvMain->setDataSet(cdsMain);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* name, const QString& caption, void (TfmSLIV::*handler)()) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
        return a;
    };
    MarkHighlighted1 = item("MarkHighlighted1", QStringLiteral("Mark Highlighted"), &TfmSLIV::MarkHighlighted1Click);
    ClearHighlighted1 = item("ClearHighlighted1", QStringLiteral("Clear Highlighted"), &TfmSLIV::ClearHighlighted1Click);
    MarkAll1 = item("MarkAll1", QStringLiteral("Mark All"), &TfmSLIV::MarkAll1Click);
    ClearAll1 = item("ClearAll1", QStringLiteral("Clear All"), &TfmSLIV::ClearAll1Click);
    // A run of the window owns the check marks until it ends.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        for (QAction* a : {MarkHighlighted1, ClearHighlighted1, MarkAll1, ClearAll1})
            a->setEnabled(!isRunning());
    });
    QTableView* table = gvMain->tableView();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            [this, table](const QPoint& pos) { PopupMenu1->popup(table->viewport()->mapToGlobal(pos)); });
}

void TfmSLIV::buildDetailGrid()
{
    gvDetail = new GridView(this, QStringLiteral("gvDetail"));
    gvDetail->setMultiSelect(false);
    gvDetail->setDeletingAllowed(true);
    gvDetail->setDeletingConfirmation(true);
    gvDetail->setCellHints(true);
    gvDetail->setGridLines(GridView::GridLines::Vertical);
    gvDetail->setShowFooter(true);
    gvDetail->setColumnAutoWidth(true);
    gvDetail->setMinimumHeight(40);
    gvDetail->resize(gvDetail->width(), scaledHeightPx(125));

    addColumns(gvDetail, LineFields());
    gvDetail->setDataSet(cdsDetail);
}

void TfmSLIV::buildPanel()
{
    PnlTop = new QWidget(this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    PnlTop->setFixedHeight(scaledHeightPx(33));
    auto* lay = new QHBoxLayout(PnlTop);
    lay->setContentsMargins(4, 4, 4, 4);

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, PnlTop);
        b->setObjectName(QString::fromLatin1(name));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    btnGetFile = button("btnGetFile", QStringLiteral("&Get File"));
    btnVerify = button("btnVerify", QStringLiteral("&Verify    "));
    btnPost = button("btnPost", QStringLiteral(" &Post To A/c"));
    btnVerify->setEnabled(false);
    btnPost->setEnabled(false);
    connect(btnGetFile, &QPushButton::clicked, this, [this] { guarded([this] { btnGetFileClick(); }); });
    connect(btnVerify, &QPushButton::clicked, this, [this] { guarded([this] { btnVerifyClick(); }); });
    connect(btnPost, &QPushButton::clicked, this, [this] { guarded([this] { btnPostClick(); }); });

    auto lookup = [this](const char* name) {
        auto* e = new LookupComboBox(PnlTop);
        e->setObjectName(QString::fromLatin1(name));
        e->setFixedWidth(scaledPx(120));
        return e;
    };
    edProject = lookup("edProject");
    edLocation = lookup("edLocation");
    lbProject = new QLabel(QStringLiteral("P&roject"), PnlTop);
    lbProject->setObjectName(QStringLiteral("lbProject"));
    lbProject->setBuddy(edProject);
    Label1 = new QLabel(QStringLiteral("&Location"), PnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setBuddy(edLocation);
    connect(edProject, &LookupComboBox::editValueChanged, this,
            [this] { guarded([this] { edProjectPropertiesEditValueChanged(); }); });
    connect(edLocation, &LookupComboBox::editValueChanged, this,
            [this] { guarded([this] { edLocationPropertiesEditValueChanged(); }); });

    lay->addWidget(btnGetFile);
    lay->addWidget(btnVerify);
    lay->addSpacing(8);
    lay->addWidget(lbProject);
    lay->addWidget(edProject);
    lay->addWidget(Label1);
    lay->addWidget(edLocation);
    lay->addStretch(1);
    lay->addWidget(btnPost);
    setTabOrder(btnGetFile, btnVerify);
    setTabOrder(btnVerify, edProject);
    setTabOrder(edProject, edLocation);
    setTabOrder(edLocation, btnPost);
}

// ---------------------------------------------------------------------------------------------

void TfmSLIV::FormCreate()
{
    if (m_parts.dataModule)
        m_parts.dataModule->DataModuleCreate(this);
    setWindowTitle(FKind.caption);
    sOptionPath = m_owner.sOptionPath;
    if (m_owner.dxBarListWindows)
        m_owner.dxBarListWindows->addItem(windowTitle(), this);
    ComServer = createOleObject(QStringLiteral("Kelvra.BizApp"));
    if (m_subWindow)
        m_subWindow->setMinimumSize(scaledSize(QSize(800, 480)));
    setMinimumSize(0, 0);
    cdsMain->createDataSet();
    cdsDetail->createDataSet();
    Decorate();
}

void TfmSLIV::FormDestroy()
{
    WindowList* list = m_owner.dxBarListWindows;
    if (!list)
        return;
    const int index = list->indexOfObject(this);
    if (index >= 0)
        list->deleteItem(index);
}

void TfmSLIV::Decorate()
{
    // The first window's decoration makes the frame's lookup views.
    TKelvraComLookup* repo = m_parts.lookupViews();
    auto lookupOptions = [](GridView* view) {
        LookupOptions o;
        o.view = view;
        o.keyFieldNames = QStringLiteral("Code");
        o.listFieldName = QStringLiteral("Code");
        o.dropDownWidth = scaledPx(400);
        o.dropDownSizeable = true;
        o.immediatePost = true;
        return o;
    };
    gvMain->setColumnEditor(columnWithEditor(gvMain, DocumentFields(), ImportEditor::CustomerLookup),
                            new LookupDelegate(lookupOptions(repo->gvARCustomer), gvMain));
    gvDetail->setColumnEditor(columnWithEditor(gvDetail, LineFields(), ImportEditor::ItemLookup),
                              new LookupDelegate(lookupOptions(repo->gvSTItem), gvDetail));

    FixedListOptions units;
    units.items = ImportOptions(sOptionPath).uomList();
    units.dropDownWidth = scaledPx(200);
    units.immediatePost = true;
    gvDetail->setColumnEditor(columnWithEditor(gvDetail, LineFields(), ImportEditor::UnitList),
                              new FixedListDelegate(units, gvDetail));

    auto fit = [](LookupComboBox* edit, GridView* view) {
        edit->setView(view);
        edit->setKeyFieldNames(QStringLiteral("Code"));
        edit->setListFieldName(QStringLiteral("Code"));
        edit->setDropDownSizeable(true);
        edit->setDropDownWidth(scaledPx(400));
        edit->setImmediatePost(true);
    };
    fit(edProject, repo->gvProject);
    fit(edLocation, repo->gvSTLocation);
    // Restoring is no change of the user's: nothing is written back.
    edProject->setValue(ReadOption(sOptionPath, QStringLiteral("LastProject")).toStringOrEmpty());
    edLocation->setValue(ReadOption(sOptionPath, QStringLiteral("LastLocation")).toStringOrEmpty());
}

void TfmSLIV::LinkData()
{
    cdsDetail->setIndexFieldNames(QStringLiteral("DocNo"));
    cdsDetail->setMasterSource(cdsMain);
    cdsDetail->setMasterFields(QStringLiteral("DocNo"));
}

void TfmSLIV::UnLinkData()
{
    cdsDetail->setIndexFieldNames(QStringLiteral("DocNo"));
    cdsDetail->setMasterFields(QString());
}

void TfmSLIV::edProjectPropertiesEditValueChanged()
{
    WriteOption(sOptionPath, QStringLiteral("LastProject"), edProject->value(), QStringLiteral("Memo"));
}

void TfmSLIV::edLocationPropertiesEditValueChanged()
{
    WriteOption(sOptionPath, QStringLiteral("LastLocation"), edLocation->value(), QStringLiteral("Memo"));
}

// A mark command runs in the frame's wait wrapper; while a run of the window goes on, the check
// marks are the run's own and the command is refused.
void TfmSLIV::MarkWhenIdle(const std::function<void()>& mark)
{
    if (!isRunning())
        m_owner.ShowWait(mark);
}

void TfmSLIV::MarkHighlighted1Click()
{
    MarkWhenIdle([this] { MarkSelectedRows(QStringLiteral("T"), cdsMain, gvMain); });
}

void TfmSLIV::ClearHighlighted1Click()
{
    MarkWhenIdle([this] { MarkSelectedRows(QStringLiteral("F"), cdsMain, gvMain); });
}

void TfmSLIV::MarkAll1Click()
{
    MarkWhenIdle([this] { MarkAllRows(QStringLiteral("T"), cdsMain); });
}

void TfmSLIV::ClearAll1Click()
{
    MarkWhenIdle([this] { MarkAllRows(QStringLiteral("F"), cdsMain); });
}

// ---------------------------------------------------------------------------------------------

bool TfmSLIV::WMSysCommand(int command)
{
    if ((command & 0xFFF0) != SC_MAXIMIZE)
        return false;
    if (!m_subWindow || !m_subWindow->mdiArea())
        return true;
    QWidget* area = m_subWindow->mdiArea()->viewport();
    const QRect r(0, 0, area->width(), area->height());
    if (m_subWindow->geometry() == r)
        return true;
    m_subWindow->setGeometry(r);
    FCount = (FCount + 1) % 5;
    if (FCount != 0)
        QCoreApplication::postEvent(this, new QEvent(MaximizeEvent));
    return true;
}

bool TfmSLIV::event(QEvent* e)
{
    if (e->type() == MaximizeEvent) {
        guarded([this] { WMSysCommand(SC_MAXIMIZE); });
        return true;
    }
    return QWidget::event(e);
}

void TfmSLIV::closeEvent(QCloseEvent* e)
{
    if (FRunning) {
        // The running command owns the datasets: the window goes when it ends.
        FCloseRequested = true;
        e->ignore();
        return;
    }
    e->accept();
    // Closed on its own (not through its frame): the frame goes too, and frees the window.
    if (m_subWindow)
        m_subWindow->close();
}

} // namespace kd
