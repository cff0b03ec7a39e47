// The lookup lists of the data module, the lookup view repository and the progress window.

#include "TestCompany.h"

#include "app/KelvraComLookup.h"
#include "app/dmKelvra.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "core/Errors.h"
#include "data/ClientDataSet.h"
#include "widgets/GridView.h"
#include "widgets/Metrics.h"

#include <QImage>
#include <QPainter>
#include <QProgressBar>

using namespace kd;

namespace {

QStringList codes(ClientDataSet* ds)
{
    QStringList out;
    for (int row = 0; row < ds->recordCount(); ++row)
        out << ds->valueAt(row, ds->fieldByName(QStringLiteral("Code"))->index()).toString();
    return out;
}

} // namespace

class LookupTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        writeOptions(programOptionsPath(), {});
    }
};

TEST_F(LookupTest, ListsLeaveOutInactiveAndSuspendedRows)
{
    exec(QStringLiteral(
        "INSERT INTO AR_Customer (Code, CompanyName, Status) VALUES ('300-I001', 'Inactive', 'I'),"
        " ('300-S001', 'Suspended', 'S'), ('300-P001', 'Pending', 'P');"
        "INSERT INTO ST_ITEM (Code, Description, IsActive) VALUES ('OLD', 'Old item', 'F');"
        "INSERT INTO PROJECT (Code, Description, IsActive) VALUES ('P-OLD', 'Old project', 'F'), ('P-NEW', 'New', 'T');"
        "INSERT INTO ST_LOCATION (Code, Description, IsActive) VALUES ('L-OLD', 'Old store', 'F');"));
    start();
    // Any message shown while the program starts fails the test, and the failure output lists each
    // shown text joined with '|'.
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    // The pending customer 300-P001 stays in the list while statuses 'I' and 'S' are dropped, and
    // rows with IsActive 'F' are dropped from items, projects and locations. Comparing whole lists
    // also checks their order.
    EXPECT_EQ(codes(dmKelvra->cdsAR_Customer),
              (QStringList{QStringLiteral("300-A001"), QStringLiteral("300-B001"), QStringLiteral("300-P001")}));
    EXPECT_EQ(codes(dmKelvra->cdsItem), (QStringList{QStringLiteral("ANT"), QStringLiteral("BIS")}));
    // The "----" entry is at the head of the project and location lists even though no such row is
    // inserted here.
    EXPECT_EQ(codes(dmKelvra->cdsProject), (QStringList{QStringLiteral("----"), QStringLiteral("P-NEW")}));
    EXPECT_EQ(codes(dmKelvra->cdsLocation), (QStringList{QStringLiteral("----")}));
    // The lists carry the queried columns under their selected names.
    EXPECT_TRUE(dmKelvra->cdsAR_Customer->findField(QStringLiteral("CurrencyCode")));
    EXPECT_TRUE(dmKelvra->cdsItem->findField(QStringLiteral("BALSQTY")));
    EXPECT_TRUE(dmKelvra->cdsLocation->findField(QStringLiteral("Attention")));
}

// ST_ITEM is renamed after start, so on a reload the item query fails after the customer query has
// already run.
TEST_F(LookupTest, AFailingSecondQueryLeavesTheCustomersReloadedAndTheRestAsTheyWere)
{
    start();
    exec(QStringLiteral("INSERT INTO AR_Customer (Code, CompanyName) VALUES ('300-C001', 'Gamma');"
                        "INSERT INTO PROJECT (Code, Description) VALUES ('P-NEW', 'New');"
                        "ALTER TABLE ST_ITEM RENAME TO ST_ITEM_GONE;"));
    // Calling DataModuleCreate again reloads every list. Here it must throw Error once it reaches
    // the missing table.
    EXPECT_THROW(dmKelvra->DataModuleCreate(nullptr), Error);
    // Three customers means the reload took in 300-C001 alongside the two the list held at start.
    EXPECT_EQ(codes(dmKelvra->cdsAR_Customer).size(), 3);
    EXPECT_EQ(codes(dmKelvra->cdsItem), (QStringList{QStringLiteral("ANT"), QStringLiteral("BIS")}));
    // P-NEW is absent, so the project list was not reloaded once the error was thrown.
    EXPECT_EQ(codes(dmKelvra->cdsProject), (QStringList{QStringLiteral("----")}));
}

