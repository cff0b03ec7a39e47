// A day's batch at a distributor's scale, imported as a user takes it, beside the bare cost of the
// same work.
//
// The company: 10,000 customers whose remarks hold the firm's outlet ids, 2,000 items whose notes
// hold the firm's item codes (units CTN and PCS, some items only one of them) and 2,000 invoices
// posted already. The batch: N documents of 10 lines in the fixed-width layout; 1% of the document
// numbers exist already and sort before the others, about 10% of the item codes are unknown and
// about 20% of the units are not the item's unit. Options: "DocNoAsDocNo" 1, "OutletIDAsCompCode" 0,
// "DovanCodeAsItemCode" 0, "DovanUOMAsUOM" 0, "UOMList" CTN and PCS.
//
// Each command (Get File, Verify, Post) is timed between two runs of its bare work straight on
// SQLite's C API: the two files read and split into lines; the SQL texts of Verify's steps, one per
// step and line as the steps lay them out, each stepped to its last row; the same rows inserted one
// transaction per document at synchronous FULL. Verify is also timed against the floor of asking
// each question once: a bare pass over the distinct texts, once each. The SQL texts of the
// program's Verify are watched on its own connections: its distinct texts must be exactly those of
// the steps, in the order they first come. What Verify wrote into the records must give the kept
// findings digest, and the posted rows must equal the bare inserts.
//
// Usage: bench_import [documents [lines-per-document [last-command]]]
//   default 2000 documents of 10 lines; last-command "get-file", "verify" or "post" (the default)
//   ends the run early, for profiling one command.

#include "app/Application.h"
#include "app/Startup.h"
#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "core/CodePage.h"
#include "core/Decimal.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "data/DataPacket.h"
#include "kelvra/DemoData.h"
#include "kelvra/Schema.h"
#include "kelvra/Session.h"
#include "kelvra/Sql.h"
#include "support/ExAppUtils.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <unordered_set>
#include <string>
#include <vector>

using namespace kd;

