// The import window: creation from the frame's fields, closing, the remembered project and location,
// the popup mark and clear commands, and the maximize rule.

#include "TestCompany.h"

#include "app/WindowList.h"
#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Editors.h"
#include "widgets/GridView.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

using namespace kd;

class ImportWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        writeOptions(programOptionsPath(), {{QStringLiteral("UOMList"), QStringLiteral("CTN\r\nPCS")},
                                            {QStringLiteral("LastProject"), QStringLiteral("----")}});
        start();
        ASSERT_TRUE(fmMain);
    }

    TfmSLIV* open(bool invoice)
    {
        invoice ? fmMain->dxbbSL_IVClick() : fmMain->dxbb_SLCNClick();
        return qobject_cast<TfmSLIV*>(fmMain->childWindows().last()->widget());
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    static void addHeaders(TfmSLIV* w, const QStringList& numbers)
    {
        for (const QString& n : numbers) {
            w->cdsMain->append();
            w->cdsMain->fieldByName(QStringLiteral("DOCNO"))->setAsString(n);
            w->cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("T"));
            w->cdsMain->post();
        }
    }
    static QStringList checks(TfmSLIV* w)
    {
        QStringList out;
        const int f = w->cdsMain->fieldByName(QStringLiteral("Checked"))->index();
        for (int row = 0; row < w->cdsMain->recordCount(); ++row)
            out << w->cdsMain->valueAt(row, f).toStringOrEmpty();
        return out;
    }
};

TEST_F(ImportWindowTest, CreationCopiesTheFrameFieldsOnce)
{
    TfmSLIV* inv = open(true);
    TfmSLIV* cn = open(false);
    ASSERT_TRUE(inv && cn);
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();

    EXPECT_EQ(inv->windowTitle(), QStringLiteral("Invoice..."));
    EXPECT_EQ(inv->lBizType, QStringLiteral("SL_IV"));   // kept after the credit-note window came
    EXPECT_EQ(inv->vBizType, QStringLiteral("AR_IV"));
    EXPECT_EQ(cn->windowTitle(), QStringLiteral("Credit Note..."));
    EXPECT_EQ(cn->lBizType, QStringLiteral("SL_CN"));
    EXPECT_EQ(cn->vBizType, QStringLiteral("AR_CN"));
    EXPECT_EQ(inv->sOptionPath, fmMain->sOptionPath);
    EXPECT_TRUE(inv->ComServer.isObject());
    EXPECT_NE(inv->ComServer.toObject(), cn->ComServer.toObject());

    WindowList* list = fmMain->dxBarListWindows;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->text(0), QStringLiteral("Invoice..."));
    EXPECT_EQ(list->object(0), inv);
    EXPECT_EQ(list->object(1), cn);

    for (TfmSLIV* w : {inv, cn}) {
        EXPECT_TRUE(w->cdsMain->active());
        EXPECT_TRUE(w->cdsDetail->active());
        EXPECT_EQ(w->cdsMain->recordCount(), 0);
        EXPECT_TRUE(w->btnGetFile->isEnabled());
        EXPECT_FALSE(w->btnVerify->isEnabled());
        EXPECT_FALSE(w->btnPost->isEnabled());
        EXPECT_EQ(w->subWindow()->minimumSize(), QSize(800, 480));
        EXPECT_FALSE(w->subWindow()->isMaximized());
        EXPECT_EQ(w->edProject->value(), QStringLiteral("----"));
        EXPECT_EQ(w->edLocation->value(), QString());
        auto* units = dynamic_cast<FixedListDelegate*>(
            w->gvDetail->columnEditor(w->gvDetail->columnByFieldName(QStringLiteral("UOM"))));
        ASSERT_TRUE(units);
        EXPECT_EQ(units->options().items, (QStringList{QStringLiteral("CTN"), QStringLiteral("PCS")}));
        EXPECT_TRUE(dynamic_cast<LookupDelegate*>(
            w->gvMain->columnEditor(w->gvMain->columnByFieldName(QStringLiteral("CODE")))));
    }
    EXPECT_EQ(inv->gvMain->column(inv->gvMain->columnIndex(QStringLiteral("gvMainHADDS"))).caption,
              QStringLiteral("Has Deemed supplies"));
    EXPECT_EQ(inv->btnVerify->text(), QStringLiteral("&Verify    "));
    EXPECT_EQ(inv->btnPost->text(), QStringLiteral(" &Post To A/c"));
}

TEST_F(ImportWindowTest, AnUnreadableOptionsFileStopsTheDecorationOnly)
{
    fmMain->sOptionPath = tmp.path();   // a folder, for root too
    TfmSLIV* w = open(true);
    ASSERT_TRUE(w);
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Invoice..."));
    EXPECT_EQ(fmMain->dxBarListWindows->count(), 1);
    EXPECT_TRUE(w->cdsMain->active());
    EXPECT_TRUE(dynamic_cast<LookupDelegate*>(
        w->gvDetail->columnEditor(w->gvDetail->columnByFieldName(QStringLiteral("ItemCode")))));
    EXPECT_FALSE(w->gvDetail->columnEditor(w->gvDetail->columnByFieldName(QStringLiteral("UOM"))));
}

