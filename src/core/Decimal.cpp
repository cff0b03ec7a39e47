/*
 * A Decimal is a signed 64-bit count of units with a scale, meaning units / 10^scale; a Currency
 * is a raw count at scale 4. Text is read by readDecimal, which gathers digits in a 128-bit
 * integer before reducing them to at most 18, and written by digitsText. Arithmetic and comparison
 * widen to 128 bits and scale the operand with fewer places up. A sum that leaves 64 bits raises
 * ConvertError "BCD overflow". Doubles convert through their shortest text.
 */
#include "Decimal.h"

#include "Errors.h"
#include "Regional.h"

#include <QLocale>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace kd {

namespace {

using i128 = __int128;

// Eighteen nines: the largest count readDecimal returns.
constexpr std::int64_t MaxUnits = 999999999999999999LL;   // 18 digits

// The largest power of ten a 128-bit integer holds is 10^38.
constexpr int MaxPow10 = 38;
// Every 64-bit count times 10^19 still fits 128 bits; times 10^20 and more it leaves 64 bits for good.
constexpr int SafeShift = 19;

// A table built at compile time, with t[i] = 10^i for i from 0 to 38.
constexpr auto Pow10 = [] {
    std::array<i128, MaxPow10 + 1> t{};
    t[0] = 1;
    for (int i = 1; i <= MaxPow10; ++i)
        t[std::size_t(i)] = t[std::size_t(i) - 1] * 10;
    return t;
}();

i128 pow10i(int n)
{
    if (n > MaxPow10)
        throw ConvertError(QStringLiteral("BCD overflow"));
    // Zero or a negative n gives 1.
    return n <= 0 ? 1 : Pow10[std::size_t(n)];
}

// Divides by 10^n, rounding half away from zero.
i128 dropDigits(i128 v, int n)
{
    if (n <= 0)
        return v;
    // Every 128-bit value is smaller than half of 10^39, so it rounds to 0.
    if (n > 38)
        return 0;
    const i128 p = pow10i(n);
    i128 q = v / p;
    i128 r = v % p;
    if (r < 0)
        r = -r;
    // Halves go away from zero. For v = -25 and n = 1: q = -2, r = 5, p - r = 5, so q becomes -3.
    // For v = 24: r = 4 < 6, so q stays 2.
    if (r >= p - r)
        q += (v < 0 ? -1 : 1);
    return q;
}

// Reads "[blanks][sign]digits[sep digits][e[sign]digits][blanks]"; grouping characters are skipped
// in the integer part when allowed. Keeps at most 18 significant digits, rounding further ones away.
std::optional<Decimal> readDecimal(const QString& text, QChar decimalSep, QChar groupSep, bool allowGroups,
                                   bool allowExponent)
{
    // Example with '.' as separator and grouping allowed: "1,234.50" skips the comma, ends with
    // units 123450 and scale 2, and keeps both, giving Decimal(123450, 2).
    const QString s = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = s.size();
    bool negative = false;
    if (i < n && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    i128 units = 0;
    int scale = 0;
    int digits = 0;        // significant digits kept
    int dropped = 0;       // integer digits beyond the 38 we can hold (overflow)
    bool any = false;
    bool seenPoint = false;
    int roundDigit = -1;   // first digit not kept after the point
    for (; i < n; ++i) {
        const QChar c = s[i];
        // Only ASCII digits count; any other digit ends the number, and the i != n check then
        // rejects it.
        if (c.isDigit() && c.unicode() < 128) {
            any = true;
            const int dv = c.unicode() - '0';
            // From 36 significant digits on, the first further fractional digit is kept for
            // rounding and the rest are ignored; a further integer digit rejects the text.
            if (digits >= 36) {
                if (seenPoint) {
                    if (roundDigit < 0)
                        roundDigit = dv;
                } else {
                    ++dropped;
                }
                continue;
            }
            units = units * 10 + dv;
            // Leading zeros are not significant: "0.0005" ends with digits 1 and scale 4.
            if (units != 0)
                ++digits;
            if (seenPoint)
                ++scale;
        } else if (c == decimalSep && !seenPoint) {
            seenPoint = true;
        } else if (allowGroups && !seenPoint && c == groupSep && any) {
            continue;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    // Rounding is applied to the magnitude before the sign, so halves go away from zero.
    if (roundDigit >= 5)
        units += 1;
    if (dropped)
        return std::nullopt;
    int exponent = 0;
    if (i < n && allowExponent && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool expNeg = false;
        if (i < n && (s[i] == u'-' || s[i] == u'+')) {
            expNeg = s[i] == u'-';
            ++i;
        }
        bool expAny = false;
        for (; i < n && s[i].isDigit() && s[i].unicode() < 128; ++i) {
            expAny = true;
            exponent = exponent * 10 + (s[i].unicode() - '0');
            // The exponent is capped so the int cannot overflow; no larger exponent could give a
            // count that fits.
            if (exponent > 400)
                return std::nullopt;
        }
        if (!expAny)
            return std::nullopt;
        if (expNeg)
            exponent = -exponent;
    }
    // Trailing text rejects the whole value: "12abc" is rejected, and "1e" is already rejected
    // above.
    if (i != n)
        return std::nullopt;
    // The exponent moves the scale. "1.5e3": units 15, scale 1 - 3 = -2, then the loop gives units
    // 1500, scale 0.
    scale -= exponent;
    while (scale < 0) {
        units *= 10;
        ++scale;
        if (units > i128(MaxUnits))
            return std::nullopt;
    }
    // Trailing zeros beyond what fits and digits beyond 18 are cut from the scale.
    while (scale > 0 && (units > i128(MaxUnits) || scale > 36)) {
        units = dropDigits(units, 1);
        --scale;
    }
    // Trailing zeros are trimmed only above scale 18, so "2.50" keeps scale 2.
    while (scale > 0 && units % 10 == 0 && scale > 18) {
        units /= 10;
        --scale;
    }
    if (units > i128(MaxUnits))
        return std::nullopt;
    return Decimal(static_cast<std::int64_t>(negative ? -units : units), scale);
}

QString digitsText(std::int64_t units, int scale, QChar sep, bool keepZeros)
{
    const bool negative = units < 0;
    // Negating units + 1 avoids the overflow of negating the smallest int64.
    const unsigned long long magnitude =
        negative ? static_cast<unsigned long long>(-(units + 1)) + 1ULL : static_cast<unsigned long long>(units);
    QString digits = QString::number(magnitude);
    if (scale > 0) {
        if (digits.size() <= scale)
            digits = QString(scale - digits.size() + 1, u'0') + digits;
        QString intPart = digits.left(digits.size() - scale);
        QString frac = digits.mid(digits.size() - scale);
        if (!keepZeros) {
            // Without keepZeros, "2.50" is written "2.5" and "3.000" is written "3", with no
            // separator.
            while (!frac.isEmpty() && frac.endsWith(u'0'))
                frac.chop(1);
        }
        digits = frac.isEmpty() ? intPart : intPart + sep + frac;
    }
    return negative ? u'-' + digits : digits;
}

// units * 10^shift; BCD overflow when that leaves every 64-bit count behind.
i128 scaledUp(std::int64_t units, int shift)
{
    if (units == 0 || shift <= 0)
        return units;
    if (shift > SafeShift)
        throw ConvertError(QStringLiteral("BCD overflow"));
    return i128(units) * pow10i(shift);
}

QString shortestDouble(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// ---- Currency

Currency Currency::fromDouble(double value)
{
    // The value is rounded to 4 places through its shortest text.
    return Decimal::fromDouble(value, 4).toCurrency();
}

Currency Currency::parse(const QString& text, const Regional& regional)
{
    auto d = readDecimal(text, regional.decimalSeparator, regional.thousandSeparator, true, true);
    if (!d)
        throw FormatError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    // Extra places round half away from zero, so 1.23456 becomes 1.2346. "1e15" cannot gain 4
    // places within 64 bits: rescaled keeps scale 0, and the value is rejected.
    const Decimal r = d->rescaled(4);
    if (r.scale() != 4)
        throw FormatError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return fromRaw(r.units());
}

double Currency::toDouble() const
{
    return static_cast<double>(m_raw) / Scale;
}

QString Currency::toString(const Regional& regional) const
{
    // Trailing zeros are dropped: raw 12500 is written "1.25".
    return digitsText(m_raw, 4, regional.decimalSeparator, false);
}

// ---- Decimal

Decimal Decimal::fromDouble(double value, int scale)
{
    if (!std::isfinite(value))
        throw FormatError(QStringLiteral("%1 is not a valid BCD value").arg(value));
    // The shortest text that reads back as the double is what the user sees, so round that.
    auto d = readDecimal(shortestDouble(value), u'.', u',', false, true);
    if (!d)
        throw FormatError(QStringLiteral("%1 is not a valid BCD value").arg(shortestDouble(value)));
    return d->rescaled(scale);
}

Decimal Decimal::parse(const QString& text, const Regional& regional)
{
    auto d = readDecimal(text, regional.decimalSeparator, regional.thousandSeparator, true, true);
    if (!d)
        throw FormatError(QStringLiteral("%1 is not a valid BCD value").arg(text));
    return *d;
}

Decimal Decimal::parsePlain(const QString& text)
{
    // Unlike parse, this always takes '.' as the decimal separator and does not allow grouping.
    auto d = readDecimal(text, u'.', u',', false, true);
    if (!d)
        throw FormatError(QStringLiteral("%1 is not a valid BCD value").arg(text));
    return *d;
}

int Decimal::precision() const
{
    // The count's digits, but at least the scale and at least 1. For example, 123.45 (units 12345,
    // scale 2) gives 5, and 0 gives 1.
    i128 u = m_units < 0 ? -i128(m_units) : i128(m_units);
    int digits = 0;
    while (u > 0) {
        ++digits;
        u /= 10;
    }
    // Leading zeros after the point count: 0.05 has scale 2 and needs 2 digits.
    return std::max({digits, m_scale, 1});
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale < 0)
        scale = 0;
    // Lowering the scale rounds half away from zero. Raising it multiplies, unless the result
    // would leave 64 bits; then the value comes back unchanged and callers compare the scale.
    if (scale == m_scale)
        return *this;
    if (scale < m_scale)
        return Decimal(static_cast<std::int64_t>(dropDigits(m_units, m_scale - scale)), scale);
    if (m_units == 0)
        return Decimal(0, scale);
    if (scale - m_scale > SafeShift)
        return *this;   // cannot hold more digits; fits() reports it
    const i128 v = i128(m_units) * pow10i(scale - m_scale);
    if (v > i128(std::numeric_limits<std::int64_t>::max()) || v < i128(std::numeric_limits<std::int64_t>::min()))
        return *this;   // cannot hold more digits; fits() reports it
    return Decimal(static_cast<std::int64_t>(v), scale);
}

bool Decimal::fits(int precision, int scale) const
{
    const Decimal r = rescaled(scale);
    // The value must survive the rescale exactly. 1.25 at scale 1 rounds to 1.3, so fits(5, 1) is
    // false.
    if (r.m_scale != scale || !(r == *this))
        return false;
    if (precision > SafeShift)
        return true;   // every 64-bit count has fewer digits
    i128 u = r.m_units < 0 ? -i128(r.m_units) : i128(r.m_units);
    // For 123.45, fits(5, 2) checks 12345 < 100000, which is true; fits(4, 2) is false.
    return u < pow10i(precision);
}

double Decimal::toDouble() const
{
    // Through the exact text, so that 0.1 gives the double nearest to one tenth.
    return digitsText(m_units, m_scale, u'.', true).toDouble();
}

long double Decimal::toLongDouble() const
{
    return std::strtold(digitsText(m_units, m_scale, u'.', true).toLatin1().constData(), nullptr);
}

Currency Decimal::toCurrency() const
{
    const Decimal r = rescaled(4);
    // A value that cannot take 4 places within 64 bits keeps its scale and is refused here.
    if (r.m_scale != 4)
        throw ConvertError(QStringLiteral("%1 is not a valid BCD value").arg(toPlainString()));
    return Currency::fromRaw(r.m_units);
}

std::int64_t Decimal::toInt64() const
{
    if (m_scale > SafeShift)
        return 0;   // fewer digits than the scale: a fraction
    // The 128-bit division truncates toward zero: -2.7 gives -2.
    return static_cast<std::int64_t>(i128(m_units) / pow10i(m_scale));
}

QString Decimal::toString(const Regional& regional) const
{
    return digitsText(m_units, m_scale, regional.decimalSeparator, false);
}

QString Decimal::toPlainString() const
{
    return digitsText(m_units, m_scale, u'.', true);
}

Decimal Decimal::operator+(const Decimal& o) const
{
    // Both operands are aligned to the larger scale: 1.5 + 0.25 is 150 + 25 = 175 at scale 2, that
    // is 1.75.
    const int s = std::max(m_scale, o.m_scale);
    const i128 v = scaledUp(m_units, s - m_scale) + scaledUp(o.m_units, s - o.m_scale);
    if (v > i128(std::numeric_limits<std::int64_t>::max()) || v < i128(std::numeric_limits<std::int64_t>::min()))
        throw ConvertError(QStringLiteral("BCD overflow"));
    return Decimal(static_cast<std::int64_t>(v), s);
}

Decimal Decimal::operator-(const Decimal& o) const
{
    return *this + (-o);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const
{
    // A count shifted by more than 19 places outweighs any count that is not shifted.
    auto sign = [](std::int64_t u) {
        return u < 0 ? std::strong_ordering::less : u > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    };
    const int s = std::max(m_scale, o.m_scale);
    // Example: 1 against 5 at scale 25. Shifting 1 by 25 places would be needed, so the result is
    // the sign of 1, greater.
    if (s - m_scale > SafeShift && m_units != 0)
        return sign(m_units);
    if (s - o.m_scale > SafeShift && o.m_units != 0)
        return 0 <=> sign(o.m_units);
    // A zero count skips the multiplication, so a zero with a scale gap beyond 38 compares without
    // pow10i raising.
    const i128 a = m_units == 0 ? 0 : i128(m_units) * pow10i(s - m_scale);
    const i128 b = o.m_units == 0 ? 0 : i128(o.m_units) * pow10i(s - o.m_scale);
    return a < b ? std::strong_ordering::less : a > b ? std::strong_ordering::greater : std::strong_ordering::equal;
}

} // namespace kd