namespace {

constexpr int kCustomers = 10000;
constexpr int kItems = 2000;
constexpr int kPostedInvoices = 2000;
constexpr int kDetailWidth = 270;     // a detail record as the firm writes it, blank-padded
constexpr int kHeaderWidth = 80;

// The findings digest after the first k documents of a batch of 10 lines per document, as Verify
// wrote them before it kept its answers for the run (see findingsDigests).
const QList<std::pair<int, const char*>> kKeptFindings = {
    {100, "773f44076655a187cdc6344a836c75b18d9ba30d"},
    {500, "cfc35cc95363d1c29ba7afe6b2a6ee6727694618"},
    {2000, "1bd237f1c8bffb0b0c603effce14ff3f00625ce4"},
    {5000, "97a2c5326bf714e3824ad0be4eb7cfa3fde38ad8"},
};

// ---------------------------------------------------------------------------------------------
// The company and the batch, as the bench knows them

QString customerCode(int c) { return QStringLiteral("C%1").arg(c + 1, 5, 10, QChar(u'0')); }
QString customerName(int c) { return QStringLiteral("Outlet Customer %1").arg(c + 1); }
QByteArray outletId(int c) { return "OT" + QByteArray::number(c + 1).rightJustified(5, '0'); }
QString itemCode(int i) { return QStringLiteral("IT-%1").arg(i + 1, 4, 10, QChar(u'0')); }
QString itemDescription(int i) { return QStringLiteral("Beverage item %1").arg(i + 1); }
QByteArray firmItemCode(int i) { return "DK1" + QByteArray::number(i + 1).rightJustified(4, '0'); }
// Every fifth item is sold in cartons only, the next one in pieces only.
bool hasCartons(int i) { return i % 5 != 1; }
bool hasPieces(int i) { return i % 5 != 0; }
QByteArray postedDocNo(int k) { return "DVA" + QByteArray::number(k + 1).rightJustified(7, '0'); }

struct Line {
    int item = -1;                // -1: a code no item's note holds
    QByteArray firmCode;
    bool cartons = true;
    qint64 qty = 0, priceCents = 0, discCents = 0, amountCents = 0, taxCents = 0;
};

struct Doc {
    QByteArray docNo;
    QDate date;
    int customer = 0;
    bool exists = false;          // the number is one of the posted invoices
    bool unknownItem = false;     // a line's code maps to no item: Verify unchecks it
    QVector<Line> lines;
    qint64 amountCents() const
    {
        qint64 s = 0;
        for (const Line& l : lines)
            s += l.amountCents;
        return s;
    }
    bool posted() const { return !exists && !unknownItem; }
};

QVector<Doc> makeBatch(int documents, int linesPerDocument)
{
    std::mt19937 rng(20240201);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    QVector<Doc> docs(documents);
    const QDate first(2024, 2, 1);
    for (int d = 0; d < documents; ++d) {
        Doc& doc = docs[d];
        // One document in a hundred reuses a posted number, spread over the batch.
        doc.exists = d % 100 == 50;
        doc.docNo = doc.exists ? postedDocNo((d / 100) % kPostedInvoices)
                               : "DVB" + QByteArray::number(d + 1).rightJustified(7, '0');
        doc.date = first.addDays(d % 28);
        doc.customer = pick(kCustomers);
        // A quarter of the documents hold four lines of unknown codes: a tenth of all lines.
        doc.unknownItem = d % 4 == 1;
        doc.lines.resize(linesPerDocument);
        for (int l = 0; l < linesPerDocument; ++l) {
            Line& line = doc.lines[l];
            if (doc.unknownItem && l < 4) {
                line.firmCode = "DX1" + QByteArray::number(pick(9999) + 1).rightJustified(4, '0');
            } else {
                line.item = pick(kItems);
                line.firmCode = firmItemCode(line.item);
            }
            // Half the lines of the one-unit items name the other unit: a fifth of all lines.
            line.cartons = pick(2) == 0;
            line.qty = 1 + pick(9);
            line.priceCents = line.cartons ? 1800 + 50 * pick(60) : 100 + 5 * pick(40);
            const qint64 gross = line.qty * line.priceCents;
            line.discCents = pick(5) == 0 && gross > 100 ? 50 : 0;
            line.amountCents = gross - line.discCents;
            line.taxCents = (line.amountCents * 6 + 50) / 100;
        }
    }
    return docs;
}

// A fixed-width line: texts placed at 1-based columns over blanks.
class FixedLine {
public:
    explicit FixedLine(int width) : m_line(width, ' ') {}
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

struct BatchFiles {
    QString header, detail;
    qint64 bytes = 0;
};

[[noreturn]] void fail(const char* what, const ScriptedDialogs* dialogs = nullptr)
{
    std::fprintf(stderr, "bench_import: %s\n", what);
    if (dialogs)
        for (const auto& s : dialogs->shown)
            std::fprintf(stderr, "  shown: %s\n", qPrintable(s.text));
    std::exit(1);
}

BatchFiles writeBatch(const QString& folder, const QVector<Doc>& docs)
{
    QByteArray header, detail;
    header.reserve(qsizetype(docs.size()) * (kHeaderWidth + 2));
    detail.reserve(qsizetype(docs.size()) * docs.value(0).lines.size() * (kDetailWidth + 2));
    for (const Doc& doc : docs) {
        for (const Line& l : doc.lines) {
            FixedLine fl(kDetailWidth);
            fl.put(1, doc.docNo).put(14, l.firmCode);
            fl.put(l.cartons ? 74 : 84, QByteArray::number(l.qty));
            fl.put(94, money(l.priceCents)).put(104, money(l.discCents)).put(139, "SR");
            fl.put(149, money(l.taxCents)).put(189, money(l.amountCents));
            detail += fl.bytes() + "\r\n";
        }
        FixedLine hl(kHeaderWidth);
        hl.put(1, doc.date.toString(QStringLiteral("dd/MM/yyyy")).toLatin1());
        hl.put(11, doc.docNo).put(41, money(doc.amountCents())).put(71, outletId(doc.customer));
        header += hl.bytes() + "\r\n";
    }
    BatchFiles files{folder + QStringLiteral("/DVB0001.lst"), folder + QStringLiteral("/DVB0001D.txt"),
                     header.size() + detail.size()};
    for (const auto& [path, bytes] : {std::pair{files.header, header}, std::pair{files.detail, detail}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            fail("cannot write the batch files");
    }
    return files;
}

QByteArray optionsXml()
{
    DataPacket p;
    p.fields = OptionFields();
    const QList<std::tuple<const char*, const char*, const char*>> options = {
        {"String", "DocNoAsDocNo", "1"},
        {"String", "OutletIDAsCompCode", "0"},
        {"String", "DovanCodeAsItemCode", "0"},
        {"String", "DovanUOMAsUOM", "0"},
        {"Memo", "UOMList", "CTN\r\nPCS"},
    };
    std::int32_t seq = 1;
    for (const auto& [type, key, value] : options)
        p.rows.append(Row{Variant(seq++), Variant(type), Variant(key), Variant(toAnsi(QString::fromLatin1(value)))});
    return kelvra::indentXml(packetToXml(p));
}

void createCompany(const QString& path)
{
    kelvra::createCompany(path, false);
    kelvra::Db db(path, false);
    kelvra::Transaction t(db);
    db.exec(QStringLiteral(
        "INSERT INTO SY_PROFILE (CompanyName, Remark) VALUES ('Day Scale Distributors', 'Benchmark company');"
        "INSERT INTO PROJECT (Code, Description) VALUES ('P-NORTH', 'Northern region');"
        "INSERT INTO ST_LOCATION (Code, Description) VALUES ('HQ', 'Head office store');"));
    {
        kelvra::Stmt st(db, QStringLiteral("INSERT INTO AR_Customer (Code, CompanyName, Remark, Area) VALUES (?1, ?2, ?3, ?4)"));
        for (int c = 0; c < kCustomers; ++c) {
            st.bind(1, customerCode(c)).bind(2, customerName(c));
            st.bind(3, QStringLiteral("Dovan outlet ") + QString::fromLatin1(outletId(c)));
            st.bind(4, c % 2 ? QStringLiteral("NORTH") : QStringLiteral("SOUTH"));
            st.run();
            st.reset();
        }
    }
    {
        kelvra::Stmt item(db, QStringLiteral("INSERT INTO ST_ITEM (Code, Description, StockGroup, NOTE) VALUES (?1, ?2, 'DRINKS', ?3)"));
        kelvra::Stmt uom(db, QStringLiteral("INSERT INTO ST_ITEM_UOM (CODE, UOM, Rate) VALUES (?1, ?2, ?3)"));
        for (int i = 0; i < kItems; ++i) {
            item.bind(1, itemCode(i)).bind(2, itemDescription(i));
            item.bind(3, QStringLiteral("Dovan code ") + QString::fromLatin1(firmItemCode(i)));
            item.run();
            item.reset();
            if (hasCartons(i)) {
                uom.bind(1, itemCode(i)).bind(2, QStringLiteral("CTN")).bind(3, qint64(240000)).run();
                uom.reset();
            }
            if (hasPieces(i)) {
                uom.bind(1, itemCode(i)).bind(2, QStringLiteral("PCS")).bind(3, qint64(10000)).run();
                uom.reset();
            }
        }
    }
    {
        // Earlier days' invoices, posted under the firm's numbers.
        kelvra::Stmt h(db, QStringLiteral("INSERT INTO SL_IV (DocNo, DocDate, Code, CompanyName, DeliveryTerm, Description, DocAmt) "
                                          "VALUES (?1, ?2, ?3, ?4, '', 'Sales', ?5)"));
        kelvra::Stmt l(db, QStringLiteral("INSERT INTO SL_IVDTL (DocKey, Seq, ItemCode, Description, Qty, UOM, UnitPrice, Disc, "
                                          "Tax, TaxInclusive, Amount) VALUES (?1, 1, ?2, ?3, 20000, ?4, 180000, '', 'SR', 0, 3600)"));
        kelvra::Stmt a(db, QStringLiteral("INSERT INTO AR_IV (DocKey, DocNo, DocDate, Code, DocAmt, Description) "
                                          "VALUES (?1, ?2, ?3, ?4, 3600, 'Sales')"));
        for (int k = 0; k < kPostedInvoices; ++k) {
            const QString docNo = QString::fromLatin1(postedDocNo(k));
            const QString date = QDate(2024, 1, 1).addDays(k % 31).toString(Qt::ISODate);
            const int c = (k * 7) % kCustomers;
            const int i = (k * 3) % kItems;
            h.bind(1, docNo).bind(2, date).bind(3, customerCode(c)).bind(4, customerName(c)).bind(5, qint64(3600)).run();
            h.reset();
            const qint64 key = sqlite3_last_insert_rowid(db.handle());
            l.bind(1, key).bind(2, itemCode(i)).bind(3, itemDescription(i));
            l.bind(4, hasCartons(i) ? QStringLiteral("CTN") : QStringLiteral("PCS")).run();
            l.reset();
            a.bind(1, key).bind(2, docNo).bind(3, date).bind(4, customerCode(c)).run();
            a.reset();
        }
    }
    {
        kelvra::Stmt reg(db, QStringLiteral("INSERT INTO SY_REGISTRY (RName, RType, RValue, RData) VALUES (?1, 10, '', ?2)"));
        reg.bind(1, QStringLiteral("zUtilities.Options.KelvraDovanTxtImp.exe")).bind(2, QString::fromUtf8(optionsXml())).run();
    }
    t.commit();
}

// ---------------------------------------------------------------------------------------------
// Bare work straight on SQLite

// What the bare work read, kept so that the reading is not left out.
volatile std::size_t g_sink = 0;

// Steps a statement to its last row, reading every column; gives the first row's first column.
int stepAll(sqlite3* db, const std::string& sql, std::string* first = nullptr)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(db));
    int rows = 0;
    std::size_t sink = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            sink += t ? std::size_t(sqlite3_column_bytes(st, c)) : 0;
            if (rows == 0 && c == 0 && first)
                *first = t ? reinterpret_cast<const char*>(t) : "";
        }
        ++rows;
    }
    if (rc != SQLITE_DONE)
        fail(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    g_sink = g_sink + sink;
    return rows;
}

