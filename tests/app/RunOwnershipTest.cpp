// Verify and Post own the window's records while they run: what the user does in the grids or with
// the mark and clear commands meanwhile moves, changes and deletes nothing, so every checked
// document is examined or posted exactly once, in order. The input arrives while the run lets
// messages through, once per document.

#include "TestCompany.h"

#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "app/fmSLIV.h"
#include "core/Decimal.h"
#include "data/ClientDataSet.h"
#include "widgets/GridView.h"

#include <QAbstractItemView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <cctype>
#include <functional>

using namespace kd;

namespace {

enum class Command { Verify, Post };
enum class Grid { Header, Lines };

// One piece of user input, given while the run stands on document number atDocument (from 0).
struct Input {
    const char* name;
    Grid grid;
    int atDocument;
    std::function<void(TfmSLIV* w, GridView* grid)> give;
};

QRect cell(GridView* grid, int row, const char* field)
{
    QTableView* t = grid->tableView();
    return t->visualRect(grid->model()->index(row, grid->columnByFieldName(QString::fromLatin1(field))));
}

void click(GridView* grid, int row, const char* field)
{
    QTest::mouseClick(grid->tableView()->viewport(), Qt::LeftButton, {}, cell(grid, row, field).center());
}

// Headers A, B and C are checked, D is not. The highlighted commands find B and D selected.
void highlightBAndD(TfmSLIV* w)
{
    part<kd::GridView>(w, "gvMain")->clearSelection();
    part<kd::GridView>(w, "gvMain")->selectRow(1);
    part<kd::GridView>(w, "gvMain")->selectRow(3);
}

const QList<Input>& inputs()
{
    static const QList<Input> list{
        {"click on a later row", Grid::Header, 0, [](TfmSLIV*, GridView* g) { click(g, 2, "DOCNO"); }},
        {"arrow key", Grid::Header, 0, [](TfmSLIV*, GridView* g) { QTest::keyClick(g->tableView(), Qt::Key_Down); }},
        {"check box toggled", Grid::Header, 0, [](TfmSLIV*, GridView* g) { click(g, 1, "Checked"); }},
        {"Ctrl+Delete", Grid::Header, 2,
         [](TfmSLIV*, GridView* g) { QTest::keyClick(g->tableView(), Qt::Key_Delete, Qt::ControlModifier); }},
        {"Mark Highlighted", Grid::Header, 0, [](TfmSLIV* w, GridView*) { highlightBAndD(w); w->MarkHighlighted1Click(); }},
        {"Clear Highlighted", Grid::Header, 0, [](TfmSLIV* w, GridView*) { highlightBAndD(w); w->ClearHighlighted1Click(); }},
        {"Mark All", Grid::Header, 0, [](TfmSLIV* w, GridView*) { w->MarkAll1Click(); }},
        {"Clear All", Grid::Header, 0, [](TfmSLIV* w, GridView*) { w->ClearAll1Click(); }},
        {"click on a later row", Grid::Lines, 0, [](TfmSLIV*, GridView* g) { click(g, 1, "DOCNO"); }},
        {"arrow key", Grid::Lines, 0, [](TfmSLIV*, GridView* g) { QTest::keyClick(g->tableView(), Qt::Key_Down); }},
        // The line grid has no check box: its editor is a typed value.
        {"value typed into a cell", Grid::Lines, 0,
         [](TfmSLIV*, GridView* g) {
             QTableView* t = g->tableView();
             t->setCurrentIndex(g->model()->index(0, g->columnByFieldName(QStringLiteral("REMARK1"))));
             QTest::keyClick(t, Qt::Key_F2);
             if (QWidget* editor = t->indexWidget(t->currentIndex())) {
                 QTest::keyClicks(editor, "X");
                 QTest::keyClick(editor, Qt::Key_Return);
             }
         }},
        {"Ctrl+Delete", Grid::Lines, 0,
         [](TfmSLIV*, GridView* g) { QTest::keyClick(g->tableView(), Qt::Key_Delete, Qt::ControlModifier); }},
    };
    return list;
}

struct Case {
    Command run;
    int input;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    const Input& in = inputs()[info.param.input];
    std::string name = std::string(info.param.run == Command::Verify ? "Verify_" : "Post_")
                       + (in.grid == Grid::Header ? "Header_" : "Lines_") + in.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

QList<Case> allCases()
{
    QList<Case> cases;
    for (Command run : {Command::Verify, Command::Post})
        for (int i = 0; i < inputs().size(); ++i)
            cases.append({run, i});
    return cases;
}

// Watches the progress window: the document number of each caption the run sets, in order, and a
// hook that runs inside the pump that follows.
class ProgressWatch : public QObject {
public:
    QStringList documents;
    std::function<void(int document)> duringPump;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == fmProgressBar && event->type() == QEvent::WindowTitleChange) {
            documents << fmProgressBar->windowTitle().section(QStringLiteral(":- "), 1);
            const int document = int(documents.size()) - 1;
            // Queued: delivered by the run's own pump, as the user's input would be.
            QMetaObject::invokeMethod(
                this, [this, document] { if (duringPump) duringPump(document); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

class RunOwnershipTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        exec(QStringLiteral("INSERT INTO ST_ITEM_UOM (CODE, UOM) VALUES ('ANT', 'PCS');"));
        // The firm's codes are the system's: the run's only queries are the checks.
        writeOptions(programOptionsPath(), {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
                                            {QStringLiteral("OutletIDAsCompCode"), QStringLiteral("1")},
                                            {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("1")},
                                            {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("1")},
                                            {QStringLiteral("UOMList"), QStringLiteral("PCS")}});
        start();
        ASSERT_NE(fmMain, nullptr);
        fmMain->resize(1200, 900);
        fmMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fmMain));
        w = TfmSLIV::create(*fmMain, DocumentKind::invoice());
        w->subWindow()->setGeometry(0, 0, 1100, 700);
        w->AFType = Layout::BarSeparated;

        for (const char* docNo : {"A", "B", "C", "D"}) {
            ClientDataSet* m = w->cdsMain;
            m->append();
            m->fieldByName(QStringLiteral("Checked"))->setAsString(docNo == std::string("D") ? "F" : "T");
            m->fieldByName(QStringLiteral("DOCNO"))->setAsString(QString::fromLatin1(docNo));
            m->fieldByName(QStringLiteral("DOCDATE"))->setValue(Variant(QDate(2026, 3, 15)));
            m->fieldByName(QStringLiteral("CODE"))->setAsString(QStringLiteral("300-A001"));
            m->fieldByName(QStringLiteral("DOCAMT"))->setValue(Variant(Decimal(1238, 2)));
            m->post();
            for (int n = 0; n < 2; ++n) {
                ClientDataSet* d = w->cdsDetail;
                d->append();
                d->fieldByName(QStringLiteral("DOCNO"))->setAsString(QString::fromLatin1(docNo));
                d->fieldByName(QStringLiteral("ITEMCODE"))->setAsString(QStringLiteral("ANT"));
                d->fieldByName(QStringLiteral("REMARK1"))->setAsString(QStringLiteral("ANT"));
                d->fieldByName(QStringLiteral("REMARK2"))->setAsString(QStringLiteral("PCS"));
                d->fieldByName(QStringLiteral("UOM"))->setAsString(QStringLiteral("PCS"));
                d->fieldByName(QStringLiteral("QTY"))->setValue(Variant(Decimal(10000, 4)));
                d->fieldByName(QStringLiteral("UNITPRICE"))->setValue(Variant(Decimal(61900, 4)));
                d->fieldByName(QStringLiteral("AMOUNT"))->setValue(Variant(Decimal(619, 2)));
                d->fieldByName(QStringLiteral("TAX"))->setAsString(QStringLiteral("SR"));
                d->post();
            }
        }
        w->LinkData();
        w->cdsMain->first();
        QTest::qWait(0);
        fmProgressBar->installEventFilter(&watch);
    }

