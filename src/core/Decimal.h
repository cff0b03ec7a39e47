#pragma once

#include <QString>
#include <compare>
#include <cstdint>

namespace kd {

class Regional;

// Money: a 64-bit count of ten-thousandths, as the accounting system keeps it.
class Currency {
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(std::int64_t tenThousandths) { Currency c; c.m_raw = tenThousandths; return c; }
    static Currency fromDouble(double value);          // rounded half away from zero to 4 places
    // Parses text in the regional format ("1,234.56", "-0.5"); thousands separators are accepted.
    // Fails with FormatError "'%s' is not a valid floating point value".
    static Currency parse(const QString& text, const Regional& regional);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const;
    // Shortest exact text with the regional decimal separator, no grouping ("1234.5", "-3").
    QString toString(const Regional& regional) const;

    Currency operator+(Currency o) const { return fromRaw(m_raw + o.m_raw); }
    Currency operator-(Currency o) const { return fromRaw(m_raw - o.m_raw); }
    Currency operator-() const { return fromRaw(-m_raw); }
    Currency& operator+=(Currency o) { m_raw += o.m_raw; return *this; }
    auto operator<=>(const Currency&) const = default;

private:
    std::int64_t m_raw = 0;
};

// An exact decimal of at most 18 significant digits: value = units / 10^scale.
// BCD fields keep their values as this type, at the field's scale.
class Decimal {
public:
    static constexpr int MaxPrecision = 18;

    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t units, int scale) : m_units(units), m_scale(scale) {}
    static Decimal fromCurrency(Currency c) { return Decimal(c.raw(), 4); }
    static Decimal fromInt(std::int64_t v) { return Decimal(v, 0); }
    static Decimal fromDouble(double value, int scale);  // rounded half away from zero
    // Parses text in the regional format; thousands separators are accepted.
    // Fails with FormatError "%s is not a valid BCD value".
    static Decimal parse(const QString& text, const Regional& regional);

    std::int64_t units() const { return m_units; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }
    // Total digits before and after the point, without leading zeros (0 counts as 1 digit).
    int precision() const;

    // Rescaled to the given scale, rounded half away from zero when digits are dropped.
    Decimal rescaled(int scale) const;
    // True when the value fits a BCD field of this precision and scale without losing digits.
    bool fits(int precision, int scale) const;
    double toDouble() const;
    long double toLongDouble() const;
    Currency toCurrency() const;               // rounded to 4 places
    std::int64_t toInt64() const;              // truncated toward zero
    // Exact text with the regional decimal separator and no grouping, trailing zeros dropped.
    QString toString(const Regional& regional) const;
    // Exact text with '.' and every digit of the scale ("12.50"): the packet form.
    QString toPlainString() const;
    static Decimal parsePlain(const QString& text);   // the packet form; FormatError as parse()

    Decimal operator+(const Decimal& o) const;
    Decimal operator-(const Decimal& o) const;
    Decimal operator-() const { return Decimal(-m_units, m_scale); }
    std::strong_ordering operator<=>(const Decimal& o) const;
    bool operator==(const Decimal& o) const { return (*this <=> o) == 0; }

private:
    std::int64_t m_units = 0;
    int m_scale = 0;
};

} // namespace kd
