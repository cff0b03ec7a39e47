// The grid layer on a day's large batch: 100,000 lines over 1,000 documents with a master/detail link.
// Prints the time per operation of a model reset, a master move (detail range refresh), a footer sum
// refresh and a full scroll of the line grid.

#include "core/Decimal.h"
#include "data/ClientDataSet.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>
#include <functional>

using namespace kd;

namespace {

// Builds a header dataset of 1,000 documents and a line dataset of 100,000 lines, binds them to
// grid views whose money columns carry sum footers, and times each grid operation as its average
// over repeated runs. The unlinked line grid is measured first: model reset, footer refresh,
// page-by-page scrolling and jumps end to end. Only after that are the lines linked to the headers
// by document number, so the detail grid can time moving through the masters.
constexpr int kDocs = 1000;
constexpr int kLines = 100000;

struct Batch {
    ClientDataSet headers, lines;
    Batch()
    {
        headers.fieldDefs() << FieldDef::string("DOCNO", 20) << FieldDef::bcd("DOCAMT", 16, 2);
        headers.createDataSet();
        lines.fieldDefs() << FieldDef::string("DOCNO", 20) << FieldDef::string("ITEMCODE", 30)
                          << FieldDef::bcd("QTY", 15, 4) << FieldDef::bcd("AMOUNT", 15, 2);
        lines.createDataSet();
        headers.disableControls();
        lines.disableControls();
        for (int d = 0; d < kDocs; ++d) {
            headers.append();
            headers.fields(0)->setAsString(QStringLiteral("INV%1").arg(d, 5, 10, QChar('0')));
            headers.fields(1)->setAsBcd(Decimal(100 * d + 1, 2));
            headers.post();
        }
        for (int i = 0; i < kLines; ++i) {
            lines.append();
            lines.fields(0)->setAsString(QStringLiteral("INV%1").arg(i % kDocs, 5, 10, QChar('0')));
            lines.fields(1)->setAsString(QStringLiteral("ITEM%1").arg(i));
            lines.fields(2)->setAsBcd(Decimal(i % 97, 4));
            lines.fields(3)->setAsBcd(Decimal(i, 2));
            lines.post();
        }
        lines.enableControls();
        headers.enableControls();
    }
};

void addColumns(GridView& v, ClientDataSet& ds)
{
    for (int f = 0; f < ds.fieldCount(); ++f) {
        GridColumn c;
        c.fieldName = ds.fields(f)->fieldName();
        // Only BCD fields get the money format and a Sum footer; in the line dataset these are QTY
        // and AMOUNT, the two sums the footer benchmark refers to.
        if (ds.fields(f)->dataType() == FieldType::Bcd) {
            c.displayFormat = QStringLiteral("#,0.00;-#,0.00");
            c.footer = {FooterSummary::Kind::Sum, c.displayFormat};
        }
        v.addColumn(c);
    }
    v.setShowFooter(true);
    v.setDataSet(&ds);
}

void report(const char* what, int n, const std::function<void()>& op)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        op();
    // Converts total nanoseconds to microseconds per call; for example, 20 calls taking 40,000,000
    // ns report 2,000.0 us/op.
    const double us = double(t.nsecsElapsed()) / 1000.0 / n;
    std::printf("%-44s %8d ops %12.1f us/op\n", what, n, us);
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is used unless one is set, so the benchmark runs without a display
    // while still painting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer build;
    build.start();
    Batch b;
    std::printf("generated %d documents, %d lines in %lld ms\n", kDocs, kLines, build.elapsed());

    GridView master(nullptr, "gvMain");
    GridView all(nullptr, "gvAll");
    addColumns(master, b.headers);
    addColumns(all, b.lines);     // the unlinked line grid: all 100,000 records
    all.resize(1000, 600);
    all.show();
    QApplication::processEvents();

    report("model reset, 100,000 lines", 20, [&] {
        b.lines.disableControls();
        b.lines.enableControls();   // one dataSetChanged: the model resets
        QApplication::processEvents();
    });
    report("footer sum refresh, 100,000 lines (2 sums)", 20, [&] { all.refreshFooter(); });

    QTableView* t = all.tableView();
    const int pages = 200;
    report("scroll one page and paint (100,000 lines)", pages, [&] {
        QScrollBar* sb = t->verticalScrollBar();
        // QScrollBar clamps the value to its maximum, so once the bottom is reached the remaining
        // iterations only repaint without moving.
        sb->setValue(sb->value() + sb->pageStep());
        t->viewport()->repaint();
    });
    report("scroll to end and back", 20, [&] {
        t->scrollToBottom();
        t->viewport()->repaint();
        t->scrollToTop();
        t->viewport()->repaint();
    });

    GridView detail(nullptr, "gvDetail");
    // The lines are indexed and linked only after the unlinked timings, so those timings see all
    // 100,000 records.
    b.lines.setIndexFieldNames("DocNo");
    b.lines.setMasterSource(&b.headers);
    b.lines.setMasterFields("DocNo");
    addColumns(detail, b.lines);
    detail.resize(1000, 300);
    detail.show();
    QApplication::processEvents();
    // rec walks 1..1000 and wraps (1000 % 1000 + 1 = 1), so the 1,000 iterations visit every
    // header once and end on record 1000.
    int rec = 1;
    report("master move (detail range + footer + paint)", kDocs, [&] {
        b.headers.setRecNo(rec);
        rec = rec % kDocs + 1;
        detail.refreshFooter();
        detail.tableView()->viewport()->repaint();
    });
    // The last record set is 1000, document INV00999, and column 3 is AMOUNT, so this prints that
    // document's amount sum.
    std::printf("detail footer of the last document: %s\n", qPrintable(detail.footerText(3)));
    return 0;
}
