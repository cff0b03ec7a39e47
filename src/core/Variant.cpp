/*
 * Converts the tagged Variant to each target type and compares two variants, reading number and
 * date text through the current Regional settings. Each toX method switches on the held
 * alternative and either converts directly or routes through another conversion: integers through
 * toInt64, toInt through toInt64, toDate through toDateTime. Any other case throws ConvertError
 * from failConvert, naming both type names. Numbers read as dates count days from 30 December
 * 1899, with the time of day as the fraction. Equality checks Empty and Null first, then numbers
 * by value, then bool, number or text across types, treating a failed conversion as inequality.
 */
#include "Variant.h"

#include "CodePage.h"
#include "Errors.h"
#include "Regional.h"

#include <cmath>
#include <limits>

namespace kd {

namespace {

// Merges several lambdas into one visitor so that std::visit in toString can choose a case per
// held alternative.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Builds the short date and appends " HH:mm:ss" with the regional time separator; a value at
// exactly midnight gives the date alone.
QString dateTimeText(const QDateTime& dt)
{
    const Regional& r = Regional::current();
    QString s = r.formatDate(dt.date());
    const QTime t = dt.time();
    if (t.isValid() && t != QTime(0, 0)) {
        const QString sep = r.timeSeparator;
        s += u' ' + t.toString(QStringLiteral("HH") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss"));
    }
    return s;
}

} // namespace

// The return after the switch is reached only for a value outside the enum's named members.
QString Variant::typeName(Type t)
{
    switch (t) {
    case Type::Empty: return QStringLiteral("Empty");
    case Type::Null: return QStringLiteral("Null");
    case Type::Boolean: return QStringLiteral("Boolean");
    case Type::Int8: return QStringLiteral("ShortInt");
    case Type::Int16: return QStringLiteral("SmallInt");
    case Type::Int32: return QStringLiteral("Integer");
    case Type::Int64: return QStringLiteral("Int64");
    case Type::Double: return QStringLiteral("Double");
    case Type::Currency: return QStringLiteral("Currency");
    case Type::Decimal: return QStringLiteral("FMTBcd");
    case Type::Date: return QStringLiteral("Date");
    case Type::String: return QStringLiteral("UnicodeString");
    case Type::Bytes: return QStringLiteral("Array of Byte");
    case Type::Object: return QStringLiteral("Dispatch");
    }
    return QStringLiteral("Unknown");
}

bool Variant::isNumeric() const
{
    switch (type()) {
    case Type::Int8: case Type::Int16: case Type::Int32: case Type::Int64: case Type::Double:
    case Type::Currency: case Type::Decimal:
        return true;
    default:
        return false;
    }
}

// Marked [[noreturn]], so the switch defaults that call it need no return value of their own.
void Variant::failConvert(Type target) const
{
    throw ConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                           .arg(typeName(type()), typeName(target)));
}

QString Variant::toString() const
{
    // Null and Object throw; bool gives "True" or "False"; Double, Currency and Decimal use the
    // regional separators; bytes are decoded from ANSI.
    return std::visit(Overloaded{
        [](std::monostate) { return QString(); },
        [this](NullTag) -> QString { failConvert(Type::String); },
        [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); },
        [](std::int8_t i) { return QString::number(i); },
        [](std::int16_t i) { return QString::number(i); },
        [](std::int32_t i) { return QString::number(i); },
        [](std::int64_t i) { return QString::number(i); },
        [](double d) { return Regional::current().formatFloat(d); },
        [](const kd::Currency& c) { return c.toString(Regional::current()); },
        [](const kd::Decimal& d) { return d.toString(Regional::current()); },
        [](const QDateTime& dt) { return dateTimeText(dt); },
        [](const QString& s) { return s; },
        [](const QByteArray& b) { return fromAnsi(b); },
        [this](const DispatchPtr&) -> QString { failConvert(Type::String); },
    }, m_value);
}

QString Variant::toStringOrEmpty() const
{
    return isNull() ? QString() : toString();
}

bool Variant::toBool() const
{
    switch (type()) {
    case Type::Empty: return false;
    case Type::Boolean: return std::get<bool>(m_value);
    case Type::String: {
        // After trimming, "true" or "false" in any case wins. Otherwise the text must be a number,
        // and any non-zero number is true. The C-locale parse is tried first, then the text is
        // retried with the regional decimal separator replaced by '.', so "0,0" with a ','
        // separator becomes "0.0" and gives false.
        const QString s = std::get<QString>(m_value).trimmed();
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok) {
            QString t = s;
            t.replace(Regional::current().decimalSeparator, u'.');
            const double d2 = t.toDouble(&ok);
            if (ok)
                return d2 != 0;
            failConvert(Type::Boolean);
        }
        return d != 0;
    }
    case Type::Int8: case Type::Int16: case Type::Int32: case Type::Int64:
        return toInt64() != 0;
    case Type::Double: return std::get<double>(m_value) != 0;
    case Type::Currency: return std::get<kd::Currency>(m_value).raw() != 0;
    case Type::Decimal: return !std::get<kd::Decimal>(m_value).isZero();
    default: failConvert(Type::Boolean);
    }
}

