// Get File: reading the firm's header and detail files and cutting them into records.

#include "app/fmSLIV.h"

#include "app/fmMain.h"
#include "core/CodePage.h"
#include "core/Decimal.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Regional.h"
#include "core/Text.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>

namespace kd {

namespace {

const QString HeaderFilter = QStringLiteral(
    "Dovan Vesk Soft-Drink Files (*.lst, *.txt)|*.lst;*.txt|Dovan Vesk Online Files (*.csv)|*.csv|All Files (*.*)|*.*");
const QString OnlineFirstFilter = QStringLiteral(
    "Dovan Vesk Online Files (*.csv)|*.csv|Dovan Vesk Soft-Drink Files (*.lst, *.txt)|*.lst;*.txt|All Files (*.*)|*.*");

// Fixed-width column: from a 1-based start, for a length; what the line holds of it, trimmed.
QStringView columnView(const QString& line, int start, int length)
{
    const qsizetype from = start - 1;
    if (from >= line.size())
        return {};
    return trimmedView(QStringView(line).mid(from, qMin<qsizetype>(length, line.size() - from)));
}

QString barField(const QString& line, int index) { return trimmedText(TfmSLIV::ValueOfBarStr(line, index)); }

// A plain number: sign, digits with at most one decimal separator, an optional exponent. No grouping.
// Gives the exact value, or nothing when the text is no such number.
std::optional<Decimal> plainNumberByPattern(const QString& text, QChar separator)
{
    static const QString pattern = QStringLiteral("^([+-]?)(\\d*)(?:%1(\\d*))?(?:[eE]([+-]?\\d+))?$");
    // Compiled once per decimal separator: a batch parses several numbers per line.
    static QChar compiledFor;
    static QRegularExpression re;
    if (compiledFor != separator || !re.isValid() || re.pattern().isEmpty()) {
        re = QRegularExpression(pattern.arg(QRegularExpression::escape(QString(separator))));
        compiledFor = separator;
    }
    const auto m = re.match(text);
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

// The same reading as plainNumberByPattern, without the pattern, for the texts a batch is made of:
// a sign, at most 18 significant digits, at most one separator and no exponent. Anything else goes
// the long way.
std::optional<Decimal> plainNumber(QStringView text, QChar separator)
{
    const bool plainSeparator = !(separator.isDigit() || separator == u'+' || separator == u'-' || separator == u'e'
                                  || separator == u'E');
    if (plainSeparator) {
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
            } else if (c == separator.unicode() && !inFraction) {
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
    return plainNumberByPattern(text.toString(), separator);
}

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

Decimal readDecimal(QStringView text, QChar separator)
{
    if (text.isEmpty())
        return Decimal();
    const auto d = plainNumber(text, separator);
    if (!d)
        throw FormatError(QStringLiteral("%1 is not a valid BCD value").arg(text));
    return *d;
}

Currency readCurrency(QStringView text, QChar separator)
{
    const auto d = text.isEmpty() ? std::nullopt : plainNumber(text, separator);
    if (!d)
        throw FormatError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    const Decimal r = d->rescaled(4);
    return Currency::fromRaw(r.units());
}

// A short date format of two-digit day, two-digit month and four-digit year, each once, between
// single separators ("dd/MM/yyyy", "yyyy-MM-dd"): where each part sits in the text.
struct DateShape {
    bool plain = false;
    int length = 0;
    int day = 0, month = 0, year = 0;   // 0-based offsets
};

DateShape dateShapeOf(const QString& format)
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

// The date of a text that has exactly the plain shape of the format, as the format reads it; an
// invalid date for every other text, which then goes the regional way.
QDate plainDate(const QString& text, const QString& format)
{
    static QString shapeFor;
    static DateShape shape;
    if (shapeFor != format || shapeFor.isNull()) {
        shape = dateShapeOf(format);
        shapeFor = format.isNull() ? QStringLiteral("") : format;
    }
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

QDate readDate(const QString& text)
{
    const Regional& reg = Regional::current();
    QDate date = plainDate(text, reg.shortDateFormat);
    if (!date.isValid())
        date = reg.parseDate(text);
    if (!date.isValid() && !text.isEmpty())
        date = QDate::fromString(text, reg.shortDateFormat);
    if (!date.isValid() && !text.isEmpty()) {
        if (const auto n = plainNumber(text, reg.decimalSeparator)) {
            const std::int64_t days = n->toInt64();
            if (days > -700000 && days < 3000000)
                date = QDate(1899, 12, 30).addDays(days);
        }
    }
    if (!date.isValid())
        throw FormatError(QStringLiteral("Invalid value for field '%1'").arg(QStringLiteral("DOCDATE")));
    return date;
}

double fieldAsDouble(Field* f)
{
    const Variant v = f->value();
    return v.isEmptyOrNull() ? 0.0 : nearestDouble(v.toDecimal());
}

// The discount the firm gave: the gross value rounded to cents less the firm's amount, as text.
QString discountText(Field* qty, Field* price, Field* amount)
{
    const double q = fieldAsDouble(qty);
    const double p = fieldAsDouble(price);
    const long double g = static_cast<long double>(p) * static_cast<long double>(q);
    const double r = static_cast<double>(TfmSLIV::RoundToDigit(g, -2));
    const double d = r - fieldAsDouble(amount);
    if (d == 0)
        return QString();   // "0" through the text as well
    // Through 15 significant digits and back, to the cent-or-finer value a currency holds.
    const auto c = plainNumber(QString::number(d, 'g', 15), u'.');
    if (!c)
        return QString();
    const Currency cur = Currency::fromRaw(c->rescaled(4).units());
    if (cur.raw() == 0)
        return QString();
    return cur.toString(Regional::current());
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString TfmSLIV::ValueOfBarStr(const QString& AStr, int AIndex) { return ValueOfStr(AStr, AIndex, u'|'); }

long double TfmSLIV::RoundToDigit(long double AValue, short ADigit)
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

int TfmSLIV::LayoutOfFileName(const QString& AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    const int dot = int(name.lastIndexOf(u'.'));
    if (dot < 0)
        return 0;
    QString ext = name.mid(dot);
    for (QChar& c : ext)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return ext == QStringLiteral(".CSV") ? 1 : 0;
}

QStringList TfmSLIV::ReadTextLines(const QString& AFileName)
{
    const QByteArray bytes = readFileWhole(AFileName);

    // Lines end at CR LF, a lone LF or a lone CR; text after the last break is a last line.
    auto split = [](const auto* p, qsizetype n, auto line) {
        QStringList lines;
        qsizetype start = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const auto c = p[i];
            if (c == '\r' || c == '\n') {
                lines.append(line(p + start, i - start));
                if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                    ++i;
                start = i + 1;
            }
        }
        if (start < n)
            lines.append(line(p + start, n - start));
        return lines;
    };
    auto textLines = [&](const QString& text) {
        return split(reinterpret_cast<const char16_t*>(text.constData()), text.size(),
                     [](const char16_t* p, qsizetype len) { return QString(reinterpret_cast<const QChar*>(p), len); });
    };

    if (bytes.startsWith("\xEF\xBB\xBF"))
        return textLines(QString::fromUtf8(bytes.mid(3)));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        return textLines(dec(bytes.mid(2)));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        return textLines(dec(bytes.mid(2)));
    }
    // The ANSI code page is single-byte and keeps CR and LF where they are: the lines are cut from
    // the bytes and each decoded on its own, without a decoded copy of the whole file.
    return split(bytes.constData(), bytes.size(),
                 [](const char* p, qsizetype len) { return fromAnsi(QByteArray::fromRawData(p, len)); });
}

// ---------------------------------------------------------------------------------------------

void TfmSLIV::btnGetFileClick()
{
    RunLock run(*this);
    if (!run.taken())
        return;
    Dialogs& dialogs = Dialogs::instance();
    const QString headerFile =
        dialogs.openFile(this, QStringLiteral("Select the Header file..."), HeaderFilter, QStringLiteral("."),
                         QStringLiteral("lst"));
    if (headerFile.isEmpty())
        return;
    const int previousType = AFType;
    AFType = LayoutOfFileName(headerFile);
    const QString detailFile = dialogs.openFile(this, QStringLiteral("Select the Detail file..."),
                                                AFType == 1 ? OnlineFirstFilter : HeaderFilter, QStringLiteral("."),
                                                QStringLiteral("csv"));
    if (detailFile.isEmpty()) {
        // The batch on screen stays, so does the layout verification reads for it.
        AFType = previousType;
        return;
    }

    struct Lists {
        TfmSLIV& w;
        ~Lists() { w.lSLM.reset(); w.lSLD.reset(); }
    } lists{*this};
    lSLM = std::make_unique<QStringList>(ReadTextLines(headerFile));
    lSLD = std::make_unique<QStringList>(ReadTextLines(detailFile));

    UnLinkData();
    auto finish = [this] {
        // A record the failing line left half-filled is dropped: it must not go on to be posted.
        if (cdsMain->active() && cdsMain->state() != ClientDataSet::State::Browse)
            cdsMain->cancel();
        if (cdsDetail->active() && cdsDetail->state() != ClientDataSet::State::Browse)
            cdsDetail->cancel();
        if (FMainControlsOff) {
            FMainControlsOff = false;
            cdsMain->enableControls();
        }
        if (FDetailControlsOff) {
            FDetailControlsOff = false;
            cdsDetail->enableControls();
        }
        LinkData();
        lSLM.reset();
        lSLD.reset();
        if (cdsMain->active())
            cdsMain->first();
        btnVerify->setEnabled(cdsMain->active() && cdsMain->recordCount() > 0);
    };
    try {
        m_owner.ShowWait([this] { LoadFilesProc(); });
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TfmSLIV::LoadFilesProc()
{
    btnVerify->setEnabled(false);
    btnPost->setEnabled(false);
    ClearData();
    cdsMain->disableControls();
    FMainControlsOff = true;
    cdsDetail->disableControls();
    FDetailControlsOff = true;
    CuttingData();
}

void TfmSLIV::ClearData()
{
    cdsMain->emptyDataSet();
    cdsDetail->emptyDataSet();
}

void TfmSLIV::CuttingData()
{
    QStringList& header = *lSLM;
    QStringList& detail = *lSLD;
    const bool bar = AFType == 1;
    const bool invoice = lBizType == QStringLiteral("SL_IV");
    const QChar sep = Regional::current().decimalSeparator;
    if (bar) {
        // The title rows go unread.
        if (header.isEmpty())
            throw Error(QStringLiteral("List index out of bounds (%1)").arg(0));
        header.removeFirst();
        if (detail.isEmpty())
            throw Error(QStringLiteral("List index out of bounds (%1)").arg(0));
        detail.removeFirst();
    }

    ClientDataSet& m = *cdsMain;
    Field* mChecked = m.fieldByName(QStringLiteral("Checked"));
    Field* mDocDate = m.fieldByName(QStringLiteral("DOCDATE"));
    Field* mDocNo = m.fieldByName(QStringLiteral("DOCNO"));
    Field* mDocAmt = m.fieldByName(QStringLiteral("DOCAMT"));
    Field* mCode = m.fieldByName(QStringLiteral("CODE"));
    Field* mCompany = m.fieldByName(QStringLiteral("COMPANYNAME"));
    Field* mDelivery = m.fieldByName(QStringLiteral("DELIVERYTERM"));
    // A value of the line: a view of the fixed-width column, or of the bar-separated field kept in
    // its holder until the line is done.
    QString holder[21];   // the highest field read is 20
    auto cell = [&](const QString& line, int start, int length, int field) -> QStringView {
        if (!bar)
            return columnView(line, start, length);
        holder[field] = barField(line, field);
        return holder[field];
    };

    for (const QString& line : header) {
        const QStringView skip = cell(line, 1, 10, 1);
        if (skip.isEmpty())
            continue;
        m.append();
        mChecked->setAsString(QStringLiteral("T"));
        mDocDate->setValue(readDate(cell(line, 1, 10, 0).toString()));
        // A blank number is no number: null, so that it is never found as an existing document.
        const QStringView docNo = cell(line, 11, 10, 1);
        if (docNo.isEmpty())
            mDocNo->clear();
        else
            mDocNo->setAsString(docNo.toString());
        mDocAmt->setAsBcd(readDecimal(cell(line, 41, 10, 4), sep).rescaled(2));
        if (bar)
            mCode->setAsString(barField(line, 9));
        mCompany->setAsString(cell(line, 71, 10, 11).toString());
        if (bar) {
            mDelivery->setAsString(barField(line, 12));
            if (trimmedView(mCode->asString()).isEmpty())
                mCode->setAsString(mCompany->asString());
        }
        m.post();
    }

    ClientDataSet& d = *cdsDetail;
    Field* dChecked = d.fieldByName(QStringLiteral("CHECKED"));
    Field* dDocNo = d.fieldByName(QStringLiteral("DOCNO"));
    Field* dRemark1 = d.fieldByName(QStringLiteral("REMARK1"));
    Field* dQty = d.fieldByName(QStringLiteral("QTY"));
    Field* dRemark2 = d.fieldByName(QStringLiteral("REMARK2"));
    Field* dPrice = d.fieldByName(QStringLiteral("UNITPRICE"));
    Field* dDisc = d.fieldByName(QStringLiteral("DISC"));
    Field* dTax = d.fieldByName(QStringLiteral("TAX"));
    Field* dAmount = d.fieldByName(QStringLiteral("AMOUNT"));
    Field* dTaxAmt = d.fieldByName(QStringLiteral("TAXAMT"));
    Field* dWithTax = d.fieldByName(QStringLiteral("AMOUNTWITHTAX"));
    Field* dReason = d.fieldByName(QStringLiteral("DESCRIPTION2"));
    for (const QString& line : detail) {
        auto value = [&](int start, int length, int field) { return cell(line, start, length, field); };
        const QStringView docNo = value(1, 10, 0);
        if (docNo.isEmpty())
            continue;
        d.append();
        dChecked->setAsString(QStringLiteral("T"));
        dDocNo->setAsString(docNo.toString());
        dRemark1->setAsString(value(14, 10, 2).toString());
        const QStringView cartons = value(74, 10, 4);
        if (!cartons.isEmpty()) {
            dQty->setAsBcd(readDecimal(cartons, sep).rescaled(4));
            dRemark2->setAsString(QStringLiteral("CTN"));
        } else {
            dQty->setAsBcd(readDecimal(value(84, 10, 5), sep).rescaled(4));
            dRemark2->setAsString(QStringLiteral("PCS"));
        }
        dPrice->setAsBcd(readDecimal(value(94, 10, 6), sep).rescaled(4));
        dDisc->setAsString(value(104, 10, 7).toString());
        dTax->setAsString(value(139, 5, 11).toString());
        const QStringView taxText = value(149, 10, 13);
        dAmount->setAsCurrency(readCurrency(invoice ? value(189, 10, 17) : value(259, 10, 19), sep));
        dTaxAmt->setAsCurrency(taxText.isEmpty() ? Currency() : readCurrency(taxText, sep));
        dWithTax->setAsBcd(dAmount->asBcd() + dTaxAmt->asBcd());
        dDisc->setAsString(discountText(dQty, dPrice, dAmount));
        if (!invoice)
            dReason->setAsString(value(179, 10, 16).toString() + QStringLiteral(" - ") + value(189, 10, 20).toString()
                                 + QStringLiteral(" - ") + value(199, 50, 17).toString());
        d.post();
    }
}

} // namespace kd