std::string sqlQuoted(const std::string& v)
{
    std::string out = "'";
    for (char c : v) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string trimmedText(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

std::string upperAZ(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
    return s;
}

// The texts that Verify sends for the batch with these options, in order, in the form the server
// hands them to SQLite (CONTAINING rewritten to MATCH). The answers decide the next texts, as in the
// program, so they are found by running them.
std::vector<std::string> verifyTexts(sqlite3* db, const QVector<Doc>& docs)
{
    std::vector<std::string> out;
    auto run = [&](std::string sql, std::string* first = nullptr) {
        const int rows = stepAll(db, sql, first);
        out.push_back(std::move(sql));
        return rows;
    };
    for (const Doc& doc : docs) {
        const std::string docNo = doc.docNo.toStdString();
        run("SELECT DocNo FROM AR_IV WHERE DocNo=" + sqlQuoted(docNo));
        std::string code;
        if (!run("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE " + sqlQuoted(upperAZ("%" + outletId(doc.customer).toStdString() + "%")) + " ESCAPE '\\' ", &code))
            code.clear();
        run("SELECT Code FROM AR_Customer WHERE Code=" + sqlQuoted(trimmedText(code)));
        for (const Line& l : doc.lines) {
            std::string item;
            if (!run("SELECT Code FROM ST_Item WHERE NOTE LIKE " + sqlQuoted("%" + l.firmCode.toStdString() + "%") + " ESCAPE '\\' ", &item))
                item.clear();
            item = trimmedText(item);
            if (item.empty())
                continue;
            std::string unit = l.cartons ? "CTN" : "PCS";
            for (const char* u : {"CTN", "PCS"}) {
                std::string found;
                if (run("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=" + sqlQuoted(item) + " AND UOM MATCH " + sqlQuoted(u), &found)) {
                    unit = found;
                    break;
                }
            }
            run("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=" + sqlQuoted(item) + " AND UOM=" + sqlQuoted(unit));
        }
    }
    return out;
}

std::size_t bareGetFile(const BatchFiles& files)
{
    std::size_t lines = 0;
    for (const QString& path : {files.header, files.detail}) {
        std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "rb");
        if (!f)
            fail("cannot read the batch files");
        std::string text;
        std::fseek(f, 0, SEEK_END);
        text.resize(std::size_t(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(text.data(), 1, text.size(), f) != text.size())
            fail("cannot read the batch files");
        std::fclose(f);
        std::vector<std::string> split;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '\r' || c == '\n') {
                split.emplace_back(text, start, i - start);
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                start = i + 1;
            }
        }
        if (start < text.size())
            split.emplace_back(text, start, text.size() - start);
        lines += split.size();
    }
    return lines;
}

