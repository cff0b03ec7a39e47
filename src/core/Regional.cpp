/*
 * Holds the process-wide regional settings and uses them to turn numbers, dates and elapsed times
 * into text and back. The settings are read from the system locale on first use, or set
 * explicitly, and one shared copy is guarded by a mutex. A number pattern such as
 * "#,##0.00;(#,##0.00);Nil" goes through three steps: splitSections splits it into its positive,
 * negative and zero sections, parseSection reads each section's placeholders and literals, and
 * applySection renders a non-negative Decimal with them.
 */
#include "Regional.h"

#include "Decimal.h"
#include "Errors.h"

#include <QLocale>
#include <cmath>
#include <mutex>
#include <optional>

namespace kd {

namespace {

// Stays empty until current() or setCurrent() fills it, and is only read or written under
// currentMutex().
std::optional<Regional>& currentSlot()
{
    static std::optional<Regional> slot;
    return slot;
}

std::mutex& currentMutex()
{
    static std::mutex m;
    return m;
}

// One section of a number pattern, split into what comes before the first digit placeholder, the
// placeholders themselves and what follows the last one.
struct Section {
    QString prefix;
    QString suffix;
    bool hasDigits = false;
    bool grouping = false;
    int minInt = 0;       // '0' placeholders before the point
    int minFrac = 0;      // up to the last '0' after the point
    int maxFrac = 0;      // placeholders after the point
};

// Splits the pattern at semicolons that are outside quotes, keeping the quotes in each part. An
// empty pattern yields one empty section.
QStringList splitSections(const QString& pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : pattern) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
            cur += c;
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Finds the first and last '#' or '0' outside quotes and reads the digit rules from that span.
// Literals met inside the span are moved into the suffix, and quotes are stripped from prefix and
// suffix. For "#,##0.0#" this gives grouping, minInt 1, minFrac 1 and maxFrac 2.
Section parseSection(const QString& text)
{
    Section s;
    qsizetype first = -1, last = -1;
    {
        QChar quote;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'#' || c == u'0') {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
    }
    auto literal = [](const QString& t) {
        QString out;
        QChar quote;
        for (QChar c : t) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                else
                    out += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else {
                out += c;
            }
        }
        return out;
    };
    // A section without placeholders shows only its literal text, whatever the value is.
    if (first < 0) {
        s.prefix = literal(text);
        return s;
    }
    s.hasDigits = true;
    s.prefix = literal(text.left(first));
    // A point right after the last placeholder still belongs to the number ("0." shows no decimals).
    qsizetype end = last + 1;
    QString middleLiterals;
    bool afterPoint = false;
    for (qsizetype i = first; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'0' || c == u'#') {
            if (afterPoint) {
                ++s.maxFrac;
                if (c == u'0')
                    s.minFrac = s.maxFrac;
            } else if (c == u'0') {
                ++s.minInt;
            }
        } else if (c == u'.') {
            afterPoint = true;
        } else if (c == u',') {
            if (!afterPoint)
                s.grouping = true;
        } else {
            middleLiterals += c;
        }
    }
    s.suffix = literal(middleLiterals + text.mid(end));
    return s;
}

