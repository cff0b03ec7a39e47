// Get File: both layouts, the values read from the lines, the discount, and what a failure leaves.

#include "FirmLines.h"
#include "OddPaths.h"
#include "TestCompany.h"

#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>

#include <functional>

#include <cstdio>
#include <sys/stat.h>

using namespace kd;

namespace {

// A bar-separated line with the given fields set.
QString barLine(int fieldCount, std::initializer_list<std::pair<int, QString>> fields)
{
    // Starts with fieldCount empty fields, so any field left unset stays empty and the join always
    // gives fieldCount - 1 bars; barLine(3, {{1, "x"}}) gives "|x|". Each index given must be
    // below fieldCount.
    QStringList f(fieldCount);
    for (const auto& [index, text] : fields)
        f[index] = text;
    return f.join(u'|');
}

// Every line ends in CR LF, the last one included, and an empty QString entry becomes an empty
// line; an empty list still gives a lone "\r\n". The bytes are Latin-1, one byte per character.
QByteArray crlf(const QStringList& lines) { return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1(); }

} // namespace

// Each test gets fixed regional settings and a unit list before the program starts, and gets the
// machine's settings back afterwards, so dates, decimals and units read the same on every machine.
// Tests open a batch window, load files through the real Get File button, and read the datasets
// back as display text.
class LoadTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // With '.' for decimals, ',' for thousands and dd/MM/yyyy, "02/01/2024" reads as 2 January
        // and "133.20" as a plain decimal; the tests below count on exactly these settings.
        Regional r;
        r.decimalSeparator = u'.';
        r.thousandSeparator = u',';
        r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
        Regional::setCurrent(r);
        // The two units the detail lines take: the fixed-width test expects CTN where the field at
        // position 74 holds any value, even 0, and PCS where it is blank. Written before start()
        // so it is in place when the program comes up.
        writeOptions(programOptionsPath(), {{QStringLiteral("UOMList"), QStringLiteral("CTN\r\nPCS")}});
        start();
    }
    void TearDown() override
    {
        // Restored so the next test does not inherit the fixed settings set up above.
        Regional::setCurrent(Regional::fromSystem());
        AppTest::TearDown();
    }

    // Clicks the invoice or the credit-note command and takes the newest MDI child; the cast gives
    // null if that child is not a TfmSLIV.
    TfmSLIV* open(bool invoice)
    {
        invoice ? fmMain->dxbbSL_IVClick() : fmMain->dxbb_SLCNClick();
        return qobject_cast<TfmSLIV*>(fmMain->childWindows().last()->widget());
    }
    // Writes the two files and runs Get File on them.
    void load(TfmSLIV* w, const QString& headerName, const QByteArray& header, const QString& detailName,
              const QByteArray& detail)
    {
        // Both files go into the fixture's temporary folder under the names given; the header
        // name's extension decides the layout, as LayoutComesFromTheHeaderFileExtension checks.
        const QString h = tmp.path() + u'/' + headerName, d = tmp.path() + u'/' + detailName;
        writeFile(h, header);
        writeFile(d, detail);
        // The queued answers to the file dialogs, header first and detail second, in the order Get
        // File asks for them.
        dialogs->files = {h, d};
        part<QPushButton>(w, "btnGetFile")->click();
    }
    // One display text per record of the field, which must exist; on cdsDetail this covers only
    // the lines linked to the current header record.
    static QStringList column(ClientDataSet* ds, const char* field)
    {
        QStringList out;
        // The field's index is looked up once, then each row is read by position without moving
        // the current record.
        const int f = ds->fieldByName(QString::fromLatin1(field))->index();
        for (int row = 0; row < ds->recordCount(); ++row)
            out << ds->displayTextAt(row, f);
        return out;
    }
    // The detail lines all shown, whatever header is current.
    static QStringList allLines(TfmSLIV* w, const char* field)
    {
        // Unlinking shows every detail line; relinking right after restores the master-detail
        // view, so later checks again see only the current document's lines.
        w->UnLinkData();
        QStringList out = column(w->cdsDetail, field);
        w->LinkData();
        return out;
    }

    // A fixed-width detail line with each value at its column. The field at 104 is always "9.99",
    // and the tests expect that text never to show up as DISC.
    static QString invoiceDetail(const QString& docNo, const QString& item, const QString& ctn, const QString& pcs,
                                 const QString& price, const QString& tax, const QString& taxAmt, const QString& amount)
    {
        return fixedLine({{1, docNo}, {14, item}, {74, ctn}, {84, pcs}, {94, price}, {104, QStringLiteral("9.99")},
                          {139, tax}, {149, taxAmt}, {189, amount}});
    }
};

