// The lookup views. The frame makes the repository when the first import window decorates itself
// (GetKelvraComLookup, TfmMain::lookupViews): the constructor builds the seven pages, then the four
// views with their columns and footers (customers, stock items, projects, stock locations), and binds
// them to the data module's lists last. From then on the views only follow the lists' reloads.

#include "app/KelvraComLookup.h"

#include "app/dmKelvra.h"
#include "app/fmMain.h"
#include "data/ClientDataSet.h"
#include "widgets/GridView.h"

#include <QHeaderView>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kd {

namespace {

// A bound column of designed width 64 that the view carries but never shows, read-only like every
// column here; customers use it for agent and area.
GridColumn hiddenColumn(const char* name, const char* field, const QString& caption)
{
    GridColumn c = GridColumn::bound(name, field, 64, caption, true);
    c.hidden = true;
    return c;
}

// A footer summary that counts the view's rows; the format is left at its default.
FooterSummary countSummary()
{
    FooterSummary s;
    s.kind = FooterSummary::Kind::Count;
    return s;
}

// Each view shows a footer, fits its columns to the view's width rather than using the designed
// widths as they stand, refuses editing and centres its header captions.
GridView* makeView(QWidget* parent, const char* name)
{
    auto* v = new GridView(parent, QString::fromLatin1(name));
    v->setShowFooter(true);
    v->setColumnAutoWidth(true);
    v->setEditingEnabled(false);
    v->tableView()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return v;
}

// A page of the repository: one grid whose levels are tabbed on the left, one view each.
QTabWidget* addPage(QTabWidget* pages, const QString& caption)
{
    // The caption gives both object names, so "Customer" makes page tsCustomer and tab widget
    // grCustomer; the inner tab widget is returned because views are added as its tabs.
    auto* page = new QWidget(pages);
    page->setObjectName(QStringLiteral("ts") + caption);
    auto* levels = new QTabWidget(page);
    levels->setObjectName(QStringLiteral("gr") + caption);
    levels->setTabPosition(QTabWidget::West);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(levels);
    pages->addTab(page, caption);
    return levels;
}

} // namespace

