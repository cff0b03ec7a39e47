/*
 * Tests the core value types and file routines: Variant conversions and their error texts, exact
 * Decimal and Currency arithmetic, regional number, date and elapsed-time formatting, the
 * Windows-1252 code page, whole-file writes and reads under failure, odd paths, files that change
 * mid-read, line and text rules, and document kinds. Formatting depends on the process-wide
 * current Regional, which CoreTest resets to English around every test so that a test switching to
 * German cannot leak its separators into the next. Failures are checked by their exact message
 * texts, caught through errorOf or directly.
 */
#include "core/CodePage.h"
#include "core/Decimal.h"
#include "core/DocumentKind.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Regional.h"
#include "core/Text.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace kd;

namespace {

// Separators '.' and ',' with day-first dates, so 7 March 2024 shows as 07/03/2024.
Regional english()
{
    Regional r;
    r.decimalSeparator = u'.';
    r.thousandSeparator = u',';
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    r.timeSeparator = u':';
    return r;
}

// Swapped separators and '.' between time parts, so 2.5 shows as "2,5" and 1250 ms as
// 00.00.01.250.
Regional german()
{
    Regional r;
    r.decimalSeparator = u',';
    r.thousandSeparator = u'.';
    r.shortDateFormat = QStringLiteral("dd.MM.yyyy");
    r.timeSeparator = u'.';
    return r;
}

class CoreTest : public ::testing::Test {
protected:
    // Set both before and after each test because VariantConversionsBetweenTypes switches the
    // current settings to German partway through.
    void SetUp() override { Regional::setCurrent(english()); }
    void TearDown() override { Regional::setCurrent(english()); }
};

// Runs f and returns the text of an E it throws, or "<no error>" when it returns normally;
// exceptions of other types pass through to the test.
template <class E>
QString errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// ---- Variant

TEST_F(CoreTest, VariantConversionFailuresNameBothTypes)
{
    struct Case {
        Variant v;
        std::function<void(const Variant&)> convert;
        QString message;
    };
    // Null refuses every conversion, while a too-large Int64 such as 5,000,000,000 fails only when
    // narrowed to a 32-bit Integer.
    const std::vector<Case> cases = {
        {Variant::null(), [](const Variant& v) { v.toString(); }, "Could not convert variant of type (Null) into type (UnicodeString)"},
        {Variant::null(), [](const Variant& v) { v.toInt(); }, "Could not convert variant of type (Null) into type (Integer)"},
        {Variant::null(), [](const Variant& v) { v.toDouble(); }, "Could not convert variant of type (Null) into type (Double)"},
        {Variant::null(), [](const Variant& v) { v.toDecimal(); }, "Could not convert variant of type (Null) into type (FMTBcd)"},
        {Variant::null(), [](const Variant& v) { v.toCurrency(); }, "Could not convert variant of type (Null) into type (Currency)"},
        {Variant::null(), [](const Variant& v) { v.toDateTime(); }, "Could not convert variant of type (Null) into type (Date)"},
        {Variant::null(), [](const Variant& v) { v.toBool(); }, "Could not convert variant of type (Null) into type (Boolean)"},
        {Variant("abc"), [](const Variant& v) { v.toInt(); }, "Could not convert variant of type (UnicodeString) into type (Integer)"},
        {Variant("abc"), [](const Variant& v) { v.toInt64(); }, "Could not convert variant of type (UnicodeString) into type (Int64)"},
        {Variant(std::int64_t(5'000'000'000LL)), [](const Variant& v) { v.toInt(); }, "Could not convert variant of type (Int64) into type (Integer)"},
        {Variant(QByteArray("x")), [](const Variant& v) { v.toDouble(); }, "Could not convert variant of type (Array of Byte) into type (Double)"},
        {Variant(1), [](const Variant& v) { v.toObject(); }, "Could not convert variant of type (Integer) into type (Dispatch)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf<ConvertError>([&] { c.convert(c.v); }), c.message);
}

TEST_F(CoreTest, BadNumberTextFailsWithFormatError)
{
    EXPECT_EQ(errorOf<FormatError>([] { Variant("1.2.3").toDouble(); }), "'1.2.3' is not a valid floating point value");
    EXPECT_EQ(errorOf<FormatError>([] { Variant("").toDouble(); }), "'' is not a valid floating point value");
    // Currency text fails with the floating point wording rather than one of its own, and the BCD
    // message below names the text without quotes.
    EXPECT_EQ(errorOf<FormatError>([] { Variant("12x").toCurrency(); }), "'12x' is not a valid floating point value");
    EXPECT_EQ(errorOf<FormatError>([] { Variant("abc").toDecimal(); }), "abc is not a valid BCD value");
}

TEST_F(CoreTest, EmptyConvertsToZeroAndEmptyText)
{
    // A default Variant is Empty, which, unlike Null, converts to zero, empty text and false;
    // toStringOrEmpty makes even Null give empty text.
    const Variant e;
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.toString(), "");
    EXPECT_EQ(e.toInt(), 0);
    EXPECT_EQ(e.toDouble(), 0.0);
    EXPECT_FALSE(e.toBool());
    EXPECT_TRUE(e.toDecimal().isZero());
    EXPECT_EQ(Variant::null().toStringOrEmpty(), "");
}

TEST_F(CoreTest, VariantConversionsBetweenTypes)
{
    EXPECT_EQ(Variant(42).toString(), "42");
    EXPECT_EQ(Variant(true).toString(), "True");
    EXPECT_EQ(Variant(1.5).toString(), "1.5");
    // Currency counts ten-thousandths, so raw 12345 is 1.2345; Decimal drops trailing zeros, so
    // 12.50 shows as 12.5.
    EXPECT_EQ(Variant(Currency::fromRaw(12345)).toString(), "1.2345");
    EXPECT_EQ(Variant(Decimal(1250, 2)).toString(), "12.5");
    // Dates follow the current short date format, here dd/MM/yyyy.
    EXPECT_EQ(Variant(QDate(2024, 3, 7)).toString(), "07/03/2024");
    EXPECT_EQ(Variant(" 17 ").toInt(), 17);
    EXPECT_EQ(Variant("2.5").toDouble(), 2.5);
    EXPECT_EQ(Variant("1,234.5").toDecimal(), Decimal(12345, 1));
    EXPECT_EQ(Variant("true").toBool(), true);
    EXPECT_EQ(Variant("07/03/2024").toDate(), QDate(2024, 3, 7));
    // Text and bytes convert through the Windows-1252 code page, where the euro sign is byte 0x80.
    EXPECT_EQ(Variant(QStringLiteral("€")).toBytes(), QByteArray("\x80"));
    EXPECT_EQ(Variant(QByteArray("\x80")).toString(), QStringLiteral("€"));

    Regional::setCurrent(german());
    EXPECT_EQ(Variant("2,5").toDouble(), 2.5);
    EXPECT_EQ(Variant(2.5).toString(), "2,5");
    // German reads '.' as the thousands separator: 1.234,56 is 1234.56, raw 12345600.
    EXPECT_EQ(Variant("1.234,56").toCurrency(), Currency::fromRaw(12345600));
    EXPECT_EQ(Variant(QDate(2024, 3, 7)).toString(), "07.03.2024");
}

TEST_F(CoreTest, VariantEquality)
{
    // Numbers compare by value across types, so Currency raw 10000 is 1 and equals Int64 1. Empty,
    // Null and empty text are all different from each other.
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(Decimal(150, 2)), Variant(1.5));
    EXPECT_EQ(Variant(Currency::fromRaw(10000)), Variant(std::int64_t(1)));
    EXPECT_EQ(Variant("a"), Variant(QStringLiteral("a")));
    EXPECT_NE(Variant("a"), Variant("A"));
    EXPECT_NE(Variant::null(), Variant(0));
    EXPECT_NE(Variant(), Variant(""));
    EXPECT_NE(Variant::null(), Variant());
    EXPECT_EQ(Variant::null(), Variant::null());
}

TEST_F(CoreTest, TypeNames)
{
    using T = Variant::Type;
    const std::vector<std::pair<T, QString>> names = {
        {T::Empty, "Empty"}, {T::Null, "Null"}, {T::Boolean, "Boolean"}, {T::Int8, "ShortInt"},
        {T::Int16, "SmallInt"}, {T::Int32, "Integer"}, {T::Int64, "Int64"}, {T::Double, "Double"},
        {T::Currency, "Currency"}, {T::Decimal, "FMTBcd"}, {T::Date, "Date"}, {T::String, "UnicodeString"},
        {T::Bytes, "Array of Byte"}, {T::Object, "Dispatch"}};
    for (const auto& [t, name] : names)
        EXPECT_EQ(Variant::typeName(t), name);
    EXPECT_EQ(Variant(std::int16_t(1)).type(), T::Int16);
    EXPECT_EQ(Variant(QDate(2020, 1, 1)).type(), T::Date);
}

// ---- Decimal and Currency

TEST_F(CoreTest, DecimalParseAndFormat)
{
    struct Case {
        const char* text;
        std::int64_t units;
        int scale;
        const char* shown;
    };
    // Scale is the number of digits written after the separator, so "12.50" keeps scale 2 while
    // showing as 12.5; thousands separators, surrounding spaces, a leading plus and a bare leading
    // point are accepted.
    const Case cases[] = {
        {"0", 0, 0, "0"},        {"12.50", 1250, 2, "12.5"},     {"-0.05", -5, 2, "-0.05"},
        {"1,234,567.891", 1234567891, 3, "1234567.891"},      {" +7 ", 7, 0, "7"},
        {"999999999999999999", 999999999999999999LL, 0, "999999999999999999"},
        {".5", 5, 1, "0.5"},
    };
    const Regional r = english();
    for (const Case& c : cases) {
        const Decimal d = Decimal::parse(QString::fromLatin1(c.text), r);
        EXPECT_EQ(d.units(), c.units) << c.text;
        EXPECT_EQ(d.scale(), c.scale) << c.text;
        EXPECT_EQ(d.toString(r), QString::fromLatin1(c.shown)) << c.text;
    }
    // Nineteen nines are one digit over the 18-digit limit and are refused like malformed text.
    for (const char* bad : {"", "-", "1.2.3", "12a", "1 2", "9999999999999999999"})
        EXPECT_THROW(Decimal::parse(QString::fromLatin1(bad), r), FormatError) << bad;
    EXPECT_EQ(Decimal::parse(QStringLiteral("1.234,5"), german()), Decimal(12345, 1));
}

TEST_F(CoreTest, DecimalArithmeticIsExact)
{
    // Ten additions of 0.1 give exactly 1, which binary doubles would not.
    Decimal sum;
    for (int i = 0; i < 10; ++i)
        sum = sum + Decimal(1, 1);   // 0.1 ten times
    EXPECT_EQ(sum, Decimal::fromInt(1));
    EXPECT_EQ(Decimal(1250, 2).toPlainString(), "12.50");
    EXPECT_EQ(Decimal(-5, 3).toPlainString(), "-0.005");
    EXPECT_EQ(Decimal::parsePlain("12.50"), Decimal(125, 1));
    // 12.345 to two places rounds half away from zero to 12.35, and -12.345 to -12.35.
    EXPECT_EQ(Decimal(12345, 3).rescaled(2), Decimal(1235, 2));     // half away from zero
    EXPECT_EQ(Decimal(-12345, 3).rescaled(2), Decimal(-1235, 2));
    EXPECT_EQ(Decimal(12344, 3).rescaled(2), Decimal(1234, 2));
    // 1.005 to two places gives 1.01 even though the double nearest 1.005 lies just below it.
    EXPECT_EQ(Decimal::fromDouble(1.005, 2), Decimal(101, 2));
    EXPECT_EQ(Decimal::fromDouble(-2.5, 0), Decimal(-3, 0));
    // fits(digits, scale): 1234.56 needs six digits and so fails at five, and 1.234 has more
    // places than a scale of 2 holds.
    EXPECT_TRUE(Decimal(123456, 2).fits(16, 2));
    EXPECT_FALSE(Decimal(123456, 2).fits(5, 2));
    EXPECT_FALSE(Decimal(1234, 3).fits(16, 2));
    EXPECT_LT(Decimal(-1, 0), Decimal(1, 3));
    // toInt64 truncates toward zero: 1.99 gives 1 and -1.99 gives -1.
    EXPECT_EQ(Decimal(199, 2).toInt64(), 1);
    EXPECT_EQ(Decimal(-199, 2).toInt64(), -1);
    // Precision is at least the scale: 0.05 gives 2, and 123.45 gives its five digits.
    EXPECT_EQ(Decimal(5, 2).precision(), 2);
    EXPECT_EQ(Decimal(12345, 2).precision(), 5);
}

// Scales far apart and counts at the 18-digit limit: compared, rescaled and added without leaving
// 128 bits, and refused when the result cannot be held.
TEST_F(CoreTest, DecimalExtremesStayExact)
{
    // The largest count that 18 digits can hold, used at scales from 0 to 36.
    const std::int64_t most = 999999999999999999LL;
    EXPECT_LT(Decimal(1, 36), Decimal(most, 0));
    EXPECT_GT(Decimal(1, 0), Decimal(most, 36));
    EXPECT_LT(Decimal(-most, 0), Decimal(-1, 30));
    EXPECT_GT(Decimal(-1, 30), Decimal(-1, 0));
    EXPECT_EQ(Decimal(0, 0), Decimal(0, 36));
    EXPECT_LT(Decimal(most, 18), Decimal(1, 0));
    EXPECT_EQ(Decimal(most, 0).rescaled(0), Decimal(most, 0));
    // Rescaling 5 to 30 places would need 5 followed by 30 zeros, more than 18 digits, so the
    // value comes back at its old scale.
    EXPECT_EQ(Decimal(5, 0).rescaled(30).scale(), 0);   // cannot hold the digits: unchanged
    EXPECT_FALSE(Decimal(5, 0).fits(18, 30));
    EXPECT_FALSE(Decimal(5, 0).fits(60, 40));
    EXPECT_TRUE(Decimal(most, 0).fits(60, 0));
    EXPECT_FALSE(Decimal(most, 0).fits(17, 0));
    EXPECT_TRUE(Decimal(most, 0).fits(18, 0));
    EXPECT_EQ(Decimal(0, 0).rescaled(30), Decimal(0, 30));
    // Rescaling down rounds: most at scale 36 is below 10^-18 and rounds to 0, while at scale 18
    // it is 0.999… and rounds up to 1.
    EXPECT_EQ(Decimal(most, 36).rescaled(0), Decimal(0, 0));
    EXPECT_EQ(Decimal(most, 18).rescaled(0), Decimal(1, 0));
    EXPECT_EQ(Decimal(most, 30).toInt64(), 0);
    EXPECT_EQ(Decimal(most, 2).toInt64(), 9999999999999999LL);
    EXPECT_EQ(Decimal(most, 18) + Decimal(1, 18), Decimal(1, 0));
    // Adding across scales aligns to the finer one, so 1 at scale 30, or even 19, would need more
    // than 18 digits and raises ConvertError.
    EXPECT_THROW(Decimal(1, 0) + Decimal(1, 30), ConvertError);
    EXPECT_THROW(Decimal(1, 0) + Decimal(1, 19), ConvertError);
    // The running sum of nines passes 18 digits and must raise rather than wrap.
    EXPECT_THROW(Decimal(most, 0) + Decimal(most, 0) + Decimal(most, 0) + Decimal(most, 0) + Decimal(most, 0)
                     + Decimal(most, 0) + Decimal(most, 0) + Decimal(most, 0) + Decimal(most, 0) + Decimal(most, 0),
                 ConvertError);
    // Parsing accepts 36 places when the count itself is small.
    EXPECT_EQ(Decimal::parsePlain("0.000000000000000000000000000000000001"), Decimal(1, 36));
}

TEST_F(CoreTest, CurrencyIsExact)
{
    const Regional r = english();
    // Currency::parse stores ten-thousandths: 1,234.56 becomes 12345600 and -0.5 becomes -5000.
    EXPECT_EQ(Currency::parse(QStringLiteral("1,234.56"), r).raw(), 12345600);
    EXPECT_EQ(Currency::parse(QStringLiteral("-0.5"), r).raw(), -5000);
    // Half a ten-thousandth rounds away from zero on both sides, to 1 and -1.
    EXPECT_EQ(Currency::fromDouble(0.00005).raw(), 1);
    EXPECT_EQ(Currency::fromDouble(-0.00005).raw(), -1);
    EXPECT_EQ(Currency::fromRaw(12345000).toString(r), "1234.5");
    EXPECT_EQ(Currency::fromRaw(-30000).toString(r), "-3");
    EXPECT_EQ(Currency::fromRaw(5).toString(german()), "0,0005");
    EXPECT_EQ(errorOf<FormatError>([&] { Currency::parse(QStringLiteral("1..2"), r); }),
              "'1..2' is not a valid floating point value");
}

// ---- Regional

TEST_F(CoreTest, NumberPatterns)
{
    struct Case {
        const char* pattern;
        const char* value;
        const char* shown;
    };
    // A pattern has sections for positive, negative and optionally zero values, split by ';'.
    // -0.001 rounds to 0.00 and shows no sign; '#' prints nothing for zero, so "# doc(s)" gives "
    // doc(s)" and "#,###" gives empty text; 999.5 rounds up to 1,000; a pattern without digit
    // places prints as written.
    const Case cases[] = {
        {"#,0.00;-#,0.00", "1234.5", "1,234.50"},
        {"#,0.00;-#,0.00", "-1234.5", "-1,234.50"},
        {"#,0.00;-#,0.00", "0", "0.00"},
        {"#,0.00;-#,0.00", "-0.001", "0.00"},
        {"#,0.00;-#,0.00", "1234567.005", "1,234,567.01"},
        {"#,0.00;-#,0.00", "-0.005", "-0.01"},
        {"# doc(s)", "3", "3 doc(s)"},
        {"# doc(s)", "0", " doc(s)"},
        {"# records", "1500", "1500 records"},
        {"#,###", "1234", "1,234"},
        {"#,###", "0", ""},
        {"#,###", "999.5", "1,000"},
        {"Total:", "12", "Total:"},
        {"0.##", "2.5", "2.5"},
        {"0.##", "2", "2"},
        {"0.0#", "2", "2.0"},
        {"0000", "12", "0012"},
        {"#,0.00", "-3", "-3.00"},
        {"#;(#);zero", "0", "zero"},
        {"#;(#);zero", "-4", "(4)"},
    };
    const Regional r = english();
    for (const Case& c : cases) {
        EXPECT_EQ(r.formatNumber(QString::fromLatin1(c.pattern), Decimal::parsePlain(QString::fromLatin1(c.value))),
                  QString::fromLatin1(c.shown))
            << c.pattern << " " << c.value;
    }
    EXPECT_EQ(r.formatNumber(QStringLiteral("#,0.00;-#,0.00"), 1234.5), "1,234.50");
    // 1.005 given as a double still rounds up to 1.01.
    EXPECT_EQ(r.formatNumber(QStringLiteral("#,0.00;-#,0.00"), 1.005), "1.01");
    EXPECT_EQ(german().formatNumber(QStringLiteral("#,0.00;-#,0.00"), Decimal(-123456789, 2)), "-1.234.567,89");
}

TEST_F(CoreTest, ElapsedTime)
{
    const Regional r = english();
    EXPECT_EQ(r.formatElapsed(1250), "00:00:01:250");
    EXPECT_EQ(r.formatElapsed(0), "00:00:00:000");
    // 3723004 ms is 1 h, 2 min, 3 s and 4 ms; hours are not wrapped at 24, so 100 hours show as
    // 100.
    EXPECT_EQ(r.formatElapsed(3723004), "01:02:03:004");
    EXPECT_EQ(r.formatElapsed(100LL * 3600000), "100:00:00:000");
    EXPECT_EQ(german().formatElapsed(1250), "00.00.01.250");
}

TEST_F(CoreTest, FloatsAndDates)
{
    const Regional r = english();
    EXPECT_EQ(r.formatFloat(1.5), "1.5");
    EXPECT_EQ(r.formatFloat(-2), "-2");
    // Small values use exponent notation with a capital E.
    EXPECT_EQ(r.formatFloat(1e-5), "1E-5");
    EXPECT_EQ(r.formatFloat(0.1), "0.1");
    EXPECT_EQ(german().formatFloat(1.5), "1,5");
    EXPECT_EQ(r.parseFloat(QStringLiteral(" 1.25 ")), 1.25);
    EXPECT_EQ(r.parseFloat(QStringLiteral("1E-5")), 1e-5);
    // Each setting reads only its own decimal separator, so English refuses "1,5" and German
    // refuses "1.5".
    EXPECT_THROW(r.parseFloat(QStringLiteral("1,5")), FormatError);
    EXPECT_EQ(german().parseFloat(QStringLiteral("1,5")), 1.5);
    EXPECT_THROW(german().parseFloat(QStringLiteral("1.5")), FormatError);

    EXPECT_EQ(r.formatDate(QDate(2024, 12, 31)), "31/12/2024");
    EXPECT_EQ(r.parseDate(QStringLiteral("31/12/2024")), QDate(2024, 12, 31));
    // Day and month may have one digit; an impossible date such as 31 February, or words, give an
    // invalid QDate rather than an error.
    EXPECT_EQ(r.parseDate(QStringLiteral("1/2/2024")), QDate(2024, 2, 1));
    EXPECT_FALSE(r.parseDate(QStringLiteral("31/02/2024")).isValid());
    EXPECT_FALSE(r.parseDate(QStringLiteral("tomorrow")).isValid());
}

TEST_F(CoreTest, SystemSettingsAreUsable)
{
    // Only properties any system locale must have are checked, since the machine's settings are
    // unknown: the day 6 appears in a formatted date and the time separator is not a letter or
    // digit.
    const Regional s = Regional::fromSystem();
    EXPECT_FALSE(s.decimalSeparator.isNull());
    EXPECT_NE(s.decimalSeparator, s.thousandSeparator);
    EXPECT_TRUE(QDate(2024, 5, 6).toString(s.shortDateFormat).contains(QStringLiteral("6")));
    EXPECT_FALSE(s.timeSeparator.isLetterOrNumber());
}

// ---- Code page

TEST_F(CoreTest, Windows1252BothWays)
{
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("€"), QByteArray("\x80")},
        {QStringLiteral("Ä ü ÿ"), QByteArray("\xC4 \xFC \xFF")},
        {QStringLiteral("‚ƒ„…†‡ˆ‰Š‹Œ"), QByteArray("\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C")},
        {QStringLiteral("plain\r\n\t"), QByteArray("plain\r\n\t")},
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(toAnsi(text), bytes);
        EXPECT_EQ(fromAnsi(bytes), text);
    }
    // Characters outside the code page become '?', one per character, so the surrogate pair of the
    // emoji gives a single '?'.
    EXPECT_EQ(toAnsi(QStringLiteral("a中b")), QByteArray("a?b"));
    EXPECT_EQ(toAnsi(QString::fromUcs4(U"x\U0001F600y")), QByteArray("x?y"));   // one '?' per character

    // All 256 byte values, including those the code page leaves unassigned, must survive fromAnsi
    // followed by toAnsi.
    QByteArray every;
    for (int b = 0; b < 256; ++b)
        every.append(char(b));
    EXPECT_EQ(toAnsi(fromAnsi(every)), every);
}

// ---- whole-file writes

namespace {

// Reads a file for comparison; an unreadable file gives empty bytes instead of failing.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs body under a file-size limit (which holds for root too); SIGXFSZ is ignored meanwhile so the
// write fails with an error instead of ending the process.
template <typename F>
void underSizeLimit(rlim_t bytes, F body)
{
    struct rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ would otherwise end the process at the first write past the limit.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = bytes;
    // Only the soft limit is lowered, so raising it back to the old value afterwards is allowed.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    body();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

} // namespace

// A write small enough to stay in the device's buffer fails only when the buffer is written out; it
// must still raise and leave the old file byte for byte, with no temporary file beside it. Larger
// writes fail at the write itself.
TEST(FileIO, FailedWriteLeavesOldFileWhole)
{
    // Against the 50-byte limit, 100 bytes fail only when flushed and 40000 bytes fail at the
    // write itself.
    for (const int size : {100, 40000}) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/options");
        const QByteArray before(10, 'o');
        writeFileWhole(path, before);
        ASSERT_EQ(fileBytes(path), before);

        QString text;
        underSizeLimit(50, [&] {
            try {
                writeFileWhole(path, QByteArray(size, 'n'));
            } catch (const FileError& e) {
                text = e.text();
            }
        });
        EXPECT_TRUE(text.contains(path)) << size << ": " << text.toStdString();
        EXPECT_EQ(fileBytes(path), before) << size;
        // Hidden files are listed too, so a leftover temporary file would show beside the target.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("options")}) << size;
    }
}

TEST(FileIO, ReadMissingFileNamesIt)
{
    try {
        readFileWhole(QStringLiteral("/nonexistent/kd-file"));
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("/nonexistent/kd-file"))) << e.text().toStdString();
    }
}