// Two header lines give no record, the undated one and the blank one, leaving three documents; the
// third header line has a date but no number.
TEST_F(LoadTest, FixedWidthInvoiceBatch)
{
    TfmSLIV* w = open(true);
    // The five header lines: number at 11, amount at 41, and the value at 71, which the test
    // expects in COMPANYNAME with CODE left empty.
    const QByteArray header = crlf({
        fixedLine({{1, QStringLiteral("02/01/2024")}, {11, QStringLiteral("DVI-1")}, {41, QStringLiteral("133.20")},
                   {71, QStringLiteral("DV10003")}}),
        fixedLine({{11, QStringLiteral("DVI-SKIP")}, {41, QStringLiteral("5")}}),   // no date: skipped
        QString(),
        fixedLine({{1, QStringLiteral("03/01/2024")}, {41, QStringLiteral("")}, {71, QStringLiteral("DV10004")}}),
        fixedLine({{1, QStringLiteral("04/01/2024")}, {11, QStringLiteral("DVI-2")}, {41, QStringLiteral("-1.5")},
                   {71, QStringLiteral("DV10005")}}),
    });
    // Five detail lines are kept, the DVI-9 line among them though no header carries that number;
    // only the line with blank number columns is dropped.
    const QByteArray detail = crlf({
        invoiceDetail(QStringLiteral("DVI-1"), QStringLiteral("DK10002"), QStringLiteral("5"), QStringLiteral("7"),
                      QStringLiteral("24"), QStringLiteral("SR"), QStringLiteral("7.2"), QStringLiteral("120")),
        invoiceDetail(QStringLiteral("DVI-1"), QStringLiteral("DK10010"), QStringLiteral("0"), QStringLiteral("5"),
                      QStringLiteral("1.25"), QStringLiteral("DS"), QString(), QStringLiteral("12")),
        invoiceDetail(QStringLiteral("DVI-2"), QStringLiteral("DK10033"), QString(), QStringLiteral("24"),
                      QStringLiteral("2.25"), QStringLiteral("SR"), QStringLiteral("3.24"), QStringLiteral("54")),
        invoiceDetail(QStringLiteral("DVI-2"), QStringLiteral("DK10034"), QString(), QString(), QStringLiteral("5"),
                      QString(), QString(), QStringLiteral("12.5")),
        invoiceDetail(QStringLiteral("DVI-9"), QStringLiteral("DK10001"), QStringLiteral("1"), QString(),
                      QStringLiteral("1"), QString(), QString(), QStringLiteral("1")),
        QStringLiteral("          ") + QStringLiteral("DK10001"),                     // blank number: skipped
    });
    // The detail file is named .csv while the header is .lst, to show that only the header's name
    // counts.
    load(w, QStringLiteral("DV.lst"), header, QStringLiteral("DVD.csv"), detail);
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();

    EXPECT_EQ(w->AFType, Layout::FixedWidth);   // the header file decides, not the detail file
    // The middle document is the dated line with no number: it loads with an empty DOCNO rather
    // than being skipped.
    EXPECT_EQ(column(w->cdsMain, "DOCNO"), (QStringList{QStringLiteral("DVI-1"), QString(), QStringLiteral("DVI-2")}));
    EXPECT_EQ(column(w->cdsMain, "Checked"), (QStringList{QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("T")}));
    EXPECT_EQ(column(w->cdsMain, "COMPANYNAME"),
              (QStringList{QStringLiteral("DV10003"), QStringLiteral("DV10004"), QStringLiteral("DV10005")}));
    EXPECT_EQ(column(w->cdsMain, "CODE"), (QStringList{QString(), QString(), QString()}));
    // Both values are read from the current record, the first document: "02/01/2024" under
    // dd/MM/yyyy, and "133.20" as 13320 with scale 2.
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("DOCDATE"))->asDateTime().date(), QDate(2024, 1, 2));
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("DOCAMT"))->asBcd(), Decimal(13320, 2));

    EXPECT_EQ(allLines(w, "DOCNO").size(), 5);
    // The link: the first document is current and only its lines show.
    EXPECT_EQ(w->cdsMain->recNo(), 1);
    EXPECT_EQ(column(w->cdsDetail, "REMARK1"), (QStringList{QStringLiteral("DK10002"), QStringLiteral("DK10010")}));
    EXPECT_EQ(column(w->cdsDetail, "REMARK2"), (QStringList{QStringLiteral("CTN"), QStringLiteral("CTN")}));
    EXPECT_EQ(column(w->cdsDetail, "QTY"), (QStringList{QStringLiteral("5"), QStringLiteral("0")}));
    EXPECT_EQ(column(w->cdsDetail, "TAX"), (QStringList{QStringLiteral("SR"), QStringLiteral("DS")}));
    // A blank tax amount reads as 0, and AMOUNTWITHTAX is AMOUNT plus TAXAMT: 120 + 7.2 = 127.2
    // and 12 + 0 = 12.
    EXPECT_EQ(column(w->cdsDetail, "TAXAMT"), (QStringList{QStringLiteral("7.2"), QStringLiteral("0")}));
    EXPECT_EQ(column(w->cdsDetail, "AMOUNTWITHTAX"), (QStringList{QStringLiteral("127.2"), QStringLiteral("12")}));
    // The file's discount text is always replaced by the computed one.
    EXPECT_EQ(column(w->cdsDetail, "DISC"), (QStringList{QString(), QStringLiteral("-12")}));
    EXPECT_EQ(column(w->cdsDetail, "DESCRIPTION2"), (QStringList{QString(), QString()}));
    // Moving to the third document, DVI-2, switches the linked lines to its two: 24 x 2.25 - 54 =
    // 0, and 0 x 5 - 12.5 = -12.5.
    w->cdsMain->setRecNo(3);
    EXPECT_EQ(column(w->cdsDetail, "QTY"), (QStringList{QStringLiteral("24"), QStringLiteral("0")}));
    EXPECT_EQ(column(w->cdsDetail, "REMARK2"), (QStringList{QStringLiteral("PCS"), QStringLiteral("PCS")}));
    EXPECT_EQ(column(w->cdsDetail, "DISC"), (QStringList{QString(), QStringLiteral("-12.5")}));

    // After a load only Verify is offered; Post stays off until verification, and no run is left
    // holding the window.
    EXPECT_TRUE(part<QPushButton>(w, "btnVerify")->isEnabled());
    EXPECT_FALSE(part<QPushButton>(w, "btnPost")->isEnabled());
    EXPECT_FALSE(w->isRunning());
}

