// The firm's file format: the two layouts' tokenizers, the value readers, and the records of lines.

#include "app/DovanFormat.h"

#include "core/CodePage.h"
#include "core/DocumentKind.h"
#include "core/FileIO.h"
#include "core/Text.h"
#include "support/ExAppUtils.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>
#include <vector>

namespace kd {

namespace {

// Fixed-width: the characters from a 1-based start for a length, as far as the line holds them.
class FixedWidthTokenizer final : public LineTokenizer {
public:
    bool has(const FieldPlace& place) const override { return place.start > 0; }
    QStringView value(const QString& line, const FieldPlace& place) override
    {
        const qsizetype from = place.start - 1;
        if (from >= line.size())
            return {};
        return trimmedView(QStringView(line).mid(from, qMin<qsizetype>(place.length, line.size() - from)));
    }
};

// Bar-separated: the field of an index, through the field picker.
class BarSeparatedTokenizer final : public LineTokenizer {
public:
    bool has(const FieldPlace& place) const override { return place.index >= 0; }
    QStringView value(const QString& line, const FieldPlace& place) override
    {
        m_held = trimmedText(DovanFormat::ValueOfBarStr(line, place.index));
        return m_held;
    }

private:
    QString m_held;   // the field picker gives a text of its own; the view needs it to stay
};

// The nearest double to a decimal value, as Decimal::toDouble gives it; exact division when both
// the units and the power of ten are held exactly by a double.
double nearestDouble(const Decimal& d)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::int64_t exactLimit = std::int64_t(1) << 53;
    if (d.scale() >= 0 && d.scale() <= 22 && d.units() <= exactLimit && d.units() >= -exactLimit)
        return double(d.units()) / powers[d.scale()];
    return d.toDouble();
}

bool samePlace(const FieldPlace& a, const FieldPlace& b)
{
    return a.start == b.start && a.length == b.length && a.index == b.index;
}

} // namespace

std::unique_ptr<LineTokenizer> LineTokenizer::create(Layout layout)
{
    if (layout == Layout::BarSeparated)
        return std::make_unique<BarSeparatedTokenizer>();
    return std::make_unique<FixedWidthTokenizer>();
}

// ---------------------------------------------------------------------------------------------
// Plain numbers

PlainNumberReader::PlainNumberReader(QChar separator)
    : m_separator(separator),
      m_quick(!(separator.isDigit() || separator == u'+' || separator == u'-' || separator == u'e' || separator == u'E')),
      m_pattern(QStringLiteral("^([+-]?)(\\d*)(?:%1(\\d*))?(?:[eE]([+-]?\\d+))?$")
                    .arg(QRegularExpression::escape(QString(separator))))
{
}

std::optional<Decimal> PlainNumberReader::readByPattern(const QString& text) const
{
    const auto m = m_pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(2);
    QString frac = m.captured(3);
    if (whole.isEmpty() && frac.isEmpty())
        return std::nullopt;
    bool okExp = true;
    const int exp = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(&okExp);
    if (!okExp || exp > 40 || exp < -40)
        return std::nullopt;
    QString digits = whole + frac;
    int scale = int(frac.size()) - exp;
    // Leading zeros carry nothing; trailing ones beyond what fits are cut before the value is built.
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (scale < 0) {
        digits.append(QString(-scale, u'0'));
        scale = 0;
    }
    // Digits beyond the 18 an exact decimal holds: rounded half away from zero.
    while (digits.size() > Decimal::MaxPrecision && scale > 0) {
        const bool up = digits.back() >= u'5';
        digits.chop(1);
        --scale;
        if (up) {
            std::int64_t u = digits.toLongLong() + 1;
            digits = QString::number(u);
        }
    }
    if (digits.size() > Decimal::MaxPrecision)
        return std::nullopt;
    std::int64_t units = digits.toLongLong();
    if (m.captured(1) == QStringLiteral("-"))
        units = -units;
    Decimal d(units, scale);
    // Keep far more scale than any field holds only as long as needed.
    if (scale > 8)
        d = d.rescaled(8);
    return d;
}

// The texts a batch is made of (a sign, at most 18 significant digits, at most one separator, no
// exponent) are scanned by hand; anything else goes the long way, through the pattern.
std::optional<Decimal> PlainNumberReader::read(QStringView text) const
{
    if (m_quick) {
        qsizetype i = 0;
        const qsizetype n = text.size();
        bool negative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            negative = text[i++] == u'-';
        std::int64_t units = 0;
        int significant = 0, fraction = 0, digits = 0;
        bool inFraction = false, simple = true;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c >= u'0' && c <= u'9') {
                ++digits;
                if (inFraction)
                    ++fraction;
                if (significant > 0 || c != u'0') {
                    if (++significant > Decimal::MaxPrecision) {
                        simple = false;
                        break;
                    }
                    units = units * 10 + (c - u'0');
                }
            } else if (c == m_separator.unicode() && !inFraction) {
                inFraction = true;
            } else {
                simple = false;   // an exponent, or no number at all
                break;
            }
        }
        if (simple) {
            if (digits == 0)
                return std::nullopt;
            Decimal d(negative ? -units : units, fraction);
            if (fraction > 8)
                d = d.rescaled(8);
            return d;
        }
    }
    return readByPattern(text.toString());
}