void bareVerify(sqlite3* db, const std::vector<std::string>& texts)
{
    for (const std::string& sql : texts)
        stepAll(db, sql);
}

// The texts in the order they first come, each once.
std::vector<std::string> distinctTexts(const std::vector<std::string>& texts)
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> out;
    for (const std::string& sql : texts)
        if (seen.insert(sql).second)
            out.push_back(sql);
    return out;
}

// The rows the program's Post stores, one transaction per document.
int barePost(sqlite3* db, const QVector<Doc>& docs)
{
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            fail(sqlite3_errmsg(db));
        return st;
    };
    auto text = [](sqlite3_stmt* st, int i, const std::string& s) {
        sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    };
    auto done = [&](sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE)
            fail(sqlite3_errmsg(db));
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    };
    sqlite3_stmt* begin = prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = prepare("COMMIT");
    sqlite3_stmt* h = prepare("INSERT INTO SL_IV (DocNo, DocNoEx, DocDate, Code, CompanyName, DeliveryTerm, Project, "
                              "Description, DocAmt) VALUES (?1, NULL, ?2, ?3, ?4, '', NULL, 'Sales', ?5)");
    sqlite3_stmt* l = prepare("INSERT INTO SL_IVDTL (DocKey, Seq, ItemCode, Project, Location, Description, Description2, "
                              "Qty, UOM, UnitPrice, Disc, Tax, TaxInclusive, Amount) "
                              "VALUES (?1, ?2, ?3, NULL, NULL, ?4, NULL, ?5, ?6, ?7, ?8, 'SR', 0, ?9)");
    sqlite3_stmt* a = prepare("INSERT INTO AR_IV (DocKey, DocNo, DocNoEx, DocDate, Code, DocAmt, Description) "
                              "VALUES (?1, ?2, NULL, ?3, ?4, ?5, 'Sales')");
    const Regional& reg = Regional::current();
    int posted = 0;
    for (const Doc& doc : docs) {
        if (!doc.posted())
            continue;
        const std::string docNo = doc.docNo.toStdString();
        const std::string date = doc.date.toString(Qt::ISODate).toStdString();
        const std::string code = customerCode(doc.customer).toStdString();
        done(begin);
        text(h, 1, docNo);
        text(h, 2, date);
        text(h, 3, code);
        text(h, 4, customerName(doc.customer).toStdString());
        sqlite3_bind_int64(h, 5, doc.amountCents());
        done(h);
        const sqlite3_int64 key = sqlite3_last_insert_rowid(db);
        int seq = 0;
        for (const Line& line : doc.lines) {
            sqlite3_bind_int64(l, 1, key);
            sqlite3_bind_int(l, 2, ++seq);
            text(l, 3, itemCode(line.item).toStdString());
            text(l, 4, itemDescription(line.item).toStdString());
            sqlite3_bind_int64(l, 5, line.qty * 10000);
            text(l, 6, hasCartons(line.item) ? "CTN" : "PCS");
            sqlite3_bind_int64(l, 7, line.priceCents * 100);
            text(l, 8, line.discCents ? Currency::fromRaw(line.discCents * 100).toString(reg).toStdString() : std::string());
            sqlite3_bind_int64(l, 9, line.amountCents);
            done(l);
        }
        sqlite3_bind_int64(a, 1, key);
        text(a, 2, docNo);
        text(a, 3, date);
        text(a, 4, code);
        sqlite3_bind_int64(a, 5, doc.amountCents());
        done(a);
        done(commit);
        ++posted;
    }
    for (sqlite3_stmt* st : {begin, commit, h, l, a})
        sqlite3_finalize(st);
    return posted;
}