// Puts a separator before every run of three digits counted from the right, so "1234567" becomes
// "1,234,567".
QString groupDigits(const QString& digits, QChar sep)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// Rounds the magnitude to maxFrac places, then drops trailing zeros down to minFrac. With
// "#,##0.0#", 1234.5 becomes "1234.50", then the fraction "5", giving "1,234.5".
QString applySection(const Section& s, const Decimal& magnitude, bool minus, const Regional& r)
{
    if (!s.hasDigits)
        return s.prefix;
    const Decimal v = magnitude.rescaled(s.maxFrac);
    QString all = v.toPlainString();          // non-negative, every digit of the scale
    QString intPart = all;
    QString frac;
    if (s.maxFrac > 0) {
        const qsizetype point = all.indexOf(u'.');
        intPart = all.left(point);
        frac = all.mid(point + 1);
        while (frac.size() > s.minFrac && frac.endsWith(u'0'))
            frac.chop(1);
    }
    // A lone zero integer part is dropped, so "#.##" shows 0.5 as ".5". The next line pads it back
    // when the pattern asks for '0' placeholders.
    if (intPart == u"0")
        intPart.clear();
    if (intPart.size() < s.minInt)
        intPart = QString(s.minInt - intPart.size(), u'0') + intPart;
    if (s.grouping)
        intPart = groupDigits(intPart, r.thousandSeparator);
    QString number = intPart;
    if (!frac.isEmpty())
        number += r.decimalSeparator + frac;
    // The minus sign goes before the prefix, and is only passed in when no negative section
    // exists.
    return (minus ? QStringLiteral("-") : QString()) + s.prefix + number + s.suffix;
}

} // namespace

Regional Regional::fromSystem()
{
    const QLocale loc = QLocale::system();
    Regional r;
    // The C locale ("C", "POSIX", "C.UTF-8") carries no regional settings of a user: keep the
    // program's defaults rather than its "d MMM yyyy", which no short date of a batch file uses.
    if (loc.language() == QLocale::C)
        return r;
    const QString dp = loc.decimalPoint();
    if (!dp.isEmpty())
        r.decimalSeparator = dp.at(0);
    const QString gs = loc.groupSeparator();
    // A locale with no group separator gets a space.
    r.thousandSeparator = gs.isEmpty() ? QChar(u' ') : gs.at(0);
    const QString df = loc.dateFormat(QLocale::ShortFormat);
    if (!df.isEmpty())
        r.shortDateFormat = df;
    const QString tf = loc.timeFormat(QLocale::ShortFormat);
    // Takes the character after the last hour letter of the short time format as the separator.
    // "HH:mm" gives ':'; a space or a quote there keeps the default.
    for (qsizetype i = 0; i + 1 < tf.size(); ++i) {
        const QChar c = tf[i];
        if ((c == u'h' || c == u'H') && !tf[i + 1].isLetter() && tf[i + 1] != u'h' && tf[i + 1] != u'H') {
            if (tf[i + 1] != u' ' && tf[i + 1] != u'\'')
                r.timeSeparator = tf[i + 1];
            break;
        }
    }
    return r;
}

// The first call loads the system settings. Later setCurrent() calls assign into the same slot, so
// the returned reference reads their values.
const Regional& Regional::current()
{
    std::lock_guard<std::mutex> lock(currentMutex());
    auto& slot = currentSlot();
    if (!slot)
        slot = fromSystem();
    return *slot;
}

void Regional::setCurrent(const Regional& regional)
{
    std::lock_guard<std::mutex> lock(currentMutex());
    currentSlot() = regional;
}

// Picks the section by the value as that section rounds it. With "0.00;(0.00);Nil", -0.001 rounds
// to zero under the negative section, so it shows "Nil". A negative section supplies its own sign;
// without one, the positive section is used with a leading minus.
QString Regional::formatNumber(const QString& pattern, const Decimal& value) const
{
    const QStringList parts = splitSections(pattern);
    const Section pos = parseSection(parts.value(0));
    const bool hasNeg = parts.size() >= 2 && !parts[1].isEmpty();
    const bool hasZero = parts.size() >= 3 && !parts[2].isEmpty();
    const Section neg = hasNeg ? parseSection(parts[1]) : pos;
    const Decimal magnitude = value.units() < 0 ? -value : value;
    // The section is chosen by the value as the chosen section rounds it: -0.001 shows as zero.
    const bool negative = value.units() < 0 && !magnitude.rescaled((hasNeg ? neg : pos).maxFrac).isZero();
    const bool zero = value.isZero() || (!negative && magnitude.rescaled(pos.maxFrac).isZero());
    if (zero && hasZero)
        return applySection(parseSection(parts[2]), Decimal(), false, *this);
    if (negative)
        return hasNeg ? applySection(neg, magnitude, false, *this) : applySection(pos, magnitude, pos.hasDigits, *this);
    return applySection(pos, magnitude, false, *this);
}