// The first header line is dropped as a title. The date "45292" reads as 1 January 2024, the
// padded " DVC-2 " is trimmed, and a quoted field keeps its bar, so the test expects "a|b" without
// quotes. The undated line, the line without bars and the empty line each give no document.
TEST_F(LoadTest, BarSeparatedCreditNoteBatch)
{
    TfmSLIV* w = open(false);
    const QByteArray header = crlf({
        barLine(13, {{0, QStringLiteral("01/01/2024")}, {1, QStringLiteral("TITLE-ROW")}}),   // dropped unread
        barLine(13, {{0, QStringLiteral("05/01/2024")}, {1, QStringLiteral("DVC-1")}, {4, QStringLiteral("24")},
                     {9, QStringLiteral("300-A003")}, {11, QStringLiteral("DV10003")}, {12, QStringLiteral("\"a|b\"")}}),
        barLine(13, {{0, QStringLiteral("45292")}, {1, QStringLiteral(" DVC-2 ")}, {11, QStringLiteral("OUTLET-ABCDEF")}}),
        barLine(13, {{0, QStringLiteral("06/01/2024")}}),   // no number: skipped
        QStringLiteral("no bars at all"),
        QString(),
    });
    // The first detail line is dropped as the title row even though it carries DVC-1, so DVC-1
    // ends up with one line only.
    const QByteArray detail = crlf({
        barLine(21, {{0, QStringLiteral("DVC-1")}, {6, QStringLiteral("99")}}),   // the title row
        barLine(21, {{0, QStringLiteral("DVC-1")}, {2, QStringLiteral("DK10002")}, {4, QStringLiteral("1")},
                     {6, QStringLiteral("24")}, {11, QStringLiteral("SR")}, {13, QStringLiteral("1.44")},
                     {16, QStringLiteral("RET")}, {17, QStringLiteral("Dented cans")}, {19, QStringLiteral("24")},
                     {20, QStringLiteral("Damaged")}}),
        barLine(21, {{0, QStringLiteral("DVC-2")}, {2, QStringLiteral("DK10033")}, {5, QStringLiteral("6")},
                     {6, QStringLiteral("2.25")}, {19, QStringLiteral("13.5")}}),
    });
    // ".Csv" in mixed case still selects the bar-separated layout.
    load(w, QStringLiteral("DVC.Csv"), header, QStringLiteral("DVCD.txt"), detail);
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();

    EXPECT_EQ(w->AFType, Layout::BarSeparated);
    EXPECT_EQ(column(w->cdsMain, "DOCNO"), (QStringList{QStringLiteral("DVC-1"), QStringLiteral("DVC-2")}));
    // An empty customer code takes the outlet id, cut to the code's width.
    EXPECT_EQ(column(w->cdsMain, "CODE"), (QStringList{QStringLiteral("300-A003"), QStringLiteral("OUTLET-ABC")}));
    EXPECT_EQ(column(w->cdsMain, "DELIVERYTERM"), (QStringList{QStringLiteral("a|b"), QString()}));
    // The second document, whose lines have all three description fields blank.
    w->cdsMain->setRecNo(2);
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("DOCDATE"))->asDateTime().date(), QDate(2024, 1, 1));
    // DESCRIPTION2 joins the fields at 16, 20 and 17 with " - " even when all three are blank,
    // giving " -  - ".
    EXPECT_EQ(column(w->cdsDetail, "DESCRIPTION2"), (QStringList{QStringLiteral(" -  - ")}));
    EXPECT_EQ(column(w->cdsDetail, "AMOUNT"), (QStringList{QStringLiteral("13.5")}));
    w->cdsMain->first();
    EXPECT_EQ(column(w->cdsDetail, "DESCRIPTION2"), (QStringList{QStringLiteral("RET - Damaged - Dented cans")}));
    // Both lines remain once the link is dropped, the title row not counted.
    EXPECT_EQ(allLines(w, "DOCNO").size(), 2);
}