// The cause of a failed write is the system's: under a file-size limit, in a child process of its
// own (SIGXFSZ ignored there), both the buffered and the direct write name it.
TEST(FileIO, FailedWriteNamesTheSystemsReason)
{
    for (const int size : {100, 40000}) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/options");
        writeFileWhole(path, QByteArray(10, 'o'));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The limit is set in a child so the test process keeps its own; the child passes its
        // error text back through the pipe.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit{50, 50};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            QByteArray text = "<no error>";
            try {
                writeFileWhole(path, QByteArray(size, 'n'));
            } catch (const FileError& e) {
                text = e.text().toUtf8();
            }
            [[maybe_unused]] const ssize_t written = ::write(fds[1], text.constData(), size_t(text.size()));
            ::_exit(0);
        }
        ::close(fds[1]);
        QByteArray text;
        char buf[512];
        // Reads until end of file, which comes once the child exits, since the parent closed its
        // own write end first.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The reason is the system's text for the failure, here that the file is too large.
        EXPECT_EQ(QString::fromUtf8(text), QStringLiteral("Cannot write file \"%1\". File too large").arg(path)) << size;
        EXPECT_EQ(fileBytes(path), QByteArray(10, 'o')) << size;
    }
}

// ---- whole-file reads

namespace {

// Runs a read on a thread of its own and gives its error text, or "<read>: " and the bytes; a read
// that waits longer than a few seconds fails the test instead of hanging it (the thread is left).
QString readWithin(const std::function<QByteArray()>& read)
{
    // The task is held by a shared pointer so a detached thread still stuck in a read keeps it
    // alive after the test has moved on.
    auto task = std::make_shared<std::packaged_task<QString()>>([read] {
        try {
            return QStringLiteral("<read>: ") + QString::fromLatin1(read());
        } catch (const FileError& e) {
            return e.text();
        }
    });
    std::future<QString> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    // Five seconds covers any ordinary read; a read blocked on a pipe or running through an
    // endless device is reported as "<still waiting>".
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return QStringLiteral("<still waiting>");
    return result.get();
}

} // namespace