// What a posting stored for the batch, keys aside, as one digest.
QByteArray postedDigest(const QString& path, qint64* documents, qint64* lines)
{
    kelvra::Db db(path, false);
    kelvra::Stmt st(db, QStringLiteral(
        "SELECT h.DocNo, h.DocNoEx, h.DocDate, h.Code, h.CompanyName, h.DeliveryTerm, h.Project, h.Description, h.DocAmt, "
        "d.Seq, d.ItemCode, d.Project, d.Location, d.Description, d.Description2, d.Qty, d.UOM, d.UnitPrice, d.Disc, "
        "d.Tax, d.TaxInclusive, d.Amount, a.DocNo, a.DocNoEx, a.DocDate, a.Code, a.DocAmt, a.Description "
        "FROM SL_IV h JOIN SL_IVDTL d ON d.DocKey = h.DocKey JOIN AR_IV a ON a.DocKey = h.DocKey "
        "WHERE h.DocNo LIKE 'DVB%' ORDER BY h.DocNo, d.Seq"));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QSet<QString> docs;
    *lines = 0;
    const int cols = sqlite3_column_count(st.handle());
    while (st.step()) {
        ++*lines;
        docs.insert(st.text(0));
        for (int c = 0; c < cols; ++c) {
            const int type = sqlite3_column_type(st.handle(), c);
            hash.addData(QByteArray::number(type) + ':' + st.text(c).toUtf8() + '|');
        }
    }
    *documents = docs.size();
    return hash.result().toHex();
}

// ---------------------------------------------------------------------------------------------
// Watching the program's SQL: every connection opened while the watch is installed traces the
// statements it starts; while a phase is watched they are compared with the bare texts.

struct Watch {
    std::vector<sqlite3*> connections;
    // While a phase is watched: the distinct texts it must send, in the order they first come.
    const std::vector<std::string>* expected = nullptr;
    std::unordered_set<std::string> sent;
    std::size_t seen = 0;         // every text started
    std::size_t distinct = 0;     // texts started for the first time
    std::size_t firstMismatch = std::size_t(-1);
    std::string mismatchText;
} g_watch;

int traceStatement(unsigned, void*, void*, void* x)
{
    if (!g_watch.expected)
        return 0;
    const char* sql = static_cast<const char*>(x);
    if (sql[0] == '-' && sql[1] == '-')
        return 0;       // a trigger
    ++g_watch.seen;
    if (!g_watch.sent.insert(sql).second)
        return 0;       // asked again
    const std::size_t i = g_watch.distinct++;
    if (g_watch.firstMismatch == std::size_t(-1)
        && (i >= g_watch.expected->size() || (*g_watch.expected)[i] != sql)) {
        g_watch.firstMismatch = i;
        g_watch.mismatchText = sql;
    }
    return 0;
}

int watchConnection(sqlite3* db, char**, const struct sqlite3_api_routines*)
{
    g_watch.connections.push_back(db);
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, nullptr);
    return SQLITE_OK;
}

// The heap the program runs on: jemalloc (and its huge-page setting) when it is linked in.
QByteArray heapName()
{
    using MallCtl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);
    const auto mallctl = reinterpret_cast<MallCtl>(dlsym(RTLD_DEFAULT, "mallctl"));
    if (!mallctl)
        return "C library";
    const char* thp = nullptr;
    std::size_t size = sizeof(thp);
    if (mallctl("opt.thp", &thp, &size, nullptr, 0) != 0 || !thp)
        return "jemalloc";
    return QByteArray("jemalloc, thp ") + thp;
}

// ---------------------------------------------------------------------------------------------

