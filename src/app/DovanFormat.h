#pragma once

// The client firm's header and detail files: their two layouts as data, the readers of their values,
// and the records a load makes of their lines. No window and no dataset here: the import window fills
// its datasets from the records.
//
// Get File calls it in this order:
//   1. LayoutOfFileName on the header file's name: the layout of both files of the batch.
//   2. ReadTextLines on the header file, then on the detail file.
//   3. A DovanFormat for that layout, the window's document kind and the user's regional settings.
//   4. firstDataLine on the header lines, then on the detail lines: a bar-separated file's title row
//      goes unread, and a bar-separated file without any line is refused before any record is made.
//   5. readHeader on each header line from there, in file order; the window stores each record
//      before the next line is read, so a refused value stops the load with the records before it.
//   6. readLine on each detail line likewise; after storing a line record the window asks
//      discountText for its discount, from the quantity, price and amount as the fields hold them.

#include "core/Decimal.h"
#include "core/Errors.h"
#include "core/Regional.h"

#include <QDate>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <optional>

namespace kd {

struct DocumentKind;

// The layout of a batch, chosen by the header file's name.
enum class Layout { FixedWidth = 0, BarSeparated = 1 };

// Where a field stands in a line of each layout.
struct FieldPlace {
    int start = 0;    // fixed-width: 1-based first character; 0 when that layout has no such field
    int length = 0;   // fixed-width: number of characters
    int index = -1;   // bar-separated: 0-based field; -1 when that layout has no such field
};

// The header file, one document a line.
struct HeaderFields {
    FieldPlace skip;           // a line whose value here is empty holds no document
    FieldPlace docDate, docNo, docAmt;
    FieldPlace code;           // the customer code
    FieldPlace outlet;         // the firm's outlet id
    FieldPlace deliveryTerm;
};
inline constexpr HeaderFields HeaderFile{
    .skip = {1, 10, 1},   // fixed-width: the date; bar-separated: the document number
    .docDate = {1, 10, 0},
    .docNo = {11, 10, 1},
    .docAmt = {41, 10, 4},
    .code = {0, 0, 9},
    .outlet = {71, 10, 11},
    .deliveryTerm = {0, 0, 12},
};

// The detail file, one document line a line.
struct DetailFields {
    FieldPlace skip;              // a line whose value here is empty holds no document line
    FieldPlace docNo;
    FieldPlace itemCode;          // the firm's item code
    FieldPlace cartons, pieces;   // the quantity in one unit or the other
    FieldPlace unitPrice;
    FieldPlace discount;          // the firm's own discount text
    FieldPlace taxCode, taxAmount;
    FieldPlace invoiceAmount;     // the line amount in an invoice window
    FieldPlace otherAmount;       // the line amount in any other window
    FieldPlace reason1, reason2, reason3;   // a credit note's reason, in three parts
};
inline constexpr DetailFields DetailFile{
    .skip = {1, 10, 0},
    .docNo = {1, 10, 0},
    .itemCode = {14, 10, 2},
    .cartons = {74, 10, 4},
    .pieces = {84, 10, 5},
    .unitPrice = {94, 10, 6},
    .discount = {104, 10, 7},
    .taxCode = {139, 5, 11},
    .taxAmount = {149, 10, 13},
    .invoiceAmount = {189, 10, 17},
    .otherAmount = {259, 10, 19},
    // The reason shares a column with the invoice amount: at 189 fixed-width, field 17 bar-separated.
    .reason1 = {179, 10, 16},
    .reason2 = {189, 10, 20},
    .reason3 = {199, 50, 17},
};

// Takes the values out of the lines of one layout; create() picks the one for a layout.
class LineTokenizer {
public:
    virtual ~LineTokenizer() = default;
    static std::unique_ptr<LineTokenizer> create(Layout layout);

    // Whether the layout has the field at all.
    virtual bool has(const FieldPlace& place) const = 0;
    // The field's text in the line, trimmed; empty when the line ends before the field. The view
    // holds until the next call.
    virtual QStringView value(const QString& line, const FieldPlace& place) = 0;
};

// A value read from the firm's text, or the reader's refusal of the text. The refusal is raised
// where the value is taken, so that a load stops at the value it stores first that fails, with the
// reader's message, as if each value were read just before it is stored.
template <class T>
class Parsed {
public:
    Parsed() = default;
    Parsed(T value) : m_value(std::move(value)) {}
    static Parsed refused(QString text)
    {
        Parsed p;
        p.m_refused = true;
        p.m_refusal = std::move(text);
        return p;
    }

    bool ok() const { return !m_refused; }
    const QString& refusal() const { return m_refusal; }
    // The value; FormatError with the refusal's text when the text was refused.
    const T& value() const
    {
        if (m_refused)
            throw FormatError(m_refusal);
        return m_value;
    }

private:
    T m_value{};
    bool m_refused = false;
    QString m_refusal;
};

// A plain number: an optional sign, digits with at most one decimal separator, an optional exponent
// ("E" or "e" and a whole number); no thousands separators. Its pattern is compiled once, for the
// separator it was made with, and only used for texts the quick scan leaves to it.
class PlainNumberReader {
public:
    explicit PlainNumberReader(QChar separator);
    // The exact value (at most 18 significant digits, further ones rounded half away from zero), or
    // nothing when the text is no such number.
    std::optional<Decimal> read(QStringView text) const;

private:
    std::optional<Decimal> readByPattern(const QString& text) const;
    QChar m_separator;
    bool m_quick;   // the separator cannot be taken for a digit, a sign or an exponent
    QRegularExpression m_pattern;
};

// The firm's numbers and dates as the user's regional settings read them.
class ValueReader {
public:
    explicit ValueReader(const Regional& regional);