// Each case is one detail line of document D1 and gives the DISC expected for it: the gross
// rounded to two places, less the amount, shown empty when zero. For example 10 x 1.25 = 12.5 less
// 12 gives 0.5; a blank quantity counts as 0, so 0 x 5 - 12.5 = -12.5; and "1E1" reads as 10, so
// 10 - 9 = 1.
TEST_F(LoadTest, DiscountIsTheRoundedGrossLessTheAmount)
{
    struct Case {
        const char *qty, *price, *amount, *disc;
    };
    // 1 x 0.125 rounds up to 0.13, giving 0.01, while 1 x 2.675 and 3 x 1.115 are expected to
    // round to 2.67 and 3.34, giving empty and -0.01.
    const Case cases[] = {
        {"10", "1.25", "12", "0.5"},  {"3", "2.5", "7.5", ""},     {"1", "0.125", "0.12", "0.01"},
        {"1", "2.675", "2.67", ""},   {"3", "1.115", "3.35", "-0.01"}, {"", "5", "12.5", "-12.5"},
        {"2", "-0.125", "-0.25", ""}, {"1", "1E1", "9", "1"},
    };
    // The leading line is dropped as the title row, so the detail lines line up with cases one for
    // one.
    QStringList lines{QStringLiteral("title")};
    for (const Case& c : cases)
        lines << barLine(18, {{0, QStringLiteral("D1")}, {4, QString::fromLatin1(c.qty)}, {6, QString::fromLatin1(c.price)},
                              {17, QString::fromLatin1(c.amount)}});
    TfmSLIV* w = open(true);
    // The header holds one document, D1, after its title line; as the only and current document,
    // all its lines show in cdsDetail.
    load(w, QStringLiteral("h.csv"), crlf({QStringLiteral("t"), QStringLiteral("01/01/2024|D1")}), QStringLiteral("d.csv"),
         crlf(lines));
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    const QStringList disc = column(w->cdsDetail, "DISC");
    ASSERT_EQ(disc.size(), int(std::size(cases)));
    for (int i = 0; i < disc.size(); ++i)
        EXPECT_EQ(disc[i], QString::fromLatin1(cases[i].disc)) << cases[i].qty << " x " << cases[i].price;
    // Rounding at -2 digits goes away from zero on a negative half: -0.125 becomes -0.13.
    EXPECT_EQ(double(TfmSLIV::RoundToDigit(-0.125L, -2)), -0.13);
}

// The blank amount on line B fails to read. Line A before it stays, line B is dropped, and line C
// after it is never read. The header records are kept and the window stays usable.
TEST_F(LoadTest, AFailingValueStopsTheLoadAndKeepsTheLinesBefore)
{
    TfmSLIV* w = open(true);
    const QByteArray header = crlf({QStringLiteral("t"), QStringLiteral("01/01/2024|D1"), QStringLiteral("02/01/2024|D2")});
    const QByteArray detail = crlf({QStringLiteral("t"),
                                    barLine(18, {{0, QStringLiteral("D1")}, {2, QStringLiteral("A")}, {17, QStringLiteral("1")}}),
                                    barLine(18, {{0, QStringLiteral("D1")}, {2, QStringLiteral("B")}}),   // no amount
                                    barLine(18, {{0, QStringLiteral("D2")}, {2, QStringLiteral("C")}, {17, QStringLiteral("1")}})});
    load(w, QStringLiteral("h.csv"), header, QStringLiteral("d.csv"), detail);
    // The message for an empty amount text.
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("'' is not a valid floating point value")});
    EXPECT_EQ(allLines(w, "REMARK1"), QStringList{QStringLiteral("A")});   // the half-made line is dropped
    EXPECT_EQ(w->cdsMain->recordCount(), 2);
    // The link is back in place, so the current document D1 shows its one surviving line.
    EXPECT_EQ(column(w->cdsDetail, "REMARK1"), QStringList{QStringLiteral("A")});   // linked again
    EXPECT_TRUE(part<QPushButton>(w, "btnVerify")->isEnabled());
    EXPECT_FALSE(part<QPushButton>(w, "btnPost")->isEnabled());
    // The status line still reports elapsed time after a failed load.
    EXPECT_TRUE(fmMain->edApplicationMessage->text().startsWith(QStringLiteral("[Elapsed Time: ")));

    struct Case {
        const char *header, *text;
    };
    // A header failure is expected to stop before the detail file. "1,234.00" is refused even
    // though ',' is the thousands separator, and a lone "+" is refused though "+2" reads in the
    // regional test. Day 00 and 31 February are rejected as dates.
    const Case headerFailures[] = {
        {"|D1", "Invalid value for field 'DOCDATE'"},
        {"31/02/2024|D1", "Invalid value for field 'DOCDATE'"},
        {"01/01/2024|D1|||1,234.00", "1,234.00 is not a valid BCD value"},
        {"01/01/2024|D1|||1.2.3", "1.2.3 is not a valid BCD value"},
        {"01/01/2024|D1|||+", "+ is not a valid BCD value"},
        {"00/01/2024|D1", "Invalid value for field 'DOCDATE'"},
    };
    for (const Case& c : headerFailures) {
        // Cleared each time so shownTexts holds only this case's message.
        dialogs->shown.clear();
        load(w, QStringLiteral("h.csv"), crlf({QStringLiteral("t"), QString::fromLatin1(c.header)}), QStringLiteral("d.csv"),
             crlf({QStringLiteral("t"), barLine(18, {{0, QStringLiteral("D1")}, {17, QStringLiteral("1")}})}));
        EXPECT_EQ(shownTexts(), QStringList{QString::fromLatin1(c.text)}) << c.header;
        // Unlike a detail failure, a header failure leaves no documents and Verify is off.
        EXPECT_EQ(w->cdsMain->recordCount(), 0);
        EXPECT_EQ(allLines(w, "DOCNO").size(), 0);   // the detail file is never reached
        EXPECT_FALSE(part<QPushButton>(w, "btnVerify")->isEnabled());
    }
}