// ---------------------------------------------------------------------------------------------
// Values

ValueReader::ValueReader(const Regional& regional)
    : m_regional(regional), m_dateShape(dateShapeOf(regional.shortDateFormat)), m_numbers(regional.decimalSeparator)
{
}

Parsed<Decimal> ValueReader::decimal(QStringView text) const
{
    if (text.isEmpty())
        return Decimal();
    if (const auto d = m_numbers.read(text))
        return *d;
    return Parsed<Decimal>::refused(QStringLiteral("%1 is not a valid BCD value").arg(text));
}

Parsed<Currency> ValueReader::currency(QStringView text) const
{
    const auto d = text.isEmpty() ? std::nullopt : m_numbers.read(text);
    if (!d)
        return Parsed<Currency>::refused(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return Currency::fromRaw(d->rescaled(4).units());
}

ValueReader::DateShape ValueReader::dateShapeOf(const QString& format)
{
    DateShape shape;
    int parts = 0, seen = 0;
    for (int i = 0; i < format.size();) {
        const QStringView rest = QStringView(format).mid(i);
        if (rest.startsWith(u"yyyy") && !(seen & 4)) {
            shape.year = i, seen |= 4, i += 4, ++parts;
        } else if (rest.startsWith(u"MM") && !(seen & 2)) {
            shape.month = i, seen |= 2, i += 2, ++parts;
        } else if (rest.startsWith(u"dd") && !(seen & 1)) {
            shape.day = i, seen |= 1, i += 2, ++parts;
        } else {
            return DateShape();
        }
        if (i < format.size()) {
            const QChar sep = format[i];
            if (sep.isLetterOrNumber() || sep == u'\'' || parts == 3)
                return DateShape();
            ++i;
        }
    }
    shape.plain = seen == 7;
    shape.length = int(format.size());
    return shape;
}

// The date of a text that has exactly the plain shape of the short date format, as the format reads
// it; an invalid date for every other text, which then goes the regional way.
QDate ValueReader::plainDate(const QString& text) const
{
    const DateShape& shape = m_dateShape;
    const QString& format = m_regional.shortDateFormat;
    if (!shape.plain || text.size() != shape.length)
        return QDate();
    auto digits = [&](int at, int count, int& value) {
        value = 0;
        for (int k = at; k < at + count; ++k) {
            const char16_t c = text[k].unicode();
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c - u'0');
        }
        return true;
    };
    for (int k = 0; k < shape.length; ++k) {
        const bool inPart = (k >= shape.day && k < shape.day + 2) || (k >= shape.month && k < shape.month + 2)
                            || (k >= shape.year && k < shape.year + 4);
        if (!inPart && text[k] != format[k])
            return QDate();
    }
    int d = 0, m = 0, y = 0;
    if (!digits(shape.day, 2, d) || !digits(shape.month, 2, m) || !digits(shape.year, 4, y) || y < 1000)
        return QDate();
    return QDate(y, m, d);
}

Parsed<QDate> ValueReader::date(const QString& text) const
{
    QDate date = plainDate(text);
    if (!date.isValid())
        date = m_regional.parseDate(text);
    if (!date.isValid() && !text.isEmpty())
        date = QDate::fromString(text, m_regional.shortDateFormat);
    if (!date.isValid() && !text.isEmpty()) {
        if (const auto n = m_numbers.read(text)) {
            const std::int64_t days = n->toInt64();
            if (days > -700000 && days < 3000000)
                date = QDate(1899, 12, 30).addDays(days);
        }
    }
    if (!date.isValid())
        return Parsed<QDate>::refused(
            QStringLiteral("Invalid value for field '%1'").arg(QStringLiteral("DOCDATE")));
    return date;
}

// ---------------------------------------------------------------------------------------------
// The format

DovanFormat::DovanFormat(Layout layout, const DocumentKind& kind, const Regional& regional)
    : m_layout(layout),
      m_invoice(kind.isInvoice()),
      m_tokenizer(LineTokenizer::create(layout)),
      m_values(regional),
      m_discountNumbers(u'.')
{
}

DovanFormat::~DovanFormat() = default;

Layout DovanFormat::LayoutOfFileName(const QString& AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return Layout::FixedWidth;
    return upperAZ(name.mid(dot)) == QStringLiteral(".CSV") ? Layout::BarSeparated : Layout::FixedWidth;
}

QStringList DovanFormat::ReadTextLines(const QString& AFileName)
{
    const QByteArray bytes = readFileWhole(AFileName);

    if (bytes.startsWith("\xEF\xBB\xBF"))
        return splitLines(QString::fromUtf8(bytes.mid(3)));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return splitLines(QString(dec(bytes.mid(2))));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return splitLines(QString(dec(bytes.mid(2))));
    }
    // The ANSI code page is single-byte and keeps CR and LF where they are: the lines are cut from
    // the bytes and each decoded on its own, without a decoded copy of the whole file. They end as
    // splitLines ends them.
    QStringList lines;
    const char* p = bytes.constData();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c == '\r' || c == '\n') {
            lines.append(fromAnsi(QByteArray::fromRawData(p + start, i - start)));
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(fromAnsi(QByteArray::fromRawData(p + start, n - start)));
    return lines;
}