// Only a regular file is read; nothing waits on a pipe or reads a device without end, and a file
// above the limit is refused unread. A link reads as what it points to.
TEST(FileIO, OddPathsAreRefusedNamingThem)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    const QString fifoLink = dir.filePath(QStringLiteral("fifo-link"));
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString small = dir.filePath(QStringLiteral("small"));
    const QString large = dir.filePath(QStringLiteral("large"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    writeFileWhole(empty, QByteArray());
    writeFileWhole(small, "0123456789");
    {
        QFile f(large);   // sparse: over the limit without the bytes
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kReadSizeLimit + 1));
    }
    // A pipe with no writer would block an open for reading, and /dev/zero never ends, so both
    // must be refused by their type; the link to the pipe is judged by what it points to.
    auto notRegular = [](const QString& p) { return QStringLiteral("Cannot open file \"%1\". It is not a regular file").arg(p); };
    const struct {
        QString path;
        qint64 limit;
        QString expected;
    } cases[] = {
        {folder, kReadSizeLimit, notRegular(folder)},
        {fifo, kReadSizeLimit, notRegular(fifo)},
        {fifoLink, kReadSizeLimit, notRegular(fifoLink)},
        {QStringLiteral("/dev/zero"), kReadSizeLimit, notRegular(QStringLiteral("/dev/zero"))},
        {empty, kReadSizeLimit, QStringLiteral("<read>: ")},
        {small, 10, QStringLiteral("<read>: 0123456789")},
        {small, 9, QStringLiteral("Cannot read file \"%1\". It is larger than the limit of 9 bytes").arg(small)},
        {large, kReadSizeLimit,
         QStringLiteral("Cannot read file \"%1\". It is larger than the limit of 64 MB").arg(large)},
        {dir.filePath(QStringLiteral("missing")), kReadSizeLimit,
         QStringLiteral("Cannot open file \"%1\". No such file or directory").arg(dir.filePath(QStringLiteral("missing")))},
    };
    // Each case runs under readWithin so a read that blocks fails this case instead of hanging the
    // run; small reads with a limit of 10 and is refused at 9, so the limit is the largest size
    // allowed.
    for (const auto& c : cases)
        EXPECT_EQ(readWithin([&c] { return readFileWhole(c.path, c.limit); }), c.expected) << c.path.toStdString();

    // The start of a file reads up to its limit; odd paths are refused the same way.
    EXPECT_EQ(readWithin([&] { return readFileStart(small, 4); }), QStringLiteral("<read>: 0123"));
    EXPECT_EQ(readWithin([&] { return readFileStart(small, 40); }), QStringLiteral("<read>: 0123456789"));
    // The sparse file's unwritten bytes read as zeros, and readFileStart takes just the first
    // three despite the file's size.
    EXPECT_EQ(readWithin([&] { return readFileStart(large, 3); }), QStringLiteral("<read>: ") + QString(3, QChar(0)));
    for (const QString& p : {folder, fifo, QStringLiteral("/dev/zero")})
        EXPECT_EQ(readWithin([&] { return readFileStart(p, 100); }), notRegular(p)) << p.toStdString();
}