// Each header line becomes one document with its own date and amount. Single-digit day and month
// read, as does the day number 45292 and 29 February of a leap year. Amounts are kept to two
// places: 12.345 becomes 12.35, the long fraction becomes 1.23, while ".5", "5.", leading zeros,
// "1e2" and "+2" all read.
TEST_F(LoadTest, DatesAndDecimalsReadAsTheRegionalSettingsSay)
{
    struct Case {
        const char *date, *amount;
        QDate expectDate;
        const char* expectAmount;
    };
    const Case cases[] = {
        {"01/02/2024", "12.345", QDate(2024, 2, 1), "12.35"},
        {"1/2/2024", "-.5", QDate(2024, 2, 1), "-0.50"},
        {"45292", "5.", QDate(2024, 1, 1), "5.00"},
        {"29/02/2024", "0000000000000000000007.5", QDate(2024, 2, 29), "7.50"},
        {"01/03/2024", "1.23456789012345678901", QDate(2024, 3, 1), "1.23"},
        {"01/03/2024", "1e2", QDate(2024, 3, 1), "100.00"},
        {"01/03/2024", "+2", QDate(2024, 3, 1), "2.00"},
    };
    QStringList header{QStringLiteral("title")};
    for (const Case& c : cases)
        header << barLine(13, {{0, QString::fromLatin1(c.date)}, {1, QStringLiteral("D1")}, {4, QString::fromLatin1(c.amount)}});
    TfmSLIV* w = open(true);
    // A detail file with only its title line loads no lines and shows no message.
    load(w, QStringLiteral("h.csv"), crlf(header), QStringLiteral("d.csv"), crlf({QStringLiteral("t")}));
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    ASSERT_EQ(w->cdsMain->recordCount(), int(std::size(cases)));
    const int date = w->cdsMain->fieldByName(QStringLiteral("DOCDATE"))->index();
    const int amount = w->cdsMain->fieldByName(QStringLiteral("DOCAMT"))->index();
    for (int row = 0; row < int(std::size(cases)); ++row) {
        // valueAt reads by row index, so the current record never moves during the loop.
        EXPECT_EQ(w->cdsMain->valueAt(row, date).toDate(), cases[row].expectDate) << cases[row].date;
        EXPECT_EQ(w->cdsMain->valueAt(row, amount).toDecimal().toPlainString(), QString::fromLatin1(cases[row].expectAmount))
            << cases[row].amount;
    }
}

// A bar-separated header that is empty, or holds only a UTF-8 byte-order mark, is expected to fail
// with this message and load nothing. An empty fixed-width file loads without a message, as the
// odd-files test shows.
TEST_F(LoadTest, BarSeparatedFilesWithoutAnyLine)
{
    TfmSLIV* w = open(true);
    for (const QByteArray& empty : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        dialogs->shown.clear();
        load(w, QStringLiteral("h.csv"), empty, QStringLiteral("d.csv"), crlf({QStringLiteral("t")}));
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("List index out of bounds (0)")});
        EXPECT_EQ(w->cdsMain->recordCount(), 0);
        EXPECT_FALSE(part<QPushButton>(w, "btnVerify")->isEnabled());
    }
}

// One document is loaded and then unchecked by hand, so a reload, which sets Checked back to "T",
// can be told apart from a kept batch.
TEST_F(LoadTest, CancelOrUnreadableFileKeepsThePreviousBatch)
{
    TfmSLIV* w = open(true);
    load(w, QStringLiteral("h.csv"), crlf({QStringLiteral("t"), QStringLiteral("01/01/2024|D1")}), QStringLiteral("d.csv"),
         crlf({QStringLiteral("t"), barLine(18, {{0, QStringLiteral("D1")}, {17, QStringLiteral("1")}})}));
    ASSERT_EQ(w->cdsMain->recordCount(), 1);
    w->cdsMain->edit();
    w->cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
    w->cdsMain->post();

    auto unchanged = [&](const char* what) {
        EXPECT_EQ(w->cdsMain->recordCount(), 1) << what;
        EXPECT_EQ(column(w->cdsMain, "Checked"), QStringList{QStringLiteral("F")}) << what;
        EXPECT_EQ(column(w->cdsDetail, "DOCNO"), QStringList{QStringLiteral("D1")}) << what;
        EXPECT_TRUE(part<QPushButton>(w, "btnVerify")->isEnabled()) << what;
        EXPECT_EQ(w->AFType, Layout::BarSeparated) << what;
    };
    // An empty answer stands for the header dialog being cancelled; no detail dialog follows.
    dialogs->files = {QString()};
    part<QPushButton>(w, "btnGetFile")->click();
    unchanged("header dialog cancelled");
    // The header is chosen but the detail dialog is cancelled. The ".lst" name would mean fixed
    // width, yet the layout stays bar-separated, so nothing changes until both files are chosen.
    dialogs->files = {tmp.path() + QStringLiteral("/h.lst"), QString()};
    part<QPushButton>(w, "btnGetFile")->click();
    unchanged("detail dialog cancelled");
    // The first two titles belong to the load at the start of the test and are skipped.
    EXPECT_EQ(dialogs->fileTitles.mid(2),
              (QStringList{QStringLiteral("Select the Header file..."), QStringLiteral("Select the Header file..."),
                           QStringLiteral("Select the Detail file...")}));

    // A header path that does not exist gives one message naming the file, and the batch stays as
    // it was.
    dialogs->files = {tmp.path() + QStringLiteral("/missing.csv"), tmp.path() + QStringLiteral("/d.csv")};
    part<QPushButton>(w, "btnGetFile")->click();
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts()[0].contains(QStringLiteral("missing.csv")));
    unchanged("header file missing");

    // A second load empties everything first, records changed by hand included.
    load(w, QStringLiteral("h2.csv"), crlf({QStringLiteral("t"), QStringLiteral("01/01/2024|D2")}), QStringLiteral("d2.csv"),
         crlf({QStringLiteral("t")}));
    EXPECT_EQ(column(w->cdsMain, "DOCNO"), QStringList{QStringLiteral("D2")});
    EXPECT_EQ(column(w->cdsMain, "Checked"), QStringList{QStringLiteral("T")});
    EXPECT_EQ(allLines(w, "DOCNO").size(), 0);
}