    void TearDown() override
    {
        if (fmProgressBar)
            fmProgressBar->removeEventFilter(&watch);
        AppTest::TearDown();
    }

    void run(Command which)
    {
        QPushButton* button = part<QPushButton>(w, which == Command::Verify ? "btnVerify" : "btnPost");
        button->setEnabled(true);
        button->click();
    }

    // The header field of every document, in the dataset's order.
    QStringList headers(const char* field)
    {
        QStringList out;
        for (w->cdsMain->first(); !w->cdsMain->eof(); w->cdsMain->next())
            out << w->cdsMain->fieldByName(QString::fromLatin1(field))->asString();
        return out;
    }
    // The line field of every line, ordered by document.
    QStringList lines(const char* field)
    {
        QStringList out;
        w->UnLinkData();
        for (w->cdsDetail->first(); !w->cdsDetail->eof(); w->cdsDetail->next())
            out << w->cdsDetail->fieldByName(QString::fromLatin1(field))->asString();
        w->LinkData();
        return out;
    }

    TfmSLIV* w = nullptr;
    ProgressWatch watch;
};

class RunInputTest : public RunOwnershipTest, public ::testing::WithParamInterface<Case> {};

const QString OK = QStringLiteral("Ok\r\n");

} // namespace

// Whatever the input, the run visits A, B, C and D once each, in order; the records are as the run
// alone leaves them: A, B and C verified (or posted, each with its two lines), D untouched.
TEST_P(RunInputTest, EveryCheckedDocumentExactlyOnceInOrder)
{
    const Input& input = inputs()[GetParam().input];
    GridView* grid = input.grid == Grid::Header ? part<kd::GridView>(w, "gvMain") : part<kd::GridView>(w, "gvDetail");
    bool given = false;
    watch.duringPump = [&](int document) {
        if (document == input.atDocument && !given) {
            given = true;
            input.give(w, grid);
        }
    };
    run(GetParam().run);
    watch.duringPump = nullptr;
    ASSERT_TRUE(given);

    EXPECT_EQ(watch.documents, (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(headers("DOCNO"), (QStringList{"A", "B", "C", "D"}));
    // Posting unchecks each document it stores.
    const QString afterRun = GetParam().run == Command::Verify ? QStringLiteral("T") : QStringLiteral("F");
    EXPECT_EQ(headers("Checked"), (QStringList{afterRun, afterRun, afterRun, "F"}));
    EXPECT_EQ(lines("DOCNO"), (QStringList{"A", "A", "B", "B", "C", "C", "D", "D"}));
    EXPECT_EQ(lines("REMARK1"), QStringList(8, QStringLiteral("ANT")));
    if (GetParam().run == Command::Verify) {
        EXPECT_EQ(headers("Status"), (QStringList{OK, OK, OK, QString()}));
        EXPECT_EQ(headers("HADDS"), (QStringList{"F", "F", "F", QString()}));
        EXPECT_EQ(lines("STATUS"), (QStringList{OK, OK, OK, OK, OK, OK, QString(), QString()}));
    } else {
        EXPECT_EQ(shownTexts(), QStringList{"Done"});
        EXPECT_EQ(query(QStringLiteral("SELECT DocNo FROM SL_IV ORDER BY DocKey")),
                  (QList<QStringList>{{"A"}, {"B"}, {"C"}}));
        EXPECT_EQ(query(QStringLiteral("SELECT h.DocNo, COUNT(*) FROM SL_IVDTL d JOIN SL_IV h ON h.DocKey = d.DocKey"
                                       " GROUP BY h.DocKey ORDER BY h.DocKey")),
                  (QList<QStringList>{{"A", "2"}, {"B", "2"}, {"C", "2"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RunInputTest, ::testing::ValuesIn(allCases()), caseName);

// The grids hold still while a run goes on: neither repaints per document, while the progress
// window does. When the run ends they show its end state once: Verify's statuses with the first
// document focused, and after it the grids answer the user again.
TEST_F(RunOwnershipTest, GridsHoldStillAndShowTheEndState)
{
    QTest::qWait(20);
    int gridPaints = 0, progressPaints = 0;
    struct PaintCounter : QObject {
        int* count;
        explicit PaintCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                ++*count;
            }
            return false;
        }
    } grids(&gridPaints), progress(&progressPaints);
    for (GridView* g : {part<kd::GridView>(w, "gvMain"), part<kd::GridView>(w, "gvDetail")}) {
        g->tableView()->viewport()->installEventFilter(&grids);
        g->footer()->installEventFilter(&grids);
    }
    fmProgressBar->installEventFilter(&progress);
    for (QWidget* child : fmProgressBar->findChildren<QWidget*>())
        child->installEventFilter(&progress);

    // Counted from the third document on: showing the progress window takes the activation from
    // the import window, which repaints it once.
    watch.duringPump = [&](int document) {
        if (document == 2)
            gridPaints = progressPaints = 0;
    };
    run(Command::Verify);
    watch.duringPump = nullptr;
    EXPECT_EQ(gridPaints, 0);
    EXPECT_GE(progressPaints, 1);

    EXPECT_EQ(part<kd::GridView>(w, "gvMain")->focusedRowIndex(), 0);
    kd::GridView* headers = part<kd::GridView>(w, "gvMain");
    EXPECT_EQ(headers->model()->index(0, headers->columnByFieldName(QStringLiteral("Status"))).data().toString(),
              OK);
    EXPECT_EQ(part<kd::GridView>(w, "gvDetail")->rowCount(), 2);
    QTest::qWait(20);
    EXPECT_GT(gridPaints, 0);

    click(part<kd::GridView>(w, "gvMain"), 2, "DOCNO");
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("DOCNO"))->asString(), QStringLiteral("C"));
    for (GridView* g : {part<kd::GridView>(w, "gvMain"), part<kd::GridView>(w, "gvDetail")}) {
        g->tableView()->viewport()->removeEventFilter(&grids);
        g->footer()->removeEventFilter(&grids);
    }
}

// Only the running window is held: another import window's grid answers a click meanwhile.
TEST_F(RunOwnershipTest, OtherWindowsStayUsable)
{
    TfmSLIV* other = TfmSLIV::create(*fmMain, DocumentKind::invoice());
    other->subWindow()->setGeometry(0, 0, 1100, 700);
    for (const char* docNo : {"X", "Y", "Z"}) {
        other->cdsMain->append();
        other->cdsMain->fieldByName(QStringLiteral("DOCNO"))->setAsString(QString::fromLatin1(docNo));
        other->cdsMain->post();
    }
    other->cdsMain->first();
    QTest::qWait(0);
    QString standsOn;
    watch.duringPump = [&](int document) {
        if (document == 0) {
            click(part<kd::GridView>(other, "gvMain"), 2, "DOCNO");
            standsOn = other->cdsMain->fieldByName(QStringLiteral("DOCNO"))->asString();
        }
    };
    run(Command::Post);
    watch.duringPump = nullptr;
    EXPECT_EQ(standsOn, QStringLiteral("Z"));
    EXPECT_EQ(query(QStringLiteral("SELECT DocNo FROM SL_IV ORDER BY DocKey")), (QList<QStringList>{{"A"}, {"B"}, {"C"}}));
}