TEST_F(ImportWindowTest, ClosingFreesTheWindowAndRemovesOnlyItsEntry)
{
    QPointer<TfmSLIV> first = open(true);
    QPointer<TfmSLIV> second = open(true);
    ASSERT_EQ(fmMain->dxBarListWindows->count(), 2);
    first->subWindow()->close();
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_EQ(fmMain->dxBarListWindows->count(), 1);
    EXPECT_EQ(fmMain->dxBarListWindows->object(0), second.data());
    EXPECT_EQ(fmMain->childWindows().size(), 1);

    // Closing the window itself takes its frame along.
    second->close();
    settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(fmMain->childWindows().isEmpty());
    EXPECT_EQ(fmMain->dxBarListWindows->count(), 0);
}

TEST_F(ImportWindowTest, AClosingAskedForDuringARunWaitsForItsEnd)
{
    QPointer<TfmSLIV> w = open(true);
    {
        TfmSLIV::RunLock run(*w);
        w->subWindow()->close();
        settle();
        ASSERT_FALSE(w.isNull());
        EXPECT_EQ(fmMain->childWindows().size(), 1);
    }
    settle();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(fmMain->dxBarListWindows->count(), 0);
}

TEST_F(ImportWindowTest, ProjectAndLocationAreRememberedForTheNextWindow)
{
    TfmSLIV* w = open(true);
    w->edProject->setValue(QStringLiteral("P-NEW"), true);
    w->edLocation->setValue(QStringLiteral("WH"), true);
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastProject")).toString(), QStringLiteral("P-NEW"));
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastLocation")).toString(), QStringLiteral("WH"));
    TfmSLIV* next = open(false);
    EXPECT_EQ(next->edProject->value(), QStringLiteral("P-NEW"));
    EXPECT_EQ(next->edLocation->value(), QStringLiteral("WH"));
    EXPECT_EQ(w->edProject->value(), QStringLiteral("P-NEW"));

    next->edProject->setValue(QString(), true);
    EXPECT_EQ(open(true)->edProject->value(), QString());
    EXPECT_EQ(ReadOption(fmMain->sOptionPath, QStringLiteral("LastProject")).toString(), QString());
}

TEST_F(ImportWindowTest, PopupCommandsMarkAndClearTheHeaders)
{
    TfmSLIV* w = open(true);
    w->ClearAll1->trigger();   // nothing to mark: no error
    w->MarkAll1->trigger();
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_EQ(w->PopupMenu1->actions().size(), 4);

    addHeaders(w, {QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"), QStringLiteral("D4")});
    w->cdsDetail->append();
    w->cdsDetail->fieldByName(QStringLiteral("DOCNO"))->setAsString(QStringLiteral("D1"));
    w->cdsDetail->fieldByName(QStringLiteral("CHECKED"))->setAsString(QStringLiteral("T"));
    w->cdsDetail->post();

    w->ClearAll1->trigger();
    EXPECT_EQ(checks(w), QStringList(4, QStringLiteral("F")));
    // The record under the cursor counts as highlighted too: keep it among the selected rows.
    w->gvMain->setFocusedRowIndex(3);
    w->gvMain->clearSelection();
    w->gvMain->selectRow(0);
    w->gvMain->selectRow(2);
    w->gvMain->selectRow(3);
    w->MarkHighlighted1->trigger();
    EXPECT_EQ(checks(w), (QStringList{QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("T"), QStringLiteral("T")}));
    w->gvMain->setFocusedRowIndex(2);
    w->gvMain->clearSelection();
    w->gvMain->selectRow(2);
    w->ClearHighlighted1->trigger();
    EXPECT_EQ(checks(w), (QStringList{QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("F"), QStringLiteral("T")}));
    w->MarkAll1->trigger();
    EXPECT_EQ(checks(w), QStringList(4, QStringLiteral("T")));
    // The lines keep their own mark; no button changes.
    EXPECT_EQ(w->cdsDetail->fieldByName(QStringLiteral("CHECKED"))->asString(), QStringLiteral("T"));
    EXPECT_FALSE(w->btnVerify->isEnabled());
    EXPECT_TRUE(fmMain->edApplicationMessage->text().startsWith(QStringLiteral("[Elapsed Time: ")));
}

TEST_F(ImportWindowTest, MaximizeFillsTheAreaWithoutTheMaximizedState)
{
    fmMain->resize(1400, 1000);
    fmMain->show();
    settle();
    TfmSLIV* w = open(true);
    QMdiSubWindow* sub = w->subWindow();
    sub->setGeometry(10, 10, 820, 500);
    const QSize area = fmMain->mdiArea()->viewport()->size();
    ASSERT_GE(area.width(), 800);
    ASSERT_GE(area.height(), 480);

    EXPECT_FALSE(w->WMSysCommand(0xF020));   // minimize: the standard way
    EXPECT_TRUE(w->WMSysCommand(0xF032));    // system bits in the low four bits
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), area));
    EXPECT_EQ(w->maximizeCount(), 1);
    settle();                                 // the re-posted command finds the area filled
    EXPECT_EQ(w->maximizeCount(), 1);
    EXPECT_FALSE(sub->isMaximized());

    // The frame's own maximize takes the same road.
    sub->setGeometry(10, 10, 820, 500);
    sub->showMaximized();
    settle();
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), QRect(QPoint(0, 0), area));
    EXPECT_EQ(w->maximizeCount(), 2);

    // An area smaller than the window's minimum: the chain ends when the counter comes back to 0.
    fmMain->resize(700, 400);
    settle();
    w->WMSysCommand(TfmSLIV::SC_MAXIMIZE);
    settle();
    EXPECT_EQ(w->maximizeCount(), 0);
    EXPECT_EQ(sub->size(), QSize(800, 480));
    EXPECT_EQ(sub->pos(), QPoint(0, 0));
}