QString DovanFormat::ValueOfBarStr(const QString& AStr, int AIndex) { return ValueOfStr(AStr, AIndex, u'|'); }

long double DovanFormat::RoundToDigit(long double AValue, short ADigit)
{
    long double factor = 1.0L;
    const int n = ADigit < 0 ? -ADigit : ADigit;
    for (int i = 0; i < n; ++i)
        factor *= 10.0L;
    if (ADigit < 0)
        factor = 1.0L / factor;
    if (AValue >= 0)
        return std::trunc(AValue / factor + 0.5L) * factor;
    return std::trunc(AValue / factor - 0.5L) * factor;
}

qsizetype DovanFormat::firstDataLine(const QStringList& lines) const
{
    if (m_layout != Layout::BarSeparated)
        return 0;
    if (lines.isEmpty())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(0));
    return 1;
}

std::optional<HeaderRecord> DovanFormat::readHeader(const QString& text, const QString& file, int line)
{
    LineTokenizer& t = *m_tokenizer;
    const HeaderFields& f = HeaderFile;
    if (t.value(text, f.skip).isEmpty())
        return std::nullopt;
    HeaderRecord r;
    r.file = file;
    r.line = line;
    r.docDate = m_values.date(t.value(text, f.docDate).toString());
    r.docNo = t.value(text, f.docNo).toString();
    const Parsed<Decimal> amount = m_values.decimal(t.value(text, f.docAmt));
    r.docAmt = amount.ok() ? Parsed<Decimal>(amount.value().rescaled(2)) : amount;
    if (t.has(f.code))
        r.code = t.value(text, f.code).toString();
    r.outlet = t.value(text, f.outlet).toString();
    if (t.has(f.deliveryTerm))
        r.deliveryTerm = t.value(text, f.deliveryTerm).toString();
    return r;
}

std::optional<LineRecord> DovanFormat::readLine(const QString& text, const QString& file, int line)
{
    LineTokenizer& t = *m_tokenizer;
    const DetailFields& f = DetailFile;
    const QStringView skip = t.value(text, f.skip);
    if (skip.isEmpty())
        return std::nullopt;
    auto toFieldScale = [](const Parsed<Decimal>& v) { return v.ok() ? Parsed<Decimal>(v.value().rescaled(4)) : v; };
    LineRecord r;
    r.file = file;
    r.line = line;
    // The skip test reads the document number itself: it is not read twice.
    r.docNo = samePlace(f.skip, f.docNo) ? skip.toString() : t.value(text, f.docNo).toString();
    r.itemCode = t.value(text, f.itemCode).toString();
    // A carton text that is there, "0" included, wins; only an empty one lets the pieces in.
    const QStringView cartons = t.value(text, f.cartons);
    if (!cartons.isEmpty()) {
        r.qty = toFieldScale(m_values.decimal(cartons));
        r.unit = QStringLiteral("CTN");
    } else {
        r.qty = toFieldScale(m_values.decimal(t.value(text, f.pieces)));
        r.unit = QStringLiteral("PCS");
    }
    r.unitPrice = toFieldScale(m_values.decimal(t.value(text, f.unitPrice)));
    r.fileDiscount = t.value(text, f.discount).toString();
    r.taxCode = t.value(text, f.taxCode).toString();
    r.amount = m_values.currency(t.value(text, m_invoice ? f.invoiceAmount : f.otherAmount));
    const QStringView taxText = t.value(text, f.taxAmount);
    r.taxAmount = taxText.isEmpty() ? Parsed<Currency>(Currency()) : m_values.currency(taxText);
    if (!m_invoice) {
        QString reason = t.value(text, f.reason1).toString();
        reason += QStringLiteral(" - ");
        reason += t.value(text, f.reason2);
        reason += QStringLiteral(" - ");
        reason += t.value(text, f.reason3);
        r.reason = std::move(reason);
    }
    return r;
}

QString DovanFormat::discountText(const Decimal& qty, const Decimal& price, const Decimal& amount) const
{
    const double q = nearestDouble(qty);
    const double p = nearestDouble(price);
    const long double g = static_cast<long double>(p) * static_cast<long double>(q);
    const double r = static_cast<double>(RoundToDigit(g, -2));
    const double d = r - nearestDouble(amount);
    if (d == 0)
        return QString();   // "0" through the text as well
    // Through 15 significant digits and back, to the cent-or-finer value a currency holds.
    const auto c = m_discountNumbers.read(QString::number(d, 'g', 15));
    if (!c)
        return QString();
    const Currency cur = Currency::fromRaw(c->rescaled(4).units());
    if (cur.raw() == 0)
        return QString();
    return cur.toString(m_values.regional());
}

} // namespace kd