// Get File on what is no batch file: a folder, a pipe, a device, a file above the limit or the open
// company database (or its -wal), as header or as detail file. Each is refused with a message naming it, nothing waits, and the window keeps
// its previous batch as for a file that cannot be read. An empty file is a batch without documents.
TEST_F(LoadTest, OddBatchFilesAreRefusedAndKeepThePreviousBatch)
{
    TfmSLIV* w = open(true);
    const QString folder = tmp.path() + QStringLiteral("/folder.lst"), fifo = tmp.path() + QStringLiteral("/fifo.txt"),
                  large = tmp.path() + QStringLiteral("/large.lst"), empty = tmp.path() + QStringLiteral("/empty.lst");
    // Builds the folder, the pipe and the file above the size limit at the given paths; the test
    // stops if any of them cannot be made.
    ASSERT_TRUE(makeOddPaths(folder, fifo, large));
    writeFile(empty, QByteArray());
    const QString header = tmp.path() + QStringLiteral("/DV.lst"), detail = tmp.path() + QStringLiteral("/DVD.txt");
    writeFile(header, crlf({fixedLine({{1, QStringLiteral("02/01/2024")}, {11, QStringLiteral("DVI-1")},
                                       {71, QStringLiteral("DV10003")}})}));
    writeFile(detail, crlf({invoiceDetail(QStringLiteral("DVI-1"), QStringLiteral("DK10002"), QStringLiteral("5"),
                                          QString(), QStringLiteral("24"), QStringLiteral("SR"), QString(),
                                          QStringLiteral("120"))}));
    // Both messages quote the path exactly as chosen in the dialog.
    auto notRegular = [](const QString& p) { return QStringLiteral("Cannot open file \"%1\". It is not a regular file").arg(p); };
    auto heldAsDatabase = [](const QString& p) {
        return QStringLiteral("Cannot open file \"%1\". The program has it open as a database").arg(p);
    };
    const struct {
        QString header, detail, message;
    } cases[] = {
        {folder, detail, notRegular(folder)},
        {fifo, detail, notRegular(fifo)},
        {header, fifo, notRegular(fifo)},
        {QStringLiteral("/dev/zero"), detail, notRegular(QStringLiteral("/dev/zero"))},
        {header, QStringLiteral("/dev/zero"), notRegular(QStringLiteral("/dev/zero"))},
        {large, detail, QStringLiteral("Cannot read file \"%1\". It is larger than the limit of 64 MB").arg(large)},
        {header, large, QStringLiteral("Cannot read file \"%1\". It is larger than the limit of 64 MB").arg(large)},
        {company, detail, heldAsDatabase(company)},
        {header, company + QStringLiteral("-wal"), heldAsDatabase(company + QStringLiteral("-wal"))},
    };
    for (const auto& c : cases) {
        dialogs->files = {header, detail};
        part<QPushButton>(w, "btnGetFile")->click();
        // Each case first reloads the good batch and unchecks it, so a refused load can be seen to
        // leave the hand-made change in place.
        ASSERT_EQ(column(w->cdsMain, "DOCNO"), QStringList{QStringLiteral("DVI-1")});
        w->cdsMain->edit();
        w->cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
        w->cdsMain->post();
        dialogs->shown.clear();

        dialogs->files = {c.header, c.detail};
        part<QPushButton>(w, "btnGetFile")->click();
        EXPECT_EQ(shownTexts(), QStringList{c.message}) << c.header.toStdString() << " " << c.detail.toStdString();
        EXPECT_EQ(column(w->cdsMain, "Checked"), QStringList{QStringLiteral("F")}) << c.message.toStdString();
        EXPECT_EQ(allLines(w, "REMARK1"), QStringList{QStringLiteral("DK10002")}) << c.message.toStdString();
        EXPECT_TRUE(part<QPushButton>(w, "btnVerify")->isEnabled());
        dialogs->shown.clear();
    }

    // Two empty fixed-width files are accepted: no message, the previous batch is replaced by one
    // with no documents, and Verify turns off.
    dialogs->files = {empty, empty};
    part<QPushButton>(w, "btnGetFile")->click();
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    EXPECT_EQ(w->cdsMain->recordCount(), 0);
    EXPECT_FALSE(part<QPushButton>(w, "btnVerify")->isEnabled());
}