// The views stay bound to the data module's datasets, so a reload shows without rebinding
// anything.
TEST_F(LookupTest, ReloadingShowsInTheSharedViewsAtOnce)
{
    start();
    TKelvraComLookup* lookup = GetKelvraComLookup();
    EXPECT_EQ(lookup->gvARCustomer->rowCount(), 2);
    exec(QStringLiteral("INSERT INTO AR_Customer (Code, CompanyName) VALUES ('300-C001', 'Gamma')"));
    dmKelvra->DataModuleCreate(nullptr);
    EXPECT_EQ(lookup->gvARCustomer->rowCount(), 3);
    // The footer under the Code column counts the rows, so it follows the reload from 2 to 3.
    EXPECT_EQ(lookup->gvARCustomer->footerText(lookup->gvARCustomer->columnIndex(QStringLiteral("gvARCustomerCode"))),
              QStringLiteral("3"));
}

TEST_F(LookupTest, OneRepositoryWithTheFourViews)
{
    start();
    TKelvraComLookup* lookup = GetKelvraComLookup();
    // A second call must return the same repository rather than build a new one.
    EXPECT_EQ(GetKelvraComLookup(), lookup);
    EXPECT_EQ(lookup->windowTitle(), QStringLiteral("Kelvra Com Lookup Grid"));
    EXPECT_FALSE(lookup->isVisible());

    // Each entry pairs a view with the dataset it must be bound to, its key field names (empty for
    // the customer view), and the captions of its visible columns in column order.
    struct Expect {
        GridView* view;
        ClientDataSet* list;
        QString key;
        QStringList visible;
    };
    const QList<Expect> views = {
        {lookup->gvARCustomer, dmKelvra->cdsAR_Customer, QString(),
         {QStringLiteral("Code"), QStringLiteral("Company Name"), QStringLiteral("Currency")}},
        {lookup->gvSTItem, dmKelvra->cdsItem, QStringLiteral("Code"),
         {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Qty")}},
        {lookup->gvProject, dmKelvra->cdsProject, QStringLiteral("Code"),
         {QStringLiteral("Code"), QStringLiteral("Description")}},
        {lookup->gvSTLocation, dmKelvra->cdsLocation, QStringLiteral("Code"),
         {QStringLiteral("Code"), QStringLiteral("Description"), QStringLiteral("Attention")}},
    };
    for (const Expect& e : views) {
        SCOPED_TRACE(e.view->objectName().toStdString());
        EXPECT_EQ(e.view->dataSet(), e.list);
        EXPECT_EQ(e.view->keyFieldNames(), e.key);
        EXPECT_TRUE(e.view->showFooter());
        QStringList visible;
        for (int c = 0; c < e.view->columnCount(); ++c)
            if (!e.view->column(c).hidden)
                visible << e.view->column(c).caption.value_or(QString());
        EXPECT_EQ(visible, e.visible);
        // The count of rows stands under "Code".
        EXPECT_EQ(e.view->footerText(e.view->columnByFieldName(QStringLiteral("Code"))),
                  QString::number(e.list->recordCount()));
    }
    // Columns the queries do not select stay hidden.
    const int agent = lookup->gvARCustomer->columnIndex(QStringLiteral("gvARCustomerAgent"));
    ASSERT_GE(agent, 0);
    EXPECT_TRUE(lookup->gvARCustomer->column(agent).hidden);
    // The item group column only has to exist; whether it is hidden is not checked.
    EXPECT_GE(lookup->gvSTItem->columnIndex(QStringLiteral("gvSTItemGroup")), 0);
}

TEST_F(LookupTest, CompanyNameFooterShowsTheTypedFilterInBlueBold)
{
    start();
    TKelvraComLookup* lookup = GetKelvraComLookup();
    GridView* view = lookup->gvARCustomer;
    // Counts strongly blue pixels (blue above 180, red and green below 90). The white background
    // and black or grey text add nothing to the count.
    auto blueIn = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += (c.blue() > 180 && c.red() < 90 && c.green() < 90);
            }
        return n;
    };
    // Paints the Company Name footer cell into a 160x24 white image through the footer handler.
    // The handler must report the cell as drawn and leave the painter's font bold, and the image
    // is returned for counting.
    auto drawCell = [&] {
        QImage image(160, 24, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setBrush(Qt::white);
        FooterCell cell;
        cell.view = view;
        cell.column = view->columnIndex(QStringLiteral("gvARCustomerCompanyName"));
        cell.bounds = image.rect();
        cell.textRect = image.rect().adjusted(2, 2, -2, -2);
        cell.text = QStringLiteral("should not show");
        bool done = false;
        lookup->gvGLAccountDescriptionCustomDrawFooterCell(view, painter, cell, done);
        EXPECT_TRUE(done);
        EXPECT_TRUE(painter.font().bold());
        painter.end();
        return image;
    };
    // With no incremental filter the footer has no blue. Typing "Alp" into the CompanyName filter
    // must make blue text appear.
    EXPECT_EQ(blueIn(drawCell()), 0);
    view->setIncrementalFilter(QStringLiteral("CompanyName"), QStringLiteral("Alp"));
    EXPECT_GT(blueIn(drawCell()), 0);
}

TEST_F(LookupTest, ProgressWindowIsASmallStayOnTopWindowMadeHidden)
{
    start();
    ASSERT_TRUE(fmProgressBar);
    EXPECT_TRUE(fmProgressBar->isHidden());
    // A dialog frame with a title and no title-bar buttons, on top of the program's windows.
    EXPECT_EQ(fmProgressBar->windowFlags(),
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(fmProgressBar->minimumSize(), fmProgressBar->maximumSize());
    EXPECT_FALSE(fmProgressBar->isModal());
    // The designed sizes, grown with the window's font.
    const DesignScale scale = designScale(fmProgressBar->font());
    // The designed 294x48 size is scaled by designScale for the window's font, so a larger font
    // gives a larger window.
    EXPECT_EQ(fmProgressBar->size(), scale.size(294, 48));
    EXPECT_EQ(fmProgressBar->windowTitle(), QStringLiteral("Compressing Files..."));
    ASSERT_TRUE(fmProgressBar->gOverall);
    EXPECT_EQ(fmProgressBar->gOverall->geometry(), scale.rect(6, 14, 280, 21));

    // The bar is drawn in LED segments: along its middle line the filled part breaks into runs of
    // the segment colour with gaps of the background between them.
    fmProgressBar->gOverall->setMaximum(10);
    fmProgressBar->gOverall->setValue(10);
    const QImage image = fmProgressBar->gOverall->grab().toImage();
    const int y = image.height() / 2;
    // The segment colour is read from the centre pixel, which lies inside a lit segment of the
    // full bar.
    const QRgb lit = image.pixel(image.width() / 2, y);
    int segments = 0;
    bool inSegment = false;
    for (int x = 0; x < image.width(); ++x) {
        // A segment is counted at each switch from a non-lit pixel to a lit one. For example, the
        // row lit, lit, gap, lit gives 2.
        const bool on = image.pixel(x, y) == lit;
        if (on && !inSegment)
            ++segments;
        inSegment = on;
    }
    // At least 10 runs are needed, so a bar drawn as one solid fill, which gives 1, fails.
    EXPECT_GE(segments, 10);
}
