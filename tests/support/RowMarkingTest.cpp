// The field picker and the marking of every record.

#include "TestUtil.h"

#include "support/ExAppUtils.h"

#include <QCursor>
#include <QGuiApplication>

using namespace kd;
using namespace kdtest;

namespace {

// The item at index is returned with blanks, tabs and CR kept. An index past the end gives "". A
// doubled quote inside quotes is one quote, and an unclosed quote takes the rest of the line. For
// example, "\"AB\"C|D" splits into AB, C and D, so D is index 2. In "a\0b|c" the text after the
// NUL is not read: index 0 is "a" and index 1 is "".
TEST(ValueOfStr, SplitsAtTheBarWithQuotedItems)
{
    const struct {
        QString line;
        int index;
        QString expected;
    } cases[] = {
        {"a|b|c", 0, "a"},
        {"a|b|c", 2, "c"},
        {"a|b|c", 3, ""},
        {"a||b", 1, ""},
        {"a||b", 2, "b"},
        {"|a", 0, ""},
        {"|a", 1, "a"},
        {"a|b|", 2, ""},
        {" a | b ", 0, " a "},
        {" a | b ", 1, " b "},
        {"a\tb|\rc", 1, "\rc"},
        {"\"a|b\"|c", 0, "a|b"},
        {"\"a|b\"|c", 1, "c"},
        {"\"say \"\"hi\"\"\"|x", 0, "say \"hi\""},
        {"\"say \"\"hi\"\"\"|x", 1, "x"},
        {"\"\"|x", 0, ""},
        {"\"\"|x", 1, "x"},
        // characters right after a closing quote are an item of their own
        {"\"AB\"C|D", 0, "AB"},
        {"\"AB\"C|D", 1, "C"},
        {"\"AB\"C|D", 2, "D"},
        {"ab\"c|d", 0, "ab\"c"},
        {"x|ab\"|\"c", 1, "ab\""},
        {"x|ab\"|\"c", 2, "c"},
        // an unclosed quote takes the rest of the line
        {"\"abc|d", 0, "abc|d"},
        {"\"abc|d", 1, ""},
        {"\"a\"\"|b", 0, "a\"|b"},
        {"", 0, ""},
        {"", 5, ""},
        {QString::fromUtf16(u"a\0b|c", 5), 0, "a"},
        {QString::fromUtf16(u"a\0b|c", 5), 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueOfStr(c.line, c.index, u'|'), c.expected) << c.line << " [" << c.index << "]";
    // The separator is a parameter: with ';' the bar is plain text inside an item.
    EXPECT_EQ(ValueOfStr("a;b|c;d", 1, u';'), "b|c");
}

// A negative index throws an Error that quotes the index, while an index past the end only yields
// "".
TEST(ValueOfStr, NegativeIndexFails)
{
    try {
        ValueOfStr("a|b", -1, u'|');
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.text(), "List index out of bounds (-1)");
    }
}

// Two string fields; Checked is field index 1, which is the column checks() reads.
class MarkAll : public ::testing::Test {
protected:
    ClientDataSet ds;

    void SetUp() override
    {
        // No override cursor may be left over from before, so the nullptr checks at the end of
        // each test show that MarkAllRows restored the cursor itself.
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
        ds.fieldDefs() = {FieldDef::string("DocNo", 20), FieldDef::string("Checked", 1)};
    }
    // Opens the table and posts count records D1..Dcount, each with Checked "F"; count 0 leaves it
    // open and empty.
    void fill(int count)
    {
        ds.createDataSet();
        for (int i = 1; i <= count; ++i) {
            ds.append();
            ds.fieldByName("DocNo")->setAsString(QStringLiteral("D%1").arg(i));
            ds.fieldByName("Checked")->setAsString("F");
            ds.post();
        }
    }
    // Concatenates Checked in row order, e.g. "TTFF" when only the first two rows are marked.
    QString checks()
    {
        QString s;
        for (int row = 0; row < ds.recordCount(); ++row)
            s += ds.valueAt(row, 1).toStringOrEmpty();
        return s;
    }
};

// The afterPost hook samples the state at every post, so the flags show that the wait cursor and
// disabled controls held for all four records, not just at the start or the end.
TEST_F(MarkAll, MarksEveryRecordUnderWaitCursorAndReturnsToTheRecord)
{
    fill(4);
    ds.setRecNo(3);
    int posts = 0;
    bool waitCursorEachTime = true, controlsOffEachTime = true;
    ds.afterPost = [&](ClientDataSet& d) {
        ++posts;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        waitCursorEachTime = waitCursorEachTime && cursor && cursor->shape() == Qt::WaitCursor;
        controlsOffEachTime = controlsOffEachTime && d.controlsDisabled();
    };
    MarkAllRows("T", &ds);
    EXPECT_EQ(checks(), "TTTT");
    EXPECT_EQ(posts, 4) << "every record is posted on its own";
    EXPECT_TRUE(waitCursorEachTime);
    EXPECT_TRUE(controlsOffEachTime);
    // The record that was current before the call, 3, is current again afterwards.
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The same call clears the marks when given "F".
    MarkAllRows("F", &ds);
    EXPECT_EQ(checks(), "FFFF");
}

// A closed table is not opened, and an open empty one leaves the cursor and controls as they were.
TEST_F(MarkAll, ClosedOrEmptyDataSetChangesNothing)
{
    MarkAllRows("T", &ds);   // not open
    EXPECT_FALSE(ds.active());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    fill(0);
    MarkAllRows("T", &ds);
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The throw comes after record 2 is posted, so records 1 and 2 hold "T" and 3 and 4 keep "F". The
// expected Browse state, record 4, enabled controls and no cursor show that the restore steps run
// even when an exception leaves MarkAllRows.
TEST_F(MarkAll, FailureStopsAtTheRecordAndStillRestores)
{
    fill(4);
    ds.setRecNo(4);
    ds.afterPost = [](ClientDataSet& d) {
        if (d.recNo() == 2)
            throw DataSetError("refused");
    };
    EXPECT_THROW(MarkAllRows("T", &ds), DataSetError);
    EXPECT_EQ(checks(), "TTFF");
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Without a Checked field the call fails with a DataSetError naming the field in any case, and the
// cursor and controls are still restored.
TEST_F(MarkAll, DataSetWithoutCheckedFieldFailsWithFieldNotFound)
{
    ds.fieldDefs() = {FieldDef::string("DocNo", 20)};
    ds.createDataSet();
    ds.append();
    ds.post();
    try {
        MarkAllRows("T", &ds);
        FAIL() << "no error";
    } catch (const DataSetError& e) {
        EXPECT_TRUE(e.text().contains("CHECKED", Qt::CaseInsensitive)) << e.text();
    }
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