// A header or detail file that grows or is replaced while Get File reads it: the message names it,
// and the window keeps its previous batch.
TEST_F(LoadTest, AFileThatChangesWhileGetFileReadsItKeepsThePreviousBatch)
{
    TfmSLIV* w = open(true);
    const QString header = tmp.path() + QStringLiteral("/DV.lst"), detail = tmp.path() + QStringLiteral("/DVD.txt");
    const QByteArray headerBytes = crlf({fixedLine({{1, QStringLiteral("02/01/2024")}, {11, QStringLiteral("DVI-1")},
                                                    {71, QStringLiteral("DV10003")}})});
    const QByteArray detailBytes = crlf({invoiceDetail(QStringLiteral("DVI-1"), QStringLiteral("DK10002"), QStringLiteral("5"),
                                                       QString(), QStringLiteral("24"), QStringLiteral("SR"), QString(),
                                                       QStringLiteral("120"))});
    const struct {
        const char* what;
        QString file;
        // std::function lets the two different lambdas share one array element type.
        std::function<void(const QString&)> change;
    } cases[] = {
        {"detail grows", detail,
         [&](const QString& p) {
             // Appending makes the detail file grow during the read.
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write(detailBytes);
         }},
        {"header replaced", header,
         [&](const QString& p) {
             // A new file with twice the content is moved over the header path, so the name now
             // points at a different file.
             writeFile(p + QStringLiteral(".new"), headerBytes + headerBytes);
             ASSERT_EQ(::rename(QFile::encodeName(p + QStringLiteral(".new")).constData(), QFile::encodeName(p).constData()), 0);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from a freshly loaded batch, then unchecks it as the baseline to keep.
        load(w, QStringLiteral("DV.lst"), headerBytes, QStringLiteral("DVD.txt"), detailBytes);
        ASSERT_EQ(column(w->cdsMain, "DOCNO"), QStringList{QStringLiteral("DVI-1")});
        w->cdsMain->edit();
        w->cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
        w->cdsMain->post();
        dialogs->shown.clear();

        // The hook is called with the name of each file being read; only the case's own file is
        // changed, and the other one is read as written.
        setFileReadHook([&](const QString& name) {
            if (name == c.file)
                c.change(name);
        });
        dialogs->files = {header, detail};
        part<QPushButton>(w, "btnGetFile")->click();
        // Cleared right after the click, so the next baseline load reads normally.
        setFileReadHook({});
        EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("The file \"%1\" changed while it was read").arg(c.file)}) << c.what;
        EXPECT_EQ(column(w->cdsMain, "Checked"), QStringList{QStringLiteral("F")}) << c.what;
        EXPECT_EQ(allLines(w, "REMARK1"), QStringList{QStringLiteral("DK10002")}) << c.what;
        dialogs->shown.clear();
    }
}

// A dated header line with blank number columns gives a document without a number (null, not an
// empty text): verification finds no existing document for it, even beside a ledger row with an
// empty DocNoEx, and sends no query for it.
TEST_F(LoadTest, BlankDocumentNumberIsNullAndNeverFoundAsExisting)
{
    // A ledger document whose DocNoEx is the empty string, for a blank-numbered document to be
    // wrongly matched against if null were treated as empty.
    exec(QStringLiteral("INSERT INTO AR_IV (DocKey, DocNo, DocNoEx, DocDate, Code, DocAmt) VALUES"
                        " (1, 'IV-BLANK', '', '2024-01-01', '300-A001', 0)"));
    TfmSLIV* w = open(true);
    // Ten spaces in the number columns.
    const QByteArray header = crlf({fixedLine({{1, QStringLiteral("02/01/2024")}, {11, QStringLiteral("          ")},
                                               {41, QStringLiteral("6.19")}, {71, QStringLiteral("300-A001")}})});
    // An empty detail file is allowed; the batch gets one document and no lines.
    load(w, QStringLiteral("DV.lst"), header, QStringLiteral("DVD.lst"), QByteArray());
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    ASSERT_EQ(w->cdsMain->recordCount(), 1);
    EXPECT_TRUE(w->cdsMain->fieldByName(QStringLiteral("DOCNO"))->isNull());

    // Written after the load and before Verify; the expected statement below is what these two
    // settings lead to.
    writeOptions(fmMain->sOptionPath, {{QStringLiteral("DocNoAsDocNo"), QStringLiteral("0")},
                                       {QStringLiteral("OutletIDAsCompCode"), QStringLiteral("1")}});
    // Collects every statement sent through BizApp from here on.
    auto sql = recordSql(fmMain->BizApp);
    part<QPushButton>(w, "btnVerify")->click();
    ASSERT_TRUE(shownTexts().isEmpty()) << shownTexts().join(u'|').toStdString();
    // The status text ends in CR LF.
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("Status"))->asString(), QStringLiteral("Ok\r\n"));
    EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("Checked"))->asString(), QStringLiteral("T"));
    // Only the customer check went to the database.
    EXPECT_EQ(*sql, QStringList{"SELECT Code FROM AR_Customer WHERE Code='300-A001'"});
}