    // A plain number; an empty text is 0. Refusal: "%1 is not a valid BCD value".
    Parsed<Decimal> decimal(QStringView text) const;
    // A plain number held to 4 decimals. Refusal, also of an empty text: "'%1' is not a valid
    // floating point value".
    Parsed<Currency> currency(QStringView text) const;
    // The regional date parsing, the short date format, then a count of days from 30 December 1899.
    // Refusal, also of an empty text: "Invalid value for field 'DOCDATE'".
    Parsed<QDate> date(const QString& text) const;

    const Regional& regional() const { return m_regional; }

private:
    // Where day, month and year stand in a short date format of two-digit day and month and
    // four-digit year between single separators; plain is false for any other format.
    struct DateShape {
        bool plain = false;
        int length = 0;
        int day = 0, month = 0, year = 0;   // 0-based offsets
    };
    static DateShape dateShapeOf(const QString& format);
    QDate plainDate(const QString& text) const;

    Regional m_regional;
    DateShape m_dateShape;
    PlainNumberReader m_numbers;
};

// A header line, read: a document of the batch.
struct HeaderRecord {
    QString file;                          // the header file's name
    int line = 0;                          // 1-based line of the file, a title row counted
    Parsed<QDate> docDate;
    QString docNo;                         // empty: the line gives no number (stored as none)
    Parsed<Decimal> docAmt;                // to 2 decimals
    std::optional<QString> code;           // bar-separated only; when empty, the outlet id stands in
    QString outlet;
    std::optional<QString> deliveryTerm;   // bar-separated only
};

// A detail line, read: a line of a document, which it belongs to by document number alone.
struct LineRecord {
    QString file;                          // the detail file's name
    int line = 0;                          // 1-based line of the file, a title row counted
    QString docNo;
    QString itemCode;
    Parsed<Decimal> qty;                   // cartons when given, else pieces; to 4 decimals
    QString unit;                          // "CTN" or "PCS", which of the two the quantity counts
    Parsed<Decimal> unitPrice;             // to 4 decimals
    QString fileDiscount;                  // the firm's text; the stored discount is discountText's
    QString taxCode;
    Parsed<Currency> amount;               // the column of the window's document kind
    Parsed<Currency> taxAmount;            // 0 when empty
    std::optional<QString> reason;         // credit notes only: the three parts joined by " - "
};

// The firm's file format for one load: the layout, the window's document kind and the regional
// settings the load was started under.
class DovanFormat {
public:
    DovanFormat(Layout layout, const DocumentKind& kind, const Regional& regional);
    ~DovanFormat();
    DovanFormat(const DovanFormat&) = delete;
    DovanFormat& operator=(const DovanFormat&) = delete;

    Layout layout() const { return m_layout; }
    const ValueReader& values() const { return m_values; }

    // The layout a header file's name chooses: bar-separated for the extension ".CSV" (ASCII letters
    // of any case), else fixed-width.
    static Layout LayoutOfFileName(const QString& AFileName);
    // A text file whole as lines: a byte-order mark chooses UTF-8 or UTF-16, else the ANSI code page;
    // CR LF, LF and CR end lines. FileError naming the file when it cannot be read, is no regular
    // file, is larger than 64 MB or changes while it is read.
    static QStringList ReadTextLines(const QString& AFileName);
    // Field AIndex (from 0) of a bar-separated line, untrimmed; empty when the line has fewer.
    static QString ValueOfBarStr(const QString& AStr, int AIndex);
    // AValue rounded at the decimal position ADigit (-2: hundredths), halves away from zero.
    static long double RoundToDigit(long double AValue, short ADigit);

    // The index of a file's first line of data: 1 past a bar-separated file's title row, else 0.
    // A bar-separated file without any line: "List index out of bounds (0)".
    qsizetype firstDataLine(const QStringList& lines) const;
    // The record of a line at the given 1-based line of the named file; none for a skipped line.
    std::optional<HeaderRecord> readHeader(const QString& text, const QString& file, int line);
    std::optional<LineRecord> readLine(const QString& text, const QString& file, int line);

    // The discount the firm gave: the gross value rounded to cents less the firm's amount, as
    // regional text without trailing zeros; empty when there is none.
    QString discountText(const Decimal& qty, const Decimal& price, const Decimal& amount) const;

private:
    Layout m_layout;
    bool m_invoice;
    std::unique_ptr<LineTokenizer> m_tokenizer;
    ValueReader m_values;
    PlainNumberReader m_discountNumbers;   // the discount goes through a text with "." as separator
};

} // namespace kd
