// The firm's file format without a window: where each field stands in both layouts, what a short or
// skipped line gives, and the readers' refusals.

#include "FirmLines.h"

#include "app/DovanFormat.h"
#include "core/DocumentKind.h"
#include "core/Regional.h"

#include <gtest/gtest.h>

using namespace kd;

namespace {

// A bar-separated line of fieldCount fields; those not given hold "x<index>", so that a field read
// from the wrong index shows.
QString barLine(int fieldCount, std::initializer_list<std::pair<int, QString>> fields)
{
    // Placeholders go in first and the given pairs then overwrite them by index; for example
    // barLine(3, {{1, "a"}}) gives "x0|a|x2".
    QStringList f;
    for (int i = 0; i < fieldCount; ++i)
        f << QStringLiteral("x%1").arg(i);
    for (const auto& [index, text] : fields)
        f[index] = text;
    return f.join(u'|');
}

// Dot for decimals, comma for thousands and day-first dates; most cases below read with this, and
// the comma cases start from it and change only the separators.
Regional dotRegional()
{
    Regional r;
    r.decimalSeparator = u'.';
    r.thousandSeparator = u',';
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    return r;
}

template <class T>
QString shown(const Parsed<T>& p, QString (*text)(const T&))
{
    // One string holds either the value's text or "!" followed by the refusal, so a single
    // comparison checks both what was read and why it failed.
    return p.ok() ? text(p.value()) : QStringLiteral("!") + p.refusal();
}
QString dec(const Decimal& d) { return d.toPlainString(); }
QString cur(const Currency& c) { return Decimal::fromCurrency(c).toPlainString(); }
QString day(const QDate& d) { return d.toString(Qt::ISODate); }
QString opt(const std::optional<QString>& s) { return s ? *s : QStringLiteral("-"); }

// A record as one text, fields between bars; "-" for a field the layout does not have, "!" before a
// refusal.
QString text(const std::optional<HeaderRecord>& r)
{
    if (!r)
        return QStringLiteral("skipped");
    return QStringList{shown(r->docDate, day), r->docNo, shown(r->docAmt, dec), opt(r->code), r->outlet,
                       opt(r->deliveryTerm)}
        .join(u'|');
}
QString text(const std::optional<LineRecord>& r)
{
    if (!r)
        return QStringLiteral("skipped");
    // Quantity and unit share one field, so "5.0000 CTN" checks both at once; the discount and tax
    // code are compared as the raw text the reader kept.
    return QStringList{r->docNo, r->itemCode, shown(r->qty, dec) + u' ' + r->unit, shown(r->unitPrice, dec),
                       r->fileDiscount, r->taxCode, shown(r->amount, cur), shown(r->taxAmount, cur), opt(r->reason)}
        .join(u'|');
}

// Lets one detail line be read once as an invoice and once as a credit note.
const DocumentKind& kindOf(bool invoice) { return invoice ? DocumentKind::invoice() : DocumentKind::creditNote(); }

} // namespace

// Every case runs through a reader built with the invoice kind and the dot regional, and each
// record that is not skipped must carry the file name and line number that were passed in.
TEST(DovanFormat, HeaderLinesInBothLayouts)
{
    // Each column filled to its width, with text right after it, so that a wrong start or length shows.
    const QString fixed = fixedLine({{1, QStringLiteral("02/01/2024")}, {11, QStringLiteral("DVI-000001")},
                                     {21, QStringLiteral("ZZZ")}, {41, QStringLiteral("   133.205")}, {51, QStringLiteral("9")},
                                     {71, QStringLiteral("DV10003XYZ")}, {81, QStringLiteral("ZZZ")}});
    struct Case {
        Layout layout;
        QString line;
        const char* record;
    };
    // The fixed amount "   133.205" comes out as 133.21. In the bar layout, " DVC-1 " is trimmed,
    // the quoted "a|b" stays one field without its quotes, and the number 45292 reads as
    // 2024-01-01. In "|D3|||x", the bad date and the bad amount are kept as refusals inside the
    // record rather than skipping the line, while an empty document number at index 1 does skip
    // it.
    const Case cases[] = {
        {Layout::FixedWidth, fixed, "2024-01-02|DVI-000001|133.21|-|DV10003XYZ|-"},
        {Layout::FixedWidth, QStringLiteral("02/01/2024DV"), "2024-01-02|DV|0.00|-||-"},   // a short line
        {Layout::FixedWidth, QStringLiteral("          DVI-2"), "skipped"},                 // no date
        {Layout::FixedWidth, QString(), "skipped"},
        {Layout::BarSeparated,
         barLine(13, {{0, QStringLiteral("05/01/2024")}, {1, QStringLiteral(" DVC-1 ")}, {4, QStringLiteral("24")},
                      {9, QStringLiteral("300-A003")}, {11, QStringLiteral("DV10003")}, {12, QStringLiteral("\"a|b\"")}}),
         "2024-01-05|DVC-1|24.00|300-A003|DV10003|a|b"},
        {Layout::BarSeparated, QStringLiteral("45292|D2"), "2024-01-01|D2|0.00|||"},   // a short line
        {Layout::BarSeparated, QStringLiteral("|D3|||x"), "!Invalid value for field 'DOCDATE'|D3|!x is not a valid BCD value|||"},
        {Layout::BarSeparated, barLine(13, {{1, QString()}}), "skipped"},
        {Layout::BarSeparated, QStringLiteral("no bars at all"), "skipped"},
    };
    for (const Case& c : cases) {
        DovanFormat format(c.layout, DocumentKind::invoice(), dotRegional());
        const auto r = format.readHeader(c.line, QStringLiteral("DV.lst"), 7);
        EXPECT_EQ(text(r).toStdString(), c.record) << c.line.toStdString();
        if (r) {
            EXPECT_EQ(r->file, QStringLiteral("DV.lst"));
            EXPECT_EQ(r->line, 7);
        }
    }
}