TEST_F(LoadTest, AGetFileDuringARunOfTheWindowDoesNothing)
{
    TfmSLIV* w = open(true);
    {
        // While this lock is held the window counts as running, and a second lock on the same
        // window is not taken.
        TfmSLIV::RunLock run(*w);
        ASSERT_TRUE(run.taken());
        // The temporary lock fails and goes away at once without releasing the held one.
        EXPECT_FALSE(TfmSLIV::RunLock(*w).taken());
        dialogs->files = {QStringLiteral("x.csv")};
        part<QPushButton>(w, "btnGetFile")->click();
        // Get File returns before asking for any file.
        EXPECT_TRUE(dialogs->fileTitles.isEmpty());
    }
    // Leaving the scope releases the lock.
    EXPECT_FALSE(w->isRunning());
}

TEST(LoadFiles, LayoutComesFromTheHeaderFileExtension)
{
    const Layout bar = Layout::BarSeparated, fixed = Layout::FixedWidth;
    // Only a last suffix of ".csv", in any case, means bar-separated; ".csv.bak", a folder named
    // a.csv, no extension and ".lst" all mean fixed width.
    const std::pair<const char*, Layout> cases[] = {
        {"/a/b/DV.CSV", bar}, {"DV.Csv", bar}, {"dv.csv", bar}, {"DV.csv.bak", fixed}, {"/a.csv/DV", fixed}, {"DV", fixed},
        {"DV.lst", fixed},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(TfmSLIV::LayoutOfFileName(QString::fromLatin1(name)), type) << name;
}

TEST(LoadFiles, ReadingTextFiles)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/f.txt");
    // Each call rewrites the same file from scratch, then reads it back.
    auto linesOf = [&](const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return TfmSLIV::ReadTextLines(path);
    };
    // CR LF, LF and a lone CR each end a line.
    EXPECT_EQ(linesOf("a\r\nb\nc\rd"), (QStringList{"a", "b", "c", "d"}));
    // A final line end adds no empty line, but the empty line before it stays.
    EXPECT_EQ(linesOf("a\r\n\r\n"), (QStringList{"a", ""}));
    EXPECT_EQ(linesOf(""), QStringList());
    // A UTF-8 byte-order mark alone gives no lines; followed by text, it marks the text as UTF-8.
    EXPECT_EQ(linesOf("\xEF\xBB\xBF"), QStringList());
    EXPECT_EQ(linesOf("\xEF\xBB\xBF\xC3\xA9\r\n"), QStringList{QString::fromUtf8("\xC3\xA9")});
    // The length is given because the UTF-16 bytes contain NULs, which would end a plain C string;
    // FF FE marks little-endian UTF-16 and FE FF big-endian.
    EXPECT_EQ(linesOf(QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10)), (QStringList{"a", "b"}));
    EXPECT_EQ(linesOf(QByteArray("\xFE\xFF\0a", 4)), QStringList{"a"});
    EXPECT_EQ(linesOf("caf\xE9"), QStringList{QString::fromUtf8("caf\xC3\xA9")});   // Windows-1252
    // A folder throws Error instead of giving an empty list.
    EXPECT_THROW(TfmSLIV::ReadTextLines(dir.path()), Error);
}

// Every sample batch is expected to load without a message, in the layout its header name selects,
// with its documented counts of documents and lines.
TEST_F(LoadTest, TheSampleBatchesLoad)
{
    // The sample batches where they stand in the source tree (__FILE__ may be relative to the build).
    const QString examples = QStringLiteral(KD_EXAMPLES_DIR "/");
    struct Case {
        bool invoice;
        const char *header, *detail;
        int documents, lines;
        Layout type;
    };
    const Case cases[] = {
        {true, "invoice-fixed/DVI0101.lst", "invoice-fixed/DVI0101D.txt", 3, 5, Layout::FixedWidth},
        {true, "invoice-online/DVI0102.csv", "invoice-online/DVI0102D.csv", 3, 5, Layout::BarSeparated},
        {false, "credit-note-fixed/DVC0101.lst", "credit-note-fixed/DVC0101D.txt", 2, 2, Layout::FixedWidth},
        {false, "credit-note-online/DVC0102.csv", "credit-note-online/DVC0102D.csv", 2, 2, Layout::BarSeparated},
    };
    for (const Case& c : cases) {
        // Each case opens a window of its own, so no batch is loaded over another.
        TfmSLIV* w = open(c.invoice);
        dialogs->files = {examples + QString::fromLatin1(c.header), examples + QString::fromLatin1(c.detail)};
        part<QPushButton>(w, "btnGetFile")->click();
        EXPECT_TRUE(shownTexts().isEmpty()) << c.header << ": " << shownTexts().join(u'|').toStdString();
        EXPECT_EQ(w->AFType, c.type) << c.header;
        EXPECT_EQ(w->cdsMain->recordCount(), c.documents) << c.header;
        EXPECT_EQ(allLines(w, "DOCNO").size(), c.lines) << c.header;
        // The samples carry amounts that agree with quantity times price.
        EXPECT_EQ(allLines(w, "DISC"), QStringList(c.lines, QString())) << c.header;
    }
}