// A file that changes between the read's first bytes and its end is refused, whether it grew,
// shrank, was rewritten in place at the same size or was replaced under its name.
TEST(FileIO, AFileThatChangesWhileItIsReadIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DVI0101.lst"));
    const QByteArray before(3 << 20, 'a');   // more than one chunk of the read
    // Writes bytes with the given mode: Append adds at the end, ReadWrite overwrites from the
    // start without truncating, Truncate replaces.
    auto appendTo = [](const QString& p, const QByteArray& bytes, QIODevice::OpenMode mode) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | mode));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing", [] {}},
        {"grows", [&] { appendTo(path, "more", QIODevice::Append); }},
        {"shrinks", [&] { ASSERT_TRUE(QFile::resize(path, 10)); }},
        {"rewritten", [&] { appendTo(path, QByteArray(before.size(), 'b'), QIODevice::ReadWrite); }},
        {"replaced", [&] {
             // The new copy has the same bytes and size as the old file, so only the file's
             // identity tells it apart.
             appendTo(path + QStringLiteral(".new"), before, QIODevice::Truncate);
             ASSERT_EQ(::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(),
                                QFile::encodeName(path).constData()), 0);
         }},
    };
    for (const auto& c : cases) {
        writeFileWhole(path, before);
        // A last change well in the past, so that a rewrite within the same clock tick still shows.
        const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), past), 0);
        int calls = 0;
        // The hook runs with the file's name during the read; the change is made on its first call
        // only, and exactly one call is expected per read.
        setFileReadHook([&](const QString& name) {
            EXPECT_EQ(name, path);
            if (calls++ == 0)
                c.change();
        });
        QString text;
        try {
            const QByteArray bytes = readFileWhole(path);
            text = bytes == before ? QStringLiteral("<read>") : QStringLiteral("<other bytes>");
        } catch (const FileError& e) {
            text = e.text();
        }
        // The hook is cleared so later reads in this process are not observed.
        setFileReadHook({});
        EXPECT_EQ(calls, 1) << c.what;
        // Only the unchanged file reads; every change gives the same message.
        if (std::string(c.what) == "nothing")
            EXPECT_EQ(text, QStringLiteral("<read>"));
        else
            EXPECT_EQ(text, QStringLiteral("The file \"%1\" changed while it was read").arg(path)) << c.what;
    }
}

