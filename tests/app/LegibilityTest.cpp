// Legibility on this machine's fonts: the windows open at their designed sizes grown with the font,
// and there every value of the sample batches shows whole in its column (texts that may stay cut
// show whole in their hint), and the about box's and the options editor's captions show whole.

#include "TestCompany.h"

#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "kelvra/DemoData.h"
#include "support/ExAppUtils.h"
#include "support/fmAbout.h"
#include "support/fmOptions.h"
#include "widgets/GridView.h"
#include "widgets/Metrics.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <ostream>

#ifndef KD_EXAMPLES_DIR
#error "KD_EXAMPLES_DIR must name the folder of the sample batches"
#endif

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(QStringLiteral(" | ")).toStdString() << '}'; }

using namespace kd;

namespace {

QString example(const QString& relative) { return QStringLiteral(KD_EXAMPLES_DIR "/") + relative; }

// The text a cell shows: the model's text as the column's editor draws it.
QString shownText(QTableView* table, const QModelIndex& index)
{
    const QVariant value = index.data(Qt::DisplayRole);
    if (auto* d = qobject_cast<QStyledItemDelegate*>(table->itemDelegateForIndex(index)))
        return d->displayText(value, table->locale());
    return value.toString();
}

// The room a cell leaves for its text: the column less the margins the style keeps on both sides.
int textRoom(QTableView* table, int column)
{
    const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    return table->columnWidth(column) - 2 * margin;
}

// The hint a cell shows when the pointer rests on it; empty when it shows none.
QString hintOf(QTableView* table, const QModelIndex& index)
{
    QToolTip::hideText();
    const QPoint at = table->visualRect(index).center();
    QHelpEvent event(QEvent::ToolTip, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &event);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

class LegibilityTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        startOnDemoCompany();
        ASSERT_NE(fmMain, nullptr);
        // A frame with room for the window's designed size.
        fmMain->resize(1800, 1100);
        fmMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fmMain));
    }
    void TearDown() override
    {
        QToolTip::hideText();
        Regional::setCurrent(Regional::fromSystem());
        AppTest::TearDown();
    }

    // The cells of the named columns that do not show their text whole, as "column row: text".
    static QStringList cutCells(GridView* view, const QStringList& columns)
    {
        QTableView* table = view->tableView();
        QStringList cut;
        for (const QString& name : columns) {
            const int c = view->columnIndex(name);
            EXPECT_GE(c, 0) << name.toStdString();
            if (c < 0)
                continue;
            for (int row = 0; row < view->rowCount(); ++row) {
                const QString text = shownText(table, table->model()->index(row, c));
                if (table->fontMetrics().horizontalAdvance(text) > textRoom(table, c))
                    cut << QStringLiteral("%1 %2: %3").arg(name).arg(row).arg(text);
            }
        }
        return cut;
    }

    // The cells of the named columns whose text is cut and whose hint does not show it whole.
    static QStringList unhinted(GridView* view, const QStringList& columns)
    {
        QTableView* table = view->tableView();
        QStringList missing;
        for (const QString& name : columns) {
            const int c = view->columnIndex(name);
            for (int row = 0; row < view->rowCount(); ++row) {
                const QModelIndex index = table->model()->index(row, c);
                const QString text = shownText(table, index);
                if (table->fontMetrics().horizontalAdvance(text) <= textRoom(table, c))
                    continue;
                const QString stored = index.data(Qt::DisplayRole).toString();
                if (hintOf(table, index) != stored)
                    missing << QStringLiteral("%1 %2: %3").arg(name, QString::number(row), stored);
            }
        }
        return missing;
    }

    // The column captions that a narrow column cuts and whose hint does not show them whole.
    static QStringList unhintedCaptions(GridView* view)
    {
        QHeaderView* header = view->tableView()->horizontalHeader();
        QStringList missing;
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QString caption = header->model()->headerData(c, Qt::Horizontal).toString();
            if (header->fontMetrics().horizontalAdvance(caption) + 8 <= header->sectionSize(c))
                continue;
            QToolTip::hideText();
            const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
            QHelpEvent event(QEvent::ToolTip, at, header->viewport()->mapToGlobal(at));
            QApplication::sendEvent(header->viewport(), &event);
            if (!QToolTip::isVisible() || QToolTip::text() != caption)
                missing << caption;
        }
        return missing;
    }
};

const QStringList HeaderValues{"gvMainDocDate", "gvMainDocNo", "gvMainCode", "gvMainCompanyName", "gvMainDocAmt"};
const QStringList LineValues{"gvDetailDocNo",     "gvDetailItemCode", "gvDetailRemark1", "gvDetailQty",
                             "gvDetailUom",       "gvDetailRemark2",  "gvDetailUnitPrice", "gvDetailDisc",
                             "gvDetailTax",       "gvDetailAmount",   "gvDetailTaxAmt",  "gvDetailAMOUNTWITHTAX"};
const QStringList MayStayCut{"gvMainStatus", "gvMainDeliveryTerm"};
const QStringList LinesMayStayCut{"gvDetailStatus", "gvDetailDescription2"};