// Values that are not finite, or whose magnitude is 1e17 or more, skip the pattern and get
// formatFloat's text. Other values go through their shortest decimal text, so 0.1 is formatted as
// exactly 0.1.
QString Regional::formatNumber(const QString& pattern, double value) const
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e17)
        return formatFloat(value);
    return formatNumber(pattern, Decimal::parsePlain(QString::number(value, 'g', QLocale::FloatingPointShortest)));
}

// Hours are not wrapped at 24, and negative input shows as zero. 3,723,004 ms with ':' gives
// "01:02:03:004".
QString Regional::formatElapsed(qint64 milliseconds) const
{
    if (milliseconds < 0)
        milliseconds = 0;
    const qint64 hours = milliseconds / 3600000;
    const int minutes = int(milliseconds / 60000 % 60);
    const int seconds = int(milliseconds / 1000 % 60);
    const int ms = int(milliseconds % 1000);
    return QStringLiteral("%1%2%3%4%5%6%7")
        .arg(hours, 2, 10, QChar(u'0'))
        .arg(timeSeparator)
        .arg(minutes, 2, 10, QChar(u'0'))
        .arg(timeSeparator)
        .arg(seconds, 2, 10, QChar(u'0'))
        .arg(timeSeparator)
        .arg(ms, 3, 10, QChar(u'0'));
}

QString Regional::formatDate(const QDate& date) const
{
    if (!date.isValid())
        return QString();
    return date.toString(shortDateFormat);
}

// Tries the exact short format first, then unpadded days and months, then a two-digit year. A year
// read as below 1950 is moved a century on, so one read as 1949 becomes 2049.
QDate Regional::parseDate(const QString& text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return QDate();
    QDate d = QDate::fromString(t, shortDateFormat);
    if (d.isValid())
        return d;
    // Single-digit days and months are typed as often as padded ones.
    QString loose = shortDateFormat;
    loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
    d = QDate::fromString(t, loose);
    if (d.isValid())
        return d;
    if (loose.contains(QStringLiteral("yyyy"))) {
        QString shortYear = loose;
        shortYear.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        d = QDate::fromString(t, shortYear);
        if (d.isValid() && d.year() < 1950)
            d = d.addYears(100);
        if (d.isValid())
            return d;
    }
    return QDate();
}

// Rewrites an exponent in upper case, with no '+' and no leading zeros: "1e-07" becomes "1E-7".
// The mantissa gets the regional decimal separator.
QString Regional::formatFloat(double value) const
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        QString mantissa = s.left(e);
        QString exp = s.mid(e + 1);
        bool neg = exp.startsWith(u'-');
        if (exp.startsWith(u'-') || exp.startsWith(u'+'))
            exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(u'0'))
            exp.remove(0, 1);
        s = mantissa + u'E' + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(u'.', decimalSeparator);
    return s;
}

// Accepts only digits, the regional decimal separator, signs and e/E, so thousands separators are
// refused. When the separator is not '.', a '.' is refused before the separator is swapped for
// '.'. For example, "1,5" parses and "1.5" fails. An overflowing result such as "1e999" raises
// too, quoting the untrimmed text.
double Regional::parseFloat(const QString& text) const
{
    QString t = text.trimmed();
    bool ok = !t.isEmpty();
    if (ok) {
        for (QChar c : t) {
            if (!(c.isDigit() || c == decimalSeparator || c == u'-' || c == u'+' || c == u'e' || c == u'E')) {
                ok = false;
                break;
            }
        }
    }
    double v = 0;
    if (ok) {
        if (decimalSeparator != u'.') {
            if (t.contains(u'.'))
                ok = false;
            t.replace(decimalSeparator, u'.');
        }
        if (ok)
            v = t.toDouble(&ok);
    }
    if (!ok || !std::isfinite(v))
        throw FormatError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

} // namespace kd
