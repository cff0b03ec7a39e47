// Get File: reading the firm's header and detail files and cutting them into records.

#include "app/fmSLIV.h"

#include "app/fmMain.h"
#include "core/CodePage.h"
#include "core/Decimal.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Regional.h"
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

// Blanks and control characters off both ends.
QString trimmed(const QString& s)
{
    int b = 0, e = int(s.size());
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// Fixed-width column: from a 1-based start, for a length; what the line holds of it.
QString column(const QString& line, int start, int length) { return trimmed(line.mid(start - 1, length)); }

QString barField(const QString& line, int index) { return trimmed(TfmSLIV::ValueOfBarStr(line, index)); }

// A plain number: sign, digits with at most one decimal separator, an optional exponent. No grouping.
// Gives the exact value, or nothing when the text is no such number.
std::optional<Decimal> plainNumber(const QString& text, QChar separator)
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

Decimal readDecimal(const QString& text)
{
    if (text.isEmpty())
        return Decimal();
    const auto d = plainNumber(text, Regional::current().decimalSeparator);
    if (!d)
        throw FormatError(QStringLiteral("%1 is not a valid BCD value").arg(text));
    return *d;
}

Currency readCurrency(const QString& text)
{
    const auto d = text.isEmpty() ? std::nullopt : plainNumber(text, Regional::current().decimalSeparator);
    if (!d)
        throw FormatError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    const Decimal r = d->rescaled(4);
    return Currency::fromRaw(r.units());
}

QDate readDate(const QString& text)
{
    const Regional& reg = Regional::current();
    QDate date = reg.parseDate(text);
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

double fieldAsDouble(Field* f) { return f->isNull() ? 0.0 : f->asBcd().toDouble(); }

// The discount the firm gave: the gross value rounded to cents less the firm's amount, as text.
QString discountText(Field* qty, Field* price, Field* amount)
{
    const double q = fieldAsDouble(qty);
    const double p = fieldAsDouble(price);
    const long double g = static_cast<long double>(p) * static_cast<long double>(q);
    const double r = static_cast<double>(TfmSLIV::RoundToDigit(g, -2));
    const double d = r - fieldAsDouble(amount);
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

    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringDecoder::Utf16BE);
        text = dec(bytes.mid(2));
    } else {
        text = fromAnsi(bytes);
    }

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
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
    for (const QString& line : header) {
        const QString skip = bar ? barField(line, 1) : column(line, 1, 10);
        if (skip.isEmpty())
            continue;
        m.append();
        mChecked->setAsString(QStringLiteral("T"));
        mDocDate->setValue(readDate(bar ? barField(line, 0) : column(line, 1, 10)));
        mDocNo->setAsString(bar ? barField(line, 1) : column(line, 11, 10));
        mDocAmt->setAsBcd(readDecimal(bar ? barField(line, 4) : column(line, 41, 10)).rescaled(2));
        if (bar)
            mCode->setAsString(barField(line, 9));
        mCompany->setAsString(bar ? barField(line, 11) : column(line, 71, 10));
        if (bar) {
            mDelivery->setAsString(barField(line, 12));
            if (trimmed(mCode->asString()).isEmpty())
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
        auto value = [&](int start, int length, int field) {
            return bar ? barField(line, field) : column(line, start, length);
        };
        const QString skip = value(1, 10, 0);
        if (skip.isEmpty())
            continue;
        d.append();
        dChecked->setAsString(QStringLiteral("T"));
        dDocNo->setAsString(value(1, 10, 0));
        dRemark1->setAsString(value(14, 10, 2));
        const QString cartons = value(74, 10, 4);
        if (!cartons.isEmpty()) {
            dQty->setAsBcd(readDecimal(cartons).rescaled(4));
            dRemark2->setAsString(QStringLiteral("CTN"));
        } else {
            dQty->setAsBcd(readDecimal(value(84, 10, 5)).rescaled(4));
            dRemark2->setAsString(QStringLiteral("PCS"));
        }
        dPrice->setAsBcd(readDecimal(value(94, 10, 6)).rescaled(4));
        dDisc->setAsString(value(104, 10, 7));
        dTax->setAsString(value(139, 5, 11));
        const QString taxText = value(149, 10, 13);
        dAmount->setAsCurrency(readCurrency(invoice ? value(189, 10, 17) : value(259, 10, 19)));
        dTaxAmt->setAsCurrency(taxText.isEmpty() ? Currency() : readCurrency(taxText));
        dWithTax->setAsBcd(dAmount->asBcd() + dTaxAmt->asBcd());
        dDisc->setAsString(discountText(dQty, dPrice, dAmount));
        if (!invoice)
            dReason->setAsString(value(179, 10, 16) + QStringLiteral(" - ") + value(189, 10, 20) + QStringLiteral(" - ") +
                                 value(199, 50, 17));
        d.post();
    }
}

} // namespace kd