// Each sample batch loaded and verified in a new window of its kind, at the window's default size.
TEST_F(LegibilityTest, SampleBatchesShowWholeAtTheDefaultSize)
{
    struct Batch {
        bool invoice;
        QString header, detail;
    };
    const QList<Batch> batches{{true, "invoice-fixed/DVI0101.lst", "invoice-fixed/DVI0101D.txt"},
                               {true, "invoice-online/DVI0102.csv", "invoice-online/DVI0102D.csv"},
                               {false, "credit-note-fixed/DVC0101.lst", "credit-note-fixed/DVC0101D.txt"},
                               {false, "credit-note-online/DVC0102.csv", "credit-note-online/DVC0102D.csv"}};
    for (const Batch& b : batches) {
        SCOPED_TRACE(b.header.toStdString());
        b.invoice ? fmMain->dxbbSL_IVClick() : fmMain->dxbb_SLCNClick();
        auto* w = qobject_cast<TfmSLIV*>(fmMain->childWindows().last()->widget());
        ASSERT_NE(w, nullptr);
        QApplication::processEvents();
        // The designed client size, at least as high as the window's minimum height allows.
        ASSERT_EQ(w->width(), designScale().width(1003));
        ASSERT_GE(w->height(), designScale().height(378));

        dialogs->files = {example(b.header), example(b.detail)};
        w->btnGetFileClick();
        w->btnVerifyClick();
        ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
        QApplication::processEvents();
        ASSERT_GT(part<kd::GridView>(w, "gvMain")->rowCount(), 0);

        EXPECT_EQ(cutCells(part<kd::GridView>(w, "gvMain"), HeaderValues), QStringList());
        EXPECT_EQ(unhinted(part<kd::GridView>(w, "gvMain"), MayStayCut), QStringList());
        EXPECT_EQ(unhintedCaptions(part<kd::GridView>(w, "gvMain")), QStringList());
        EXPECT_EQ(unhintedCaptions(part<kd::GridView>(w, "gvDetail")), QStringList());
        // The line grid shows the lines of the focused document: each document in turn.
        for (int row = 0; row < part<kd::GridView>(w, "gvMain")->rowCount(); ++row) {
            part<kd::GridView>(w, "gvMain")->setFocusedRowIndex(row);
            QApplication::processEvents();
            ASSERT_GT(part<kd::GridView>(w, "gvDetail")->rowCount(), 0) << row;
            EXPECT_EQ(cutCells(part<kd::GridView>(w, "gvDetail"), LineValues), QStringList()) << row;
            EXPECT_EQ(unhinted(part<kd::GridView>(w, "gvDetail"), LinesMayStayCut), QStringList()) << row;
        }
    }
}

// A label, button or edit shows its caption whole: its text fits the room inside it.
QStringList cutCaptions(QWidget* window)
{
    QStringList cut;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (l->text().isEmpty() || !l->isVisibleTo(window))
            continue;
        const QString text = l->textFormat() == Qt::PlainText ? l->text() : QString(l->text()).remove(u'&');
        const QFontMetrics fm(l->font());
        const QRect room = l->contentsRect();
        if (fm.horizontalAdvance(text) > room.width() || fm.height() > room.height())
            cut << l->objectName() + QStringLiteral(": ") + text;
    }
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        const QString text = QString(b->text()).remove(u'&');
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        if (QFontMetrics(b->font()).horizontalAdvance(text) + 2 * margin > b->width())
            cut << b->objectName() + QStringLiteral(": ") + text;
    }
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        if (e->text().isEmpty() || !e->isVisibleTo(window))
            continue;
        if (QFontMetrics(e->font()).horizontalAdvance(e->text()) > e->width() - 4)
            cut << e->objectName() + QStringLiteral(": ") + e->text();
    }
    return cut;
}

TEST_F(LegibilityTest, AboutBoxCaptionsShowWhole)
{
    TfmAbout box;
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(cutCaptions(&box), QStringList());
    // Every label stays inside its panel.
    for (QLabel* l : box.findChildren<QLabel*>())
        EXPECT_TRUE(l->parentWidget()->rect().contains(l->geometry())) << l->objectName().toStdString();
}

TEST_F(LegibilityTest, OptionsEditorCaptionsAndDescriptionsShowWhole)
{
    TfmOptions editor;
    editor.lDBXMLFile = fmMain->sOptionPath;
    editor.show();
    editor.FormPaint();
    QApplication::processEvents();
    ASSERT_GT(editor.cxTVOptions->rowCount(), 0);
    EXPECT_EQ(cutCaptions(&editor), QStringList());

    QTableView* table = editor.cxTVOptions->tableView();
    QHeaderView* header = table->horizontalHeader();
    const int headerMargin = table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < editor.cxTVOptions->columnCount(); ++c) {
        if (table->isColumnHidden(c))
            continue;
        const QString caption = table->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_LE(header->fontMetrics().horizontalAdvance(caption) + 2 * headerMargin, header->sectionSize(c))
            << caption.toStdString();
    }
    EXPECT_EQ(cutCells(editor.cxTVOptions, {QStringLiteral("cxTVOptionsDESCRIPTION")}), QStringList());
}

} // namespace
