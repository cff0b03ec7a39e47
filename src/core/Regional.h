#pragma once

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace kd {

class Decimal;

// The user's regional settings, as the program formats and parses numbers and dates with them.
// Filled from QLocale::system() at first use; tests replace it with setCurrent().
class Regional {
public:
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';
    QString shortDateFormat = QStringLiteral("dd/MM/yyyy");  // QDate format string
    QChar timeSeparator = u':';

    static Regional fromSystem();
    static const Regional& current();
    static void setCurrent(const Regional& regional);

    // Number patterns: sections split by ';' (positive;negative;zero), '#' and '0' digit placeholders,
    // ',' grouping, '.' the decimal point, any other text literal. A pattern of '#' only shows no digit
    // for zero. The forms in use: "#,0.00;-#,0.00", "# doc(s)", "# records", "Total:", "#,###".
    QString formatNumber(const QString& pattern, const Decimal& value) const;
    QString formatNumber(const QString& pattern, double value) const;

    // Elapsed time "hh:nn:ss:zzz" with the time separator between the parts.
    QString formatElapsed(qint64 milliseconds) const;

    // Dates in the short date format.
    QString formatDate(const QDate& date) const;
    QDate parseDate(const QString& text) const;   // invalid QDate when it does not parse

    // Shortest round-trip text of a double with the regional decimal separator ("1.5", "-2", "1E-5").
    QString formatFloat(double value) const;
    // Parses a floating-point text in the regional format; FormatError "'%s' is not a valid floating
    // point value".
    double parseFloat(const QString& text) const;
};

} // namespace kd