// ---- text rules

TEST(TextRules, LinesTrimmingAndUpperCase)
{
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"CTN", {"CTN"}},
        {"CTN\r\nPCS\r\n", {"CTN", "PCS"}},
        {"CTN\n\nPCS", {"CTN", "", "PCS"}},
        {"CTN\rPCS\r", {"CTN", "PCS"}},
        {"\r\n", {""}},
        {" CTN \n", {" CTN "}},
    };
    // A final line break adds no empty line, a lone CR counts as a break, and spaces inside a line
    // are kept.
    for (const auto& c : cases)
        EXPECT_EQ(splitLines(QString::fromLatin1(c.text)), c.lines) << c.text;

    // Control characters such as \x01 are trimmed along with spaces and line ends; blank text
    // becomes a null QString.
    EXPECT_EQ(trimmedText(QStringLiteral(" \t\x01" "DV1 001\r\n")), QStringLiteral("DV1 001"));
    EXPECT_EQ(trimmedText(QStringLiteral(" \t ")), QString());
    // Only a to z are raised, so é stays lower case.
    EXPECT_EQ(upperAZ(QStringLiteral("o'neil-\u00e9z")), QStringLiteral("O'NEIL-\u00e9Z"));
}

// The header's description when posted: "Sales" for an invoice, "Sales Returned" for a credit note
// and for any other kind; only a credit note sends its lines' reasons.
TEST(DocumentKindTest, PostedDescriptionAndReasons)
{
    // A kind other than invoice or credit note, whose fourth value "Sales" still does not make it
    // post as Sales.
    const DocumentKind other{QStringLiteral("Other..."), QStringLiteral("SL_XX"), QStringLiteral("AR_XX"),
                             QStringLiteral("Sales"), QStringLiteral("Other")};
    EXPECT_EQ(DocumentKind::invoice().postedDescription(), QStringLiteral("Sales"));
    EXPECT_EQ(DocumentKind::creditNote().postedDescription(), QStringLiteral("Sales Returned"));
    EXPECT_EQ(other.postedDescription(), QStringLiteral("Sales Returned"));
    EXPECT_FALSE(DocumentKind::invoice().sendsReasons());
    EXPECT_TRUE(DocumentKind::creditNote().sendsReasons());
    EXPECT_FALSE(other.sendsReasons());
}