// The same fixed and bar lines are read under both document kinds, because the kind moves which
// columns give the amount and the reason.
TEST(DovanFormat, DetailLinesInBothLayoutsAndBothKinds)
{
    // Every column filled to its width; in a credit note the column at 189 is the reason's second part.
    const QString fixed = fixedLine({{1, QStringLiteral("DVI-000001")},
                                     {14, QStringLiteral("DK10002XYZ")},
                                     {74, QStringLiteral("         5")},
                                     {84, QStringLiteral("         7")},
                                     {94, QStringLiteral("     24.25")},
                                     {104, QStringLiteral("      9.99")},
                                     {139, QStringLiteral("SR-6%")},
                                     {144, QStringLiteral("QQQQQ")},
                                     {149, QStringLiteral("      7.20")},
                                     {179, QStringLiteral("RET-CODE-1")},
                                     {189, QStringLiteral("    120.00")},
                                     {199, QStringLiteral("Dented cans")},
                                     {249, QStringLiteral("QQQQQQQQQQ")},
                                     {259, QStringLiteral("    -45.50")},
                                     {269, QStringLiteral("ZZZ")}});
    // Blanking the ten characters of the column placed at 74 (index 73), which held 5, makes the
    // credit-note case read the 7 beside it with the unit PCS instead of 5 CTN.
    const QString pieces = QString(fixed).replace(73, 10, QString(10, u' '));
    // Index 4 is empty and index 5 holds 6, which reads as 6.0000 PCS. The invoice takes its
    // amount from index 17 (13.5). The credit note takes it from index 19 (12) and puts 13.5 at
    // the end of the reason, after RET and Damaged.
    const QString bar = barLine(21, {{0, QStringLiteral("DVC-1")}, {2, QStringLiteral("DK10002")}, {4, QStringLiteral("")},
                                     {5, QStringLiteral("6")}, {6, QStringLiteral("2.25")}, {7, QStringLiteral("0.1")},
                                     {11, QStringLiteral("SR")}, {13, QStringLiteral("")}, {16, QStringLiteral("RET")},
                                     {17, QStringLiteral("13.5")}, {19, QStringLiteral("12")}, {20, QStringLiteral("Damaged")}});
    struct Case {
        Layout layout;
        bool invoice;
        QString line;
        const char* record;
    };
    // In the fixed credit note the amount moves to the column at 259 (-45.50). The columns at 179,
    // 189 and 199 are trimmed and joined with " - " into the reason, so 120.00 becomes its middle
    // part. In the invoice, that same 189 column is the amount 120.0000. A document number placed
    // at 11 instead of 1 gives a skipped line.
    const Case cases[] = {
        {Layout::FixedWidth, true, fixed, "DVI-000001|DK10002XYZ|5.0000 CTN|24.2500|9.99|SR-6%|120.0000|7.2000|-"},
        {Layout::FixedWidth, false, pieces,
         "DVI-000001|DK10002XYZ|7.0000 PCS|24.2500|9.99|SR-6%|-45.5000|7.2000|RET-CODE-1 - 120.00 - Dented cans"},
        // Ends before the amount column: the amount is refused, the tax amount is 0.
        {Layout::FixedWidth, true, fixed.left(188), "DVI-000001|DK10002XYZ|5.0000 CTN|24.2500|9.99|SR-6%|!'' is not a valid floating point value|7.2000|-"},
        {Layout::FixedWidth, true, fixedLine({{1, QStringLiteral("D1")}, {189, QStringLiteral("1")}}),
         "D1||0.0000 PCS|0.0000|||1.0000|0.0000|-"},
        {Layout::FixedWidth, true, fixedLine({{11, QStringLiteral("D1")}, {189, QStringLiteral("1")}}), "skipped"},
        {Layout::BarSeparated, true, bar, "DVC-1|DK10002|6.0000 PCS|2.2500|0.1|SR|13.5000|0.0000|-"},
        {Layout::BarSeparated, false, bar, "DVC-1|DK10002|6.0000 PCS|2.2500|0.1|SR|12.0000|0.0000|RET - Damaged - 13.5"},
        // Fewer fields than the credit note's amount needs.
        {Layout::BarSeparated, false, bar.section(u'|', 0, 18), "DVC-1|DK10002|6.0000 PCS|2.2500|0.1|SR|!'' is not a valid floating point value|0.0000|RET -  - 13.5"},
        {Layout::BarSeparated, true, QStringLiteral("|D1"), "skipped"},
    };
    for (const Case& c : cases) {
        DovanFormat format(c.layout, kindOf(c.invoice), dotRegional());
        const auto r = format.readLine(c.line, QStringLiteral("DVD.txt"), 3);
        EXPECT_EQ(text(r).toStdString(), c.record) << c.line.toStdString();
        if (r) {
            EXPECT_EQ(r->file, QStringLiteral("DVD.txt"));
            EXPECT_EQ(r->line, 3);
        }
    }
}

