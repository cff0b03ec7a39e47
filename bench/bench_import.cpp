// A day's large invoice batch imported as a user takes it: the demo company logged in, the program's
// start-up objects made, Sales > Invoice... opened, then Get File (the two files answered in the
// dialogs), Verify and Post clicked. Prints the time of each command in all and per document.
//
// Usage: bench_import [documents [lines-per-document]]   (default 2000 documents of 10 lines)

#include "app/Application.h"
#include "app/Startup.h"
#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "kelvra/DemoData.h"
#include "kelvra/Session.h"
#include "kelvra/Sql.h"
#include "widgets/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace kd;

namespace {

// A fixed-width line: texts placed at 1-based columns over blanks.
class FixedLine {
public:
    FixedLine& put(int column, const QByteArray& text)
    {
        const qsizetype end = column - 1 + text.size();
        if (m_line.size() < end)
            m_line.append(QByteArray(end - m_line.size(), ' '));
        m_line.replace(column - 1, text.size(), text);
        return *this;
    }
    const QByteArray& bytes() const { return m_line; }

private:
    QByteArray m_line;
};

QByteArray money(qint64 cents)
{
    return QByteArray::number(cents / 100) + '.' + QByteArray::number(cents % 100).rightJustified(2, '0');
}

// The demo company's firm codes that verify cleanly with either unit: DK10001 .. DK10028 (the
// ginger ale items take cartons only, the mango items pieces only, the apple items are not active).
constexpr int kItemCodes = 28;
// Its active outlets DV10001 .. DV10026.
constexpr int kOutlets = 26;

struct BatchFiles {
    QString header, detail;
};

BatchFiles writeBatch(const QString& folder, int documents, int linesPerDocument)
{
    QByteArray header, detail;
    header.reserve(qsizetype(documents) * 82);
    detail.reserve(qsizetype(documents) * linesPerDocument * 200);
    const QDate first(2024, 2, 1);
    int line = 0;
    for (int d = 0; d < documents; ++d) {
        const QByteArray docNo = "DVB" + QByteArray::number(d + 1).rightJustified(6, '0');
        qint64 docCents = 0;
        for (int l = 0; l < linesPerDocument; ++l, ++line) {
            const int item = 1 + line % kItemCodes;
            const bool cartons = (line / kItemCodes) % 2 == 0;
            const int qty = 1 + line % 9;
            const qint64 priceCents = cartons ? 1800 + 50 * (item % 7) : 110 + 5 * (item % 7);
            const qint64 amountCents = qty * priceCents;
            const qint64 taxCents = (amountCents * 6 + 50) / 100;
            docCents += amountCents;
            FixedLine fl;
            fl.put(1, docNo).put(14, "DK" + QByteArray::number(10000 + item));
            fl.put(cartons ? 74 : 84, QByteArray::number(qty));
            fl.put(94, money(priceCents)).put(139, "SR").put(149, money(taxCents)).put(189, money(amountCents));
            detail += fl.bytes() + "\r\n";
        }
        FixedLine hl;
        hl.put(1, first.addDays(d % 28).toString(QStringLiteral("dd/MM/yyyy")).toLatin1());
        hl.put(11, docNo).put(41, money(docCents));
        hl.put(71, "DV" + QByteArray::number(10001 + d % kOutlets));
        header += hl.bytes() + "\r\n";
    }
    BatchFiles files{folder + QStringLiteral("/DVB0001.lst"), folder + QStringLiteral("/DVB0001D.txt")};
    for (const auto& [path, bytes] : {std::pair{files.header, header}, std::pair{files.detail, detail}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    return files;
}

qint64 count(const QString& company, const QString& sql)
{
    kelvra::Db db(company, false);
    kelvra::Stmt st(db, sql);
    return st.step() ? st.int64(0) : -1;
}

// Records of a dataset whose field does not hold the text.
int notMatching(ClientDataSet* ds, const char* field, const QString& text)
{
    const int column = ds->fieldByName(QString::fromLatin1(field))->index();
    int n = 0;
    for (int row = 0; row < ds->recordCount(); ++row)
        if (ds->valueAt(row, column).toStringOrEmpty() != text)
            ++n;
    return n;
}

[[noreturn]] void fail(const char* what, const ScriptedDialogs* dialogs)
{
    std::fprintf(stderr, "bench_import: %s\n", what);
    if (dialogs)
        for (const auto& s : dialogs->shown)
            std::fprintf(stderr, "  shown: %s\n", qPrintable(s.text));
    std::exit(1);
}

double timed(const std::function<void()>& body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char* name, double ms, int documents, int lines)
{
    std::printf("%-10s %10.1f ms total %9.3f ms/document %8.3f ms/line\n", name, ms, ms / documents, ms / lines);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int documents = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int linesPerDocument = argc > 2 ? std::atoi(argv[2]) : 10;
    if (documents < 1 || linesPerDocument < 1) {
        std::fprintf(stderr, "usage: bench_import [documents [lines-per-document]]\n");
        return 2;
    }
    const int lines = documents * linesPerDocument;

    // A world of its own: program folder (a link to this program, which carries the version
    // record), home folder, company database and the server's session file.
    QTemporaryDir tmp;
    if (!tmp.isValid())
        fail("no temporary folder", nullptr);
    const QString root = tmp.path();
    const QString prog = root + QStringLiteral("/prog");
    const QString home = root + QStringLiteral("/home");
    const QString company = root + QStringLiteral("/company.db");
    QDir().mkpath(prog + QStringLiteral("/Common"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    if (!QFile::link(QCoreApplication::applicationFilePath(), prog + QStringLiteral("/KelvraDovanTxtImp")))
        fail("cannot link the program folder", nullptr);
    setProgramFilePath(prog + QStringLiteral("/KelvraDovanTxtImp"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("KELVRA_SESSION_FILE", (root + QStringLiteral("/session.ini")).toUtf8());
    QDir::setCurrent(prog);

    QElapsedTimer setup;
    setup.start();
    const BatchFiles files = writeBatch(root, documents, linesPerDocument);
    const double writeMs = double(setup.restart());
    kelvra::createCompany(company, true);
    kelvra::writeSession({company, QStringLiteral("ADMIN")});
    const double companyMs = double(setup.restart());

    // Dates day/month/year and the point as the decimal separator, as the batch is written.
    Regional r;
    r.decimalSeparator = u'.';
    r.thousandSeparator = u',';
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    Regional::setCurrent(r);

    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* dialogs = scripted.get();
    Dialogs::setInstance(std::move(scripted));

    resetApplicationTerminated();
    CreateStartupObjects();
    if (!fmMain || applicationTerminated() || !dialogs->shown.isEmpty())
        fail("the program did not start", dialogs);
    fmMain->show();
    QCoreApplication::processEvents();
    const double startMs = double(setup.restart());

    fmMain->dxbbSL_IV->trigger();
    const auto subs = fmMain->childWindows();
    TfmSLIV* w = subs.isEmpty() ? nullptr : qobject_cast<TfmSLIV*>(subs.last()->widget());
    if (!w)
        fail("no invoice window", dialogs);
    QCoreApplication::processEvents();
    const double openMs = double(setup.restart());

    std::printf("bench_import: %d documents, %d lines (%d per document)\n", documents, lines, linesPerDocument);
    std::printf("setup: batch files %.0f ms, demo company %.0f ms, start-up %.0f ms, invoice window %.0f ms\n",
                writeMs, companyMs, startMs, openMs);

    const double getFileMs = timed([&] {
        dialogs->files = {files.header, files.detail};
        w->btnGetFile->click();
    });
    if (!dialogs->shown.isEmpty() || !dialogs->files.isEmpty())
        fail("Get File failed", dialogs);
    w->UnLinkData();
    if (w->cdsMain->recordCount() != documents || w->cdsDetail->recordCount() != lines)
        fail("Get File read the wrong number of records", dialogs);
    w->LinkData();
    report("Get File", getFileMs, documents, lines);

    const double verifyMs = timed([&] { w->btnVerify->click(); });
    if (!dialogs->shown.isEmpty())
        fail("Verify failed", dialogs);
    w->UnLinkData();
    const int badDocs = notMatching(w->cdsMain, "Status", QStringLiteral("Ok\r\n"));
    const int badLines = notMatching(w->cdsDetail, "STATUS", QStringLiteral("Ok\r\n"));
    w->LinkData();
    if (badDocs || badLines) {
        std::fprintf(stderr, "bench_import: %d documents and %d lines not Ok\n", badDocs, badLines);
        return 1;
    }
    report("Verify", verifyMs, documents, lines);

    const double postMs = timed([&] { w->btnPost->click(); });
    if (dialogs->shown.size() != 1 || dialogs->shown.first().text != QStringLiteral("Done"))
        fail("Post failed", dialogs);
    const qint64 posted = count(company, QStringLiteral("SELECT COUNT(*) FROM SL_IV WHERE DocNoEx LIKE 'DVB%'"));
    const qint64 postedLines = count(company, QStringLiteral("SELECT COUNT(*) FROM SL_IVDTL d JOIN SL_IV h ON "
                                                             "h.DocKey = d.DocKey WHERE h.DocNoEx LIKE 'DVB%'"));
    if (posted != documents || postedLines != lines) {
        std::fprintf(stderr, "bench_import: %lld documents and %lld lines posted\n", posted, postedLines);
        return 1;
    }
    report("Post", postMs, documents, lines);
    std::printf("%-10s %10.1f ms total %9.3f ms/document\n", "All three", getFileMs + verifyMs + postMs,
                (getFileMs + verifyMs + postMs) / documents);

    DestroyStartupObjects();
    Regional::setCurrent(Regional::fromSystem());
    return 0;
}