std::int64_t Variant::toInt64() const
{
    switch (type()) {
    case Type::Empty: return 0;
    case Type::Boolean: return std::get<bool>(m_value) ? -1 : 0;
    case Type::Int8: return std::get<std::int8_t>(m_value);
    case Type::Int16: return std::get<std::int16_t>(m_value);
    case Type::Int32: return std::get<std::int32_t>(m_value);
    case Type::Int64: return std::get<std::int64_t>(m_value);
    case Type::Double: {
        const double d = std::get<double>(m_value);
        // NaN, the infinities and magnitudes of 9.2e18 or more are rejected before llround, which
        // rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            failConvert(Type::Int64);
        return static_cast<std::int64_t>(std::llround(d));
    }
    // Goes through Decimal so that the rounding to whole units is Decimal's rescale rule.
    case Type::Currency: return Decimal::fromCurrency(std::get<kd::Currency>(m_value)).rescaled(0).units();
    case Type::Decimal: return std::get<kd::Decimal>(m_value).rescaled(0).toInt64();
    case Type::String: {
        const QString s = std::get<QString>(m_value).trimmed();
        bool ok = false;
        // Plain integer text is taken as is; "12.7" fails here, is parsed as a regional decimal
        // and rescaled to 0 places, and a FormatError there becomes ConvertError naming Int64.
        const qlonglong v = s.toLongLong(&ok);
        if (ok)
            return v;
        // A number with decimals rounds, as variants convert.
        try {
            return Decimal::parse(s, Regional::current()).rescaled(0).toInt64();
        } catch (const FormatError&) {
            failConvert(Type::Int64);
        }
    }
    default: failConvert(Type::Int64);
    }
}

std::int32_t Variant::toInt() const
{
    switch (type()) {
    // These types fail at once, naming Int32 in the error.
    case Type::Null: case Type::Date: case Type::Bytes: case Type::Object:
        failConvert(Type::Int32);
    default:
        break;
    }
    std::int64_t v = 0;
    // Any ConvertError from toInt64 is thrown again naming Int32. Then the range check rejects
    // values such as 3000000000 that fit 64 bits but not 32.
    try {
        v = toInt64();
    } catch (const ConvertError&) {
        failConvert(Type::Int32);
    }
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        failConvert(Type::Int32);
    return static_cast<std::int32_t>(v);
}

double Variant::toDouble() const
{
    switch (type()) {
    case Type::Empty: return 0;
    case Type::Boolean: return std::get<bool>(m_value) ? -1 : 0;
    case Type::Int8: case Type::Int16: case Type::Int32: case Type::Int64:
        return static_cast<double>(toInt64());
    case Type::Double: return std::get<double>(m_value);
    case Type::Currency: return std::get<kd::Currency>(m_value).toDouble();
    case Type::Decimal: return std::get<kd::Decimal>(m_value).toDouble();
    case Type::String: return Regional::current().parseFloat(std::get<QString>(m_value));
    case Type::Date: {
        // Days since 30 December 1899, the fraction the time of day, as date variants count.
        const QDateTime& dt = std::get<QDateTime>(m_value);
        // Whole days from the base date plus the fraction of the day: noon on 31 December 1899
        // gives 1.5.
        const qint64 days = QDate(1899, 12, 30).daysTo(dt.date());
        return double(days) + (dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 86400000.0 : 0.0);
    }
    default: failConvert(Type::Double);
    }
}

kd::Currency Variant::toCurrency() const
{
    switch (type()) {
    case Type::Empty: return kd::Currency();
    case Type::Boolean: case Type::Int8: case Type::Int16: case Type::Int32: case Type::Int64:
        // Integers and booleans are scaled by Currency::Scale into the raw count, so true becomes
        // -1 in currency.
        return kd::Currency::fromRaw(toInt64() * kd::Currency::Scale);
    case Type::Double: return kd::Currency::fromDouble(std::get<double>(m_value));
    case Type::Currency: return std::get<kd::Currency>(m_value);
    case Type::Decimal: return std::get<kd::Decimal>(m_value).toCurrency();
    case Type::String: return kd::Currency::parse(std::get<QString>(m_value), Regional::current());
    default: failConvert(Type::Currency);
    }
}