double timed(const std::function<void()>& body)
{
    QElapsedTimer clock;
    clock.start();
    body();
    return double(clock.nsecsElapsed()) / 1e6;
}

int synchronousOf(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int v = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return v;
}

const char* synchronousName(int v)
{
    switch (v) {
    case 0: return "OFF";
    case 1: return "NORMAL";
    case 2: return "FULL";
    case 3: return "EXTRA";
    default: return "?";
    }
}

void report(const char* phase, double bare1, double program, double bare2, const QByteArray& extra)
{
    const double bare = (bare1 + bare2) / 2;
    std::printf("%-9s bare %9.1f ms | program %9.1f ms | bare %9.1f ms | program/bare %7.2f | %s\n", phase, bare1,
                program, bare2, bare > 0 ? program / bare : 0.0, extra.constData());
    std::fflush(stdout);
}

// Records of a dataset whose field holds the text.
int matching(ClientDataSet* ds, const char* field, const QString& text)
{
    const int column = ds->fieldByName(QString::fromLatin1(field))->index();
    int n = 0;
    for (int row = 0; row < ds->recordCount(); ++row)
        if (ds->valueAt(row, column).toStringOrEmpty() == text)
            ++n;
    return n;
}


// What Verify wrote into the records, as one digest per prefix of the batch: Checked, Status, CODE
// and HADDS of each document, then ITEMCODE, UOM and STATUS of each of its lines. The batch's
// documents do not depend on its size, so the digest after the first k documents is the same for
// every batch of k documents or more; the map gives it after each k of kKeptFindings.
QMap<int, QByteArray> findingsDigests(ClientDataSet* documents, ClientDataSet* lines)
{
    auto column = [](ClientDataSet* ds, const char* name) { return ds->fieldByName(QString::fromLatin1(name))->index(); };
    auto values = [](ClientDataSet* ds, int row, std::initializer_list<int> columns) {
        QByteArray out;
        for (int c : columns)
            out += ds->valueAt(row, c).toStringOrEmpty().toUtf8() + '\x1f';
        return out;
    };
    // All lines, by document number, in their dataset's order.
    QHash<QString, QByteArray> lineValues;
    const int lineDocNo = column(lines, "DOCNO");
    const std::initializer_list<int> lineColumns = {column(lines, "ITEMCODE"), column(lines, "UOM"), column(lines, "STATUS")};
    for (int row = 0; row < lines->recordCount(); ++row)
        lineValues[lines->valueAt(row, lineDocNo).toStringOrEmpty()] += values(lines, row, lineColumns) + '\x1e';
    const int docNo = column(documents, "DOCNO");
    const std::initializer_list<int> docColumns = {column(documents, "Checked"), column(documents, "Status"),
                                                   column(documents, "CODE"), column(documents, "HADDS")};
    QMap<int, QByteArray> out;
    QByteArray digest;
    for (int row = 0; row < documents->recordCount(); ++row) {
        const QByteArray record = values(documents, row, docColumns) + '\x1d'
                                  + lineValues.value(documents->valueAt(row, docNo).toStringOrEmpty());
        digest = QCryptographicHash::hash(digest + record, QCryptographicHash::Sha1).toHex();
        out.insert(row + 1, digest);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const int documents = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int linesPerDocument = argc > 2 ? std::atoi(argv[2]) : 10;
    const QByteArray last = argc > 3 ? QByteArray(argv[3]) : QByteArrayLiteral("post");
    if (documents < 1 || linesPerDocument < 4 || !QList<QByteArray>{"get-file", "verify", "post"}.contains(last)) {
        std::fprintf(stderr, "usage: bench_import [documents [lines-per-document (4 or more) [get-file|verify|post]]]\n");
        return 2;
    }
    const int lines = documents * linesPerDocument;

    // A world of its own: program folder (a link to this program, which carries the version
    // record), home folder, company database and the server's session file.
    QTemporaryDir tmp;
    if (!tmp.isValid())
        fail("no temporary folder");
    const QString root = tmp.path();
    const QString prog = root + QStringLiteral("/prog");
    const QString home = root + QStringLiteral("/home");
    const QString company = root + QStringLiteral("/company.db");
    const QString bareCompany[2] = {root + QStringLiteral("/bare1.db"), root + QStringLiteral("/bare2.db")};
    QDir().mkpath(prog + QStringLiteral("/Common"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    if (!QFile::link(QCoreApplication::applicationFilePath(), prog + QStringLiteral("/KelvraDovanTxtImp")))
        fail("cannot link the program folder");
    setProgramFilePath(prog + QStringLiteral("/KelvraDovanTxtImp"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("KELVRA_SESSION_FILE", (root + QStringLiteral("/session.ini")).toUtf8());
    QDir::setCurrent(prog);

    // Dates day/month/year and the point as the decimal separator, as the batch is written.
    Regional r;
    r.decimalSeparator = u'.';
    r.thousandSeparator = u',';
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    Regional::setCurrent(r);

    QElapsedTimer setup;
    setup.start();
    const QVector<Doc> docs = makeBatch(documents, linesPerDocument);
    const BatchFiles files = writeBatch(root, docs);
    const double writeMs = double(setup.restart());
    createCompany(company);
    for (const QString& copy : bareCompany)
        if (!QFile::copy(company, copy))
            fail("cannot copy the company");
    kelvra::writeSession({company, QStringLiteral("ADMIN")});
    const double companyMs = double(setup.restart());

    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs* dialogs = scripted.get();
    Dialogs::setInstance(std::move(scripted));

    // The program's connections are opened from here to the invoice window.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(watchConnection));
    resetApplicationTerminated();
    CreateStartupObjects();
    if (!fmMain || applicationTerminated() || !dialogs->shown.isEmpty())
        fail("the program did not start", dialogs);
    fmMain->show();
    QCoreApplication::processEvents();
    fmMain->dxbbSL_IV->trigger();
    const auto subs = fmMain->childWindows();
    TfmSLIV* w = subs.isEmpty() ? nullptr : qobject_cast<TfmSLIV*>(subs.last()->widget());
    if (!w)
        fail("no invoice window", dialogs);
    QCoreApplication::processEvents();
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(watchConnection));
    const double startMs = double(setup.restart());

    // The bare connections: the same database settings as the server's (foreign keys, LIKE, CONTAINING).
    kelvra::Db bareDb0(bareCompany[0], false);
    kelvra::Db bareDb1(bareCompany[1], false);
    for (kelvra::Db* db : {&bareDb0, &bareDb1})
        db->exec(QStringLiteral("PRAGMA synchronous=FULL"));

    int programSync = -1;
    for (sqlite3* db : g_watch.connections)
        programSync = std::max(programSync, synchronousOf(db));

    std::printf("bench_import: %d documents, %d lines (%d per document); %d customers, %d items, %d posted invoices\n",
                documents, lines, linesPerDocument, kCustomers, kItems, kPostedInvoices);
    std::printf("setup: batch %.0f ms, company %.0f ms, start-up and invoice window %.0f ms\n", writeMs, companyMs,
                startMs);
    std::fflush(stdout);

    // ---- Get File (the files once read untimed, so that both bare runs find them cached)
    std::size_t bareLines = bareGetFile(files);
    const double gb1 = timed([&] { bareLines = bareGetFile(files); });
    const double getFileMs = timed([&] {
        dialogs->files = {files.header, files.detail};
        w->findChild<QPushButton*>(QStringLiteral("btnGetFile"))->click();
    });
    const double gb2 = timed([&] { bareLines = bareGetFile(files); });
    if (!dialogs->shown.isEmpty() || !dialogs->files.isEmpty())
        fail("Get File failed", dialogs);
    w->UnLinkData();
    if (w->cdsMain->recordCount() != documents || w->cdsDetail->recordCount() != lines
        || bareLines != std::size_t(documents + lines))
        fail("Get File read the wrong number of records", dialogs);
    w->LinkData();
    const double mb = double(files.bytes) / 1e6;
    report("Get File", gb1, getFileMs, gb2,
           QString::asprintf("%.1f MB at %.1f MB/s, %.3f ms/document", mb, mb / (getFileMs / 1000),
                             getFileMs / documents).toLatin1());

    auto finish = [&](int rc) {
        DestroyStartupObjects();
        Regional::setCurrent(Regional::fromSystem());
        return rc;
    };
    if (last == "get-file")
        return finish(0);

    // ---- Verify. Its texts are found only now, so that the bench's own work on the heap does not
    // stand in front of Get File, which a day's work starts with.
    setup.restart();
    const std::vector<std::string> texts = verifyTexts(bareDb0.handle(), docs);
    std::printf("setup: Verify's texts %.0f ms\n", double(setup.restart()));
    std::fflush(stdout);
    const std::vector<std::string> distinct = distinctTexts(texts);
    const double vb1 = timed([&] { bareVerify(bareDb0.handle(), texts); });
    const double vd1 = timed([&] { bareVerify(bareDb0.handle(), distinct); });
    g_watch.expected = &distinct;
    const double verifyMs = timed([&] { w->findChild<QPushButton*>(QStringLiteral("btnVerify"))->click(); });
    g_watch.expected = nullptr;
    const double vd2 = timed([&] { bareVerify(bareDb0.handle(), distinct); });
    const double vb2 = timed([&] { bareVerify(bareDb0.handle(), texts); });
    if (!dialogs->shown.isEmpty())
        fail("Verify failed", dialogs);
    const bool sameTexts = g_watch.distinct == distinct.size() && g_watch.firstMismatch == std::size_t(-1);
    report("Verify", vb1, verifyMs, vb2,
           QByteArray::number(qulonglong(texts.size())) + " queries per step, the program "
               + QByteArray::number(qulonglong(g_watch.seen)) + " ("
               + QByteArray::number(verifyMs * 1000 / double(g_watch.seen), 'f', 1) + " us/query)");
    report("distinct", vd1, verifyMs, vd2, QByteArray::number(qulonglong(distinct.size())) + " distinct queries");
    if (!sameTexts) {
        std::fprintf(stderr, "bench_import: the program sent %zu distinct texts, the steps %zu; first difference at %zu: %s\n",
                     g_watch.distinct, distinct.size(), g_watch.firstMismatch, g_watch.mismatchText.c_str());
        return finish(1);
    }
    {
        w->UnLinkData();
        const QMap<int, QByteArray> digests = findingsDigests(w->cdsMain, w->cdsDetail);
        w->LinkData();
        w->cdsMain->first();
        int compared = 0;
        for (const auto& [count, kept] : kKeptFindings) {
            if (linesPerDocument != 10 || count > documents)
                continue;
            ++compared;
            if (digests.value(count) != kept) {
                std::fprintf(stderr, "bench_import: the findings of the first %d documents differ: digest %s, kept %s\n",
                             count, digests.value(count).constData(), kept);
                return finish(1);
            }
        }
        std::printf("findings digest %s (%d kept digests equal)\n", digests.value(documents).constData(), compared);
        std::fflush(stdout);
    }

    if (last == "verify")
        return finish(0);

    // What Verify found: existing numbers reported, unknown codes unchecking their documents.
    int expectChecked = 0, expectExisting = 0, expectNoItem = 0;
    for (const Doc& d : docs) {
        expectChecked += d.unknownItem ? 0 : 1;
        expectExisting += d.exists ? 1 : 0;
        expectNoItem += d.unknownItem ? 4 : 0;
    }
    w->UnLinkData();
    const int checked = matching(w->cdsMain, "Checked", QStringLiteral("T"));
    const int existing = matching(w->cdsMain, "Status", QStringLiteral("Document Already Existed\r\n"));
    const int noItem = matching(w->cdsDetail, "STATUS", QStringLiteral("No Item Code Found\r\n"));
    const int okLines = matching(w->cdsDetail, "STATUS", QStringLiteral("Ok\r\n"));
    if (checked != expectChecked || existing != expectExisting || noItem != expectNoItem || okLines != lines - noItem) {
        std::fprintf(stderr, "bench_import: Verify left %d checked (%d expected), %d existing (%d), %d lines without item (%d), "
                     "%d lines Ok\n", checked, expectChecked, existing, expectExisting, noItem, expectNoItem, okLines);
        return 1;
    }
    // The user unchecks the documents whose numbers were posted on an earlier day.
    {
        Field* status = w->cdsMain->fieldByName(QStringLiteral("Status"));
        Field* mark = w->cdsMain->fieldByName(QStringLiteral("Checked"));
        for (w->cdsMain->first(); !w->cdsMain->eof(); w->cdsMain->next()) {
            if (status->asString() == u"Document Already Existed\r\n") {
                w->cdsMain->edit();
                mark->setAsString(QStringLiteral("F"));
                w->cdsMain->post();
            }
        }
    }
    w->LinkData();
    w->cdsMain->first();

    // ---- Post
    int barePosted = 0;
    const double pb1 = timed([&] { barePosted = barePost(bareDb0.handle(), docs); });
    const double postMs = timed([&] { w->findChild<QPushButton*>(QStringLiteral("btnPost"))->click(); });
    const double pb2 = timed([&] { barePost(bareDb1.handle(), docs); });
    if (dialogs->shown.size() != 1 || dialogs->shown.first().text != QStringLiteral("Done"))
        fail("Post failed", dialogs);
    qint64 posted = 0, postedLines = 0, bareDocs = 0, bareDocLines = 0;
    const QByteArray programDigest = postedDigest(company, &posted, &postedLines);
    const QByteArray bareDigest = postedDigest(bareCompany[0], &bareDocs, &bareDocLines);
    report("Post", pb1, postMs, pb2,
           QByteArray::number(posted) + " documents, " + QByteArray::number(postedLines) + " lines, synchronous "
               + synchronousName(programSync) + " (bare " + synchronousName(synchronousOf(bareDb0.handle())) + ")");
    if (posted != barePosted || postedLines != bareDocLines || programDigest != bareDigest) {
        std::fprintf(stderr, "bench_import: the program posted %lld documents and %lld lines, the bare work %d and %lld; "
                     "rows %s\n", posted, postedLines, barePosted, bareDocLines,
                     programDigest == bareDigest ? "equal" : "differ");
        return 1;
    }

    std::printf("%-9s program %9.1f ms, %7.3f ms/document\n", "All three", getFileMs + verifyMs + postMs,
                (getFileMs + verifyMs + postMs) / documents);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory %.1f MB (heap: %s)\n", double(usage.ru_maxrss) / 1024.0,
                heapName().constData());

    return finish(0);
}