TKelvraComLookup::TKelvraComLookup(TdmKelvra* lists, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KelvraComLookup"));
    setWindowTitle(QStringLiteral("Kelvra Com Lookup Grid"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl);

    // Seven pages are made in this order, but only General, Customer and Stock receive views
    // (Stock two); GL, Supplier, Sales and Purchase stay empty.
    QTabWidget* general = addPage(PageControl, QStringLiteral("General"));
    addPage(PageControl, QStringLiteral("GL"));
    QTabWidget* customer = addPage(PageControl, QStringLiteral("Customer"));
    addPage(PageControl, QStringLiteral("Supplier"));
    QTabWidget* stock = addPage(PageControl, QStringLiteral("Stock"));
    addPage(PageControl, QStringLiteral("Sales"));
    addPage(PageControl, QStringLiteral("Purchase"));

    // The views only show their lists: every column is read-only.
    // Customers.
    gvARCustomer = makeView(customer, "gvARCustomer");
    {
        // The code column counts the customers in its footer.
        GridColumn code = GridColumn::bound("gvARCustomerCode", "CODE", 102, QStringLiteral("Code"), true);
        code.footer = countSummary();
        gvARCustomer->addColumn(code);
        // The index that addColumn returns is kept so the custom footer drawing below targets the
        // company-name column.
        const int name = gvARCustomer->addColumn(GridColumn::bound("gvARCustomerCompanyName", "CompanyName", 238,
                                                                   QStringLiteral("Company Name"), true));
        GridColumn currency = GridColumn::bound("gvARCustomerCurrencyCode", "CurrencyCode", 54,
                                                QStringLiteral("Currency"), true);
        currency.alignment = Qt::AlignCenter;
        gvARCustomer->addColumn(currency);
        gvARCustomer->addColumn(hiddenColumn("gvARCustomerAgent", "AGENT", QStringLiteral("Agent")));
        gvARCustomer->addColumn(hiddenColumn("gvARCustomerArea", "AREA", QStringLiteral("Area")));
        // The callback passes the view, painter and cell to the form's footer painter and returns
        // its done flag; that method always sets it, so the column's default footer is never
        // drawn.
        gvARCustomer->setFooterCustomDraw(name, [this](QPainter& painter, const FooterCell& cell) {
            bool done = false;
            gvGLAccountDescriptionCustomDrawFooterCell(cell.view, painter, cell, done);
            return done;
        });
    }
    customer->addTab(gvARCustomer, QStringLiteral("Customer"));

    // Stock items.
    gvSTItem = makeView(stock, "gvSTItem");
    // Items, projects and locations are keyed on Code; the customer view gets no key field here.
    gvSTItem->setKeyFieldNames(QStringLiteral("Code"));
    {
        GridColumn code = GridColumn::bound("gvSTItemCode", "CODE", 121, QStringLiteral("Code"), true);
        code.footer = countSummary();
        gvSTItem->addColumn(code);
        gvSTItem->addColumn(GridColumn::bound("gvSTItemDescription", "DESCRIPTION", 183,
                                              QStringLiteral("Description"), true));
        gvSTItem->addColumn(GridColumn::bound("gvSTItemBalSQty", "BalSQty", 45, QStringLiteral("Qty"), true));
        gvSTItem->addColumn(hiddenColumn("gvSTItemGroup", "STOCKGROUP", QStringLiteral("Group")));
    }
    stock->addTab(gvSTItem, QStringLiteral("Item"));

    // Projects.
    gvProject = makeView(general, "gvProject");
    gvProject->setKeyFieldNames(QStringLiteral("Code"));
    {
        GridColumn code = GridColumn::bound("gvProjectCode", "CODE", 107, QStringLiteral("Code"), true);
        code.footer = countSummary();
        gvProject->addColumn(code);
        GridColumn description = GridColumn::bound("gvProjectDescription", "DESCRIPTION", 217,
                                                   QStringLiteral("Description"), true);
        // Both project columns count rows, so the footer shows the same number twice.
        description.footer = countSummary();
        gvProject->addColumn(description);
    }
    general->addTab(gvProject, QStringLiteral("Project"));

    // Stock locations.
    gvSTLocation = makeView(stock, "gvSTLocation");
    gvSTLocation->setKeyFieldNames(QStringLiteral("Code"));
    {
        GridColumn code = GridColumn::bound("gvSTLocationCode", "CODE", 141, QStringLiteral("Code"), true);
        code.footer = countSummary();
        gvSTLocation->addColumn(code);
        gvSTLocation->addColumn(GridColumn::bound("gvSTLocationDescription", "DESCRIPTION", 248,
                                                  QStringLiteral("Description"), true));
        gvSTLocation->addColumn(GridColumn::bound("gvSTLocationAttention", "ATTENTION", 124,
                                                  QStringLiteral("Attention"), true));
    }
    stock->addTab(gvSTLocation, QStringLiteral("Location"));

    // Binding comes after every view has its columns; a null data module leaves all four views
    // unbound.
    bindTo(lists);
}

TKelvraComLookup::~TKelvraComLookup() = default;

void TKelvraComLookup::bindTo(TdmKelvra* lists)
{
    // No data module: nothing is bound and the views show no rows.
    if (!lists)
        return;
    // Each view takes the dataset behind the matching list: customers, items, projects, locations.
    gvARCustomer->setDataSet(lists->dsAR_Customer.dataSet);
    gvSTItem->setDataSet(lists->dsItem.dataSet);
    gvProject->setDataSet(lists->dsProject.dataSet);
    gvSTLocation->setDataSet(lists->dsLocation.dataSet);
}

void TKelvraComLookup::gvGLAccountDescriptionCustomDrawFooterCell(GridView* Sender, QPainter& ACanvas,
                                                                  const FooterCell& AViewInfo, bool& ADone)
{
    // The cell's background: the canvas brush, or the footer's own face when the canvas has none.
    QBrush brush = ACanvas.brush();
    // The footer's button brush is used only when the painter has no brush and the view has a
    // footer; otherwise the painter's brush fills the cell.
    if (brush.style() == Qt::NoBrush && Sender && Sender->footer())
        brush = Sender->footer()->palette().brush(QPalette::Button);
    ACanvas.fillRect(AViewInfo.bounds, brush);

    QFont font = ACanvas.font();
    font.setBold(true);
    ACanvas.setFont(font);
    // The cell is always cleared first, so with no filter text it shows only the background.
    ACanvas.setPen(QColor(0, 0, 255));
    // Without a sending view there is no filter text to draw.
    const QString text = Sender ? Sender->incrementalFilterText() : QString();
    if (!text.isEmpty())
        ACanvas.drawText(AViewInfo.textRect, Qt::AlignLeft | Qt::AlignTop, text);
    // Set even when nothing was written, so the caller never draws its own content over the cell.
    ADone = true;
}

// Null while the frame fmMain does not exist; otherwise the frame's lookupViews supplies the
// instance.
TKelvraComLookup* GetKelvraComLookup() { return fmMain ? fmMain->lookupViews() : nullptr; }

} // namespace kd