kd::Decimal Variant::toDecimal() const
{
    switch (type()) {
    case Type::Empty: return kd::Decimal();
    case Type::Boolean: case Type::Int8: case Type::Int16: case Type::Int32: case Type::Int64:
        return kd::Decimal::fromInt(toInt64());
    case Type::Double: {
        const double d = std::get<double>(m_value);
        if (!std::isfinite(d))
            failConvert(Type::Decimal);
        // Goes through the shortest round-trip text, so 0.1 becomes the decimal 0.1 and not the
        // full binary expansion of the double.
        return kd::Decimal::parsePlain(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }
    case Type::Currency: return kd::Decimal::fromCurrency(std::get<kd::Currency>(m_value));
    case Type::Decimal: return std::get<kd::Decimal>(m_value);
    case Type::String: return kd::Decimal::parse(std::get<QString>(m_value), Regional::current());
    default: failConvert(Type::Decimal);
    }
}

QDateTime Variant::toDateTime() const
{
    switch (type()) {
    // Empty converts to day zero, the base date at midnight UTC.
    case Type::Empty: return QDate(1899, 12, 30).startOfDay(Qt::UTC);
    case Type::Date: return std::get<QDateTime>(m_value);
    case Type::String: {
        // Text is tried in this order: the short date alone, then a date, a blank and a time as
        // H:m:s or H:m with the regional separator, then ISO. If all fail, ConvertError "'<text>'
        // is not a valid date" is thrown.
        const QString s = std::get<QString>(m_value).trimmed();
        const Regional& r = Regional::current();
        QDate d = r.parseDate(s);
        if (d.isValid())
            return d.startOfDay(Qt::UTC);
        // A date followed by a time of day.
        const qsizetype blank = s.indexOf(u' ');
        if (blank > 0) {
            d = r.parseDate(s.left(blank));
            const QString tt = s.mid(blank + 1).trimmed();
            const QString sep = r.timeSeparator;
            QTime t = QTime::fromString(tt, QStringLiteral("H") + sep + QStringLiteral("m") + sep + QStringLiteral("s"));
            if (!t.isValid())
                t = QTime::fromString(tt, QStringLiteral("H") + sep + QStringLiteral("m"));
            if (d.isValid() && t.isValid())
                return QDateTime(d, t, Qt::UTC);
        }
        // The wall-clock date and time of the ISO text are kept and marked UTC; any offset in the
        // text is not applied.
        QDateTime iso = QDateTime::fromString(s, Qt::ISODate);
        if (iso.isValid())
            return QDateTime(iso.date(), iso.time(), Qt::UTC);
        throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(s));
    }
    case Type::Int8: case Type::Int16: case Type::Int32: case Type::Int64: case Type::Double:
    case Type::Currency: case Type::Decimal: {
        // floor splits off the days, so a negative fraction goes backward: -0.5 gives day -1 plus
        // 43200000 ms, which is 29 December 1899 at 12:00.
        const double v = toDouble();
        const double days = std::floor(v);
        const qint64 ms = std::llround((v - days) * 86400000.0);
        return QDateTime(QDate(1899, 12, 30).addDays(qint64(days)), QTime(0, 0), Qt::UTC).addMSecs(ms);
    }
    default: failConvert(Type::Date);
    }
}

QDate Variant::toDate() const
{
    return toDateTime().date();
}

QByteArray Variant::toBytes() const
{
    switch (type()) {
    case Type::Empty: return QByteArray();
    case Type::Bytes: return std::get<QByteArray>(m_value);
    // Every other type goes through toString and is then encoded as ANSI bytes.
    case Type::Null: case Type::Object: failConvert(Type::Bytes);
    default: return toAnsi(toString());
    }
}

DispatchPtr Variant::toObject() const
{
    if (type() != Type::Object)
        failConvert(Type::Object);
    return std::get<DispatchPtr>(m_value);
}

// Empty equals only Empty and Null equals only Null. Two numbers compare as doubles when either
// side is Double, and as Decimal otherwise, so Int32 5 equals Decimal 5.00. Boolean is not
// numeric, so true against Int 5 compares through toBool and is equal.
bool Variant::operator==(const Variant& o) const
{
    const Type a = type(), b = o.type();
    if (a == Type::Empty || a == Type::Null || b == Type::Empty || b == Type::Null)
        return a == b;
    if (isNumeric() && o.isNumeric()) {
        if (a == Type::Double || b == Type::Double)
            return toDouble() == o.toDouble();
        return toDecimal() == o.toDecimal();
    }
    // Same-type values compare as stored: QDateTime equality, and for objects the shared_ptr
    // compares pointer identity.
    if (a == b)
        return m_value == o.m_value;
    if (a == Type::Boolean || b == Type::Boolean) {
        try {
            return toBool() == o.toBool();
        } catch (const Error&) {
            return false;
        }
    }
    // Text against a number compares as doubles, so "1.5" (with '.' as separator) equals Double
    // 1.5; unparsable text is unequal rather than an error.
    if ((a == Type::String && o.isNumeric()) || (isNumeric() && b == Type::String)) {
        try {
            return toDouble() == o.toDouble();
        } catch (const Error&) {
            return false;
        }
    }
    // Remaining text comparisons, such as text against a date, go through toString, so the date is
    // compared in its regional text form.
    if (a == Type::String || b == Type::String) {
        try {
            return toString() == o.toString();
        } catch (const Error&) {
            return false;
        }
    }
    return false;
}

} // namespace kd