TEST(DovanFormat, TitleRowsOfTheBarSeparatedFiles)
{
    DovanFormat fixed(Layout::FixedWidth, DocumentKind::invoice(), dotRegional());
    DovanFormat bar(Layout::BarSeparated, DocumentKind::invoice(), dotRegional());
    EXPECT_EQ(fixed.firstDataLine({QStringLiteral("a"), QStringLiteral("b")}), 0);
    EXPECT_EQ(fixed.firstDataLine({}), 0);
    EXPECT_EQ(bar.firstDataLine({QStringLiteral("title"), QStringLiteral("b")}), 1);
    try {
        bar.firstDataLine({});
        ADD_FAILURE() << "an empty bar-separated file was taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("List index out of bounds (0)"));
    }
}

TEST(DovanFormat, ReadersAndTheirRefusals)
{
    Regional comma = dotRegional();
    comma.decimalSeparator = u',';
    comma.thousandSeparator = u'.';
    const ValueReader dot(dotRegional()), commaReader(comma);
    struct Case {
        const ValueReader& reader;
        char kind;   // d decimal, c currency, t date
        const char *text, *read;
    };
    // An empty text reads as decimal 0, but currency refuses it. Decimals keep eight places and
    // currency four, so 12.34567 becomes 12.3457. A decimal refuses thousand separators and a
    // second point. The comma reader takes "1,5" and refuses "1.5". Dates are day-first and accept
    // one-digit parts, a plain number reads as a day count, and an impossible date such as 31/02
    // is refused.
    const Case cases[] = {
        {dot, 'd', "", "0"},
        {dot, 'd', "-.5", "-0.5"},
        {dot, 'd', "1e2", "100"},
        {dot, 'd', "1.23456789012345678901", "1.23456789"},
        {dot, 'd', "1,234.00", "!1,234.00 is not a valid BCD value"},
        {dot, 'd', "1.2.3", "!1.2.3 is not a valid BCD value"},
        {dot, 'd', "+", "!+ is not a valid BCD value"},
        {commaReader, 'd', "1,5", "1.5"},
        {commaReader, 'd', "1.5", "!1.5 is not a valid BCD value"},
        {dot, 'c', "12.34567", "12.3457"},
        {dot, 'c', "", "!'' is not a valid floating point value"},
        {dot, 'c', "1 000", "!'1 000' is not a valid floating point value"},
        {dot, 't', "01/02/2024", "2024-02-01"},
        {dot, 't', "1/2/2024", "2024-02-01"},
        {dot, 't', "45292", "2024-01-01"},
        {dot, 't', "", "!Invalid value for field 'DOCDATE'"},
        {dot, 't', "31/02/2024", "!Invalid value for field 'DOCDATE'"},
    };
    for (const Case& c : cases) {
        const QString t = QString::fromLatin1(c.text);
        // The kind letter picks the reader method, and every result goes through shown so refusals
        // compare as text alongside values.
        const QString got = c.kind == 'd'   ? shown(c.reader.decimal(t), dec)
                            : c.kind == 'c' ? shown(c.reader.currency(t), cur)
                                            : shown(c.reader.date(t), day);
        EXPECT_EQ(got.toStdString(), c.read) << c.kind << " " << c.text;
    }
    // A refused value raises its refusal where it is taken.
    EXPECT_THROW(dot.decimal(u"x").value(), FormatError);
}

TEST(DovanFormat, DiscountInTheRegionalForm)
{
    Regional comma = dotRegional();
    comma.decimalSeparator = u',';
    DovanFormat format(Layout::FixedWidth, DocumentKind::invoice(), comma);
    // Only the decimal separator differs from the dot regional, so the expected "0,5" shows the
    // discount text follows it; the second set of values expects an empty text rather than a
    // number.
    EXPECT_EQ(format.discountText(Decimal(10, 0), Decimal(125, 2), Decimal(12, 0)), QStringLiteral("0,5"));
    EXPECT_EQ(format.discountText(Decimal(3, 0), Decimal(25, 1), Decimal(75, 1)), QString());
}
