/*
 * Tests ClientDataSet, an in-memory table, under gtest: opening it from field definitions, editing
 * with append, edit, post, cancel and delete, filters, indexes, master/detail links, change
 * signals, and XML data packets read from text or files. Helpers in an anonymous namespace build
 * an options table, add its records and read one column. Each test drives a dataset through a
 * sequence of calls, then compares states, values, error texts and signal arguments. The fixture
 * resets the current Regional settings before each case, because text conversion of numbers and
 * dates goes through them. The order of calls matters: field definitions are set before
 * createDataSet, and index, filter and link names are checked against those fields.
 */
#include "core/Decimal.h"
#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace kd;

namespace {

// Runs f and returns the text of the first E it throws. Exceptions of any other type pass through
// and fail the test. If f does not throw, the result is a fixed marker, so an EXPECT_EQ against
// the expected message fails with readable output.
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

class DataTest : public ::testing::Test {
protected:
    // Each case starts from the same regional settings, so parsing "1,234.565" or "07/03/2024"
    // cannot depend on what an earlier case set as current.
    void SetUp() override
    {
        Regional r;   // the defaults: '.', ',', dd/MM/yyyy, ':'
        Regional::setCurrent(r);
    }
};

// The options table: SEQ, TYPE, DESCRIPTION, CONTENT.
void defineOptions(ClientDataSet& ds)
{
    // Assigns the definitions while the dataset is still closed; they take effect only when
    // createDataSet opens it.
    ds.fieldDefs() = {FieldDef::of("SEQ", FieldType::Integer), FieldDef::string("TYPE", 10),
                      FieldDef::string("DESCRIPTION", 200), FieldDef::of("CONTENT", FieldType::Blob)};
}

// Uses mixed-case names such as "Seq" on purpose, relying on fieldByName being case-insensitive.
// Post leaves the new record current, in its place under any active index.
void addOption(ClientDataSet& ds, int seq, const QString& description, const QString& content = {})
{
    ds.append();
    ds.fieldByName("Seq")->setAsInteger(seq);
    ds.fieldByName("Type")->setAsString("String");
    ds.fieldByName("Description")->setAsString(description);
    ds.fieldByName("Content")->setAsString(content);
    ds.post();
}

// Walks rows 0 to recordCount()-1 and reads each through valueAt, so the list follows what the
// dataset shows: the filter, the index order and any master range.
QStringList column(ClientDataSet& ds, const QString& field)
{
    QStringList out;
    for (int row = 0; row < ds.recordCount(); ++row)
        out << ds.valueAt(row, ds.fieldByName(field)->index()).toStringOrEmpty();
    return out;
}

} // namespace

// ---- states, fields and errors

TEST_F(DataTest, StateErrorsAndFieldLookup)
{
    // A closed dataset refuses every cursor and field operation with one message. A field write on
    // a dataset that is open but in Browse mode fails with a different message.
    ClientDataSet ds;
    defineOptions(ds);
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.edit(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.append(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.data(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.checkBrowseMode(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Seq")->setAsInteger(1); }),
              "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(ds.state(), ClientDataSet::State::Inactive);

    // An opened empty dataset is in Browse mode with bof and eof both true and recNo 0. Because
    // recNo counts from 1, 0 means there is no current record.
    ds.createDataSet();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Seq")->setAsInteger(1); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.deleteRecord(); }), "Cannot perform this operation on an empty dataset");

    // The error names the field exactly as it was asked for. Once the dataset has an object name,
    // that name is put in front of the message.
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Nope"); }), "Field 'Nope' not found");
    ds.setObjectName("cdsMain");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Nope"); }), "cdsMain: Field 'Nope' not found");
    // findField returns nullptr where fieldByName throws. Both match the stored name "DESCRIPTION"
    // in any letter case, and fieldName() gives the stored spelling.
    EXPECT_EQ(ds.findField("Nope"), nullptr);
    EXPECT_EQ(ds.findField("description"), ds.fieldByName("DESCRIPTION"));
    EXPECT_EQ(ds.fieldByName("dEsCrIpTiOn")->fieldName(), "DESCRIPTION");
    EXPECT_EQ(ds.fieldByName("SEQ")->displayLabel(), "SEQ");
}

// String fields are cut to their width, Bcd values are rounded to their scale, and conversions
// outside a field's range throw.
TEST_F(DataTest, FieldsConvertAndCutToWidth)
{
    ClientDataSet ds;
    ds.fieldDefs() = {FieldDef::string("CHECKED", 1), FieldDef::bcd("DOCAMT", 16, 2), FieldDef::of("DOCDATE", FieldType::Date),
                      FieldDef::of("Status", FieldType::Memo), FieldDef::of("N", FieldType::SmallInt),
                      FieldDef::of("C", FieldType::Currency), FieldDef::bcd("SMALL", 4, 2)};
    // The display label is set on the definition before the dataset opens. The test expects the
    // field's displayLabel() to return it, while SEQ in the other test falls back to its name.
    ds.fieldDefs()[1].displayLabel = "Amount";
    ds.createDataSet();
    ds.append();
    // Width 1 keeps only the first character, so "True" is stored as "T".
    ds.fieldByName("Checked")->setAsString("True");
    // The default group separator is ',' and the decimal point is '.'. So "1,234.565" reads as
    // 1234.565, is rounded to scale 2 as 1234.57, and is held as Decimal(123457, 2).
    ds.fieldByName("DocAmt")->setAsString("1,234.565");
    // Under the default dd/MM/yyyy pattern this is 7 March 2024, not 3 July.
    ds.fieldByName("DocDate")->setAsString("07/03/2024");
    ds.fieldByName("Status")->setAsString("Ok\r\nCustomer not found");
    ds.fieldByName("N")->setAsString("12");
    // The test expects 2.5 to be held as raw 25000, which is four decimal places: 2.5 × 10000.
    ds.fieldByName("C")->setAsFloat(2.5);
    // 70000 is beyond the int16 range of a SmallInt, so the assignment throws ConvertError rather
    // than wrapping.
    EXPECT_EQ(errorOf<ConvertError>([&] { ds.fieldByName("N")->setAsInteger(70000); }),
              "Could not convert variant of type (Integer) into type (SmallInt)");
    // SMALL is bcd(4, 2): 4 digits with 2 after the point leave 2 before it, and "100" needs 3.
    // SMALL is never assigned, so it is still null after the post.
    EXPECT_THROW(ds.fieldByName("SMALL")->setAsString("100"), DataSetError);   // two digits before the point at most
    // A malformed number throws FormatError, not DataSetError, and the field keeps its earlier
    // value, 1234.57.
    EXPECT_THROW(ds.fieldByName("DocAmt")->setAsString("12,,x"), FormatError);
    ds.post();

    EXPECT_EQ(ds.fieldByName("Checked")->asString(), "T");
    EXPECT_EQ(ds.fieldByName("DocAmt")->asBcd(), Decimal(123457, 2));
    EXPECT_EQ(ds.fieldByName("DocAmt")->value().type(), Variant::Type::Decimal);
    EXPECT_EQ(ds.fieldByName("DocAmt")->displayLabel(), "Amount");
    EXPECT_EQ(ds.fieldByName("DocAmt")->asFloat(), 1234.57);
    EXPECT_EQ(ds.fieldByName("DocDate")->asDateTime().date(), QDate(2024, 3, 7));
    EXPECT_EQ(ds.fieldByName("DocDate")->displayText(), "07/03/2024");
    EXPECT_EQ(ds.fieldByName("Status")->asString(), "Ok\r\nCustomer not found");
    EXPECT_EQ(ds.fieldByName("N")->asInteger(), 12);
    EXPECT_EQ(ds.fieldByName("C")->asCurrency(), Currency::fromRaw(25000));
    EXPECT_TRUE(ds.fieldByName("SMALL")->isNull());
    EXPECT_EQ(ds.fieldByName("SMALL")->asString(), "");
    EXPECT_EQ(ds.fieldByName("SMALL")->asInteger(), 0);

    ds.edit();
    // An empty string clears a date field to null instead of failing to parse.
    ds.fieldByName("DocDate")->setAsString("");
    ds.post();
    EXPECT_TRUE(ds.fieldByName("DocDate")->isNull());
}

// Checks the order of events, the cursor position after each editing call, and how the change log
// counts appends, edits and deletes.
TEST_F(DataTest, AppendEditPostCancelDelete)
{
    ClientDataSet ds;
    defineOptions(ds);
    // The default for TYPE is applied to each new record before onNewRecord runs, so the handler
    // sees "String".
    ds.fieldDefs()[1].defaultValue = Variant("String");
    QStringList events;
    // beforeInsert fires while the dataset is still in Browse mode, so the event is "before:1".
    // afterPost fires once the record is current again, at recNo 1.
    ds.beforeInsert = [&](ClientDataSet& d) { events << QString("before:%1").arg(d.state() == ClientDataSet::State::Browse); };
    ds.onNewRecord = [&](ClientDataSet& d) { events << "new:" + d.fieldByName("TYPE")->asString(); };
    ds.afterPost = [&](ClientDataSet& d) { events << QString("post:%1").arg(d.recNo()); };
    ds.createDataSet();

    ds.append();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    // During an insert there is no record number yet, so recNo is -1. modified stays false until a
    // field is written.
    EXPECT_EQ(ds.recNo(), -1);
    EXPECT_FALSE(ds.modified());
    ds.fieldByName("Description")->setAsString("A");
    EXPECT_TRUE(ds.modified());
    ds.post();
    EXPECT_EQ(events, QStringList({"before:1", "new:String", "post:1"}));
    addOption(ds, 2, "B");
    addOption(ds, 3, "C");
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.recNo(), 3);
    // Each posted append counts as one change until mergeChangeLog folds the log away.
    EXPECT_EQ(ds.changeCount(), 3);

    // Cancel drops an unposted append and returns to the record before it.
    ds.setRecNo(2);
    ds.append();
    ds.fieldByName("Description")->setAsString("dropped");
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.recNo(), 2);

    // Cancel of an edit restores the record.
    ds.edit();
    ds.fieldByName("Description")->setAsString("changed");
    // valueAt(1, 2) is row 1 (record "B") and column 2 (DESCRIPTION). It shows the unposted text,
    // so the edit buffer is visible through valueAt before the post.
    EXPECT_EQ(ds.valueAt(1, 2).toString(), "changed");   // the grid sees the edit while it lasts
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("Description")->asString(), "B");

    // After the merge the log is empty, so the next edit counts as exactly one change.
    ds.mergeChangeLog();
    EXPECT_EQ(ds.changeCount(), 0);
    ds.edit();
    ds.fieldByName("Description")->setAsString("B2");
    ds.post();
    EXPECT_EQ(ds.changeCount(), 1);

    // Deleting the middle record leaves the cursor on the record that followed it: recNo stays 2
    // and now shows "C".
    ds.deleteRecord();
    EXPECT_EQ(column(ds, "Description"), QStringList({"A", "C"}));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldByName("Description")->asString(), "C");
    EXPECT_EQ(ds.changeCount(), 1);   // the edited record is now a deletion
    // Deleting the last record moves the cursor back one, to recNo 1.
    ds.deleteRecord();
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldByName("Description")->asString(), "A");

    // A walk over every record, as the options store makes it.
    addOption(ds, 5, "E");
    // When next() runs off the end, eof turns true and the cursor stays on the last record, so
    // recNo is 2 after the loop.
    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.fieldByName("Description")->asString();
    EXPECT_EQ(seen, QStringList({"A", "E"}));
    EXPECT_EQ(ds.recNo(), 2);
    // With two records, 7 is out of range. The move is ignored rather than clamped or thrown.
    ds.setRecNo(7);   // out of range: ignored
    EXPECT_EQ(ds.recNo(), 2);
    ds.prior();
    EXPECT_EQ(ds.recNo(), 1);
    // prior() on the first record sets bof instead of moving.
    ds.prior();
    EXPECT_TRUE(ds.bof());
}

// checkBrowseMode, moving the cursor and calling edit on an empty dataset each end a pending edit
// or start one. Required fields block the post.
TEST_F(DataTest, CheckBrowseModeAndRequiredFields)
{
    ClientDataSet ds;
    defineOptions(ds);
    // Index 2 is DESCRIPTION. Setting required before createDataSet makes post check it.
    ds.fieldDefs()[2].required = true;
    ds.createDataSet();
    // An append with no field written leaves nothing to keep: checkBrowseMode drops it instead of
    // posting an empty record.
    ds.append();   // unmodified: dropped
    ds.checkBrowseMode();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);

    ds.append();
    ds.fieldByName("SEQ")->setAsInteger(1);
    // The failed post keeps the dataset in Insert mode with the SEQ value, so the missing field
    // can still be filled and posted.
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.post(); }), "Field 'DESCRIPTION' must have a value");
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    ds.fieldByName("Description")->setAsString("Key");
    ds.checkBrowseMode();   // modified: posted
    EXPECT_EQ(ds.recordCount(), 1);

    ds.edit();
    ds.fieldByName("Content")->setAsString("x");
    // With one record, next() cannot move to another record. The test expects it to post the
    // pending edit and return to Browse anyway.
    ds.next();   // moving posts the edit
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_EQ(ds.fieldByName("Content")->asString(), "x");

    // Edit on an empty dataset appends, as the editor's first keystroke does.
    ds.emptyDataSet();
    ds.edit();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    ds.cancel();
}

// ---- filter

TEST_F(DataTest, KeyFilterFindsFirstMatchInRecordOrder)
{
    // Filters accept only the forms tested here: a field or Upper(field) compared with = to a
    // quoted literal. The first match in index order becomes current.
    ClientDataSet ds;
    defineOptions(ds);
    ds.createDataSet();
    addOption(ds, 1, "Icon", "0");
    addOption(ds, 2, "O'Brien", "first");
    addOption(ds, 3, "LastProject", "P1");
    addOption(ds, 4, "o'brien", "second");
    // The SEQ index makes "first match" mean the lowest SEQ. That is the record with Content
    // "first" and not "second", although both match.
    ds.setIndexFieldNames("SEQ");
    // Two quotes inside a literal stand for one quote. The trailing space is accepted.
    ds.setFilter("Upper(Description)='O''BRIEN' ");
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldByName("Content")->asString(), "first");

    // Changing the text of an active filter applies it at once, without toggling filtered.
    ds.setFilter("  DESCRIPTION = 'Icon'");
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Seq")->asInteger(), 1);
    ds.setFilter("Description='ICON'");   // without Upper the case counts
    EXPECT_TRUE(ds.isEmpty());
    // An empty filtered view has no current record, so the field reads as empty.
    EXPECT_EQ(ds.fieldByName("Content")->asString(), "");

    // Upper-casing touches only a to z.
    ds.setFiltered(false);
    // Upper turns "straße" into "STRAßE" and leaves ß as it is. A full Unicode upper-casing would
    // produce a different string and no match.
    addOption(ds, 5, QStringLiteral("straße"));
    ds.setFilter(QStringLiteral("Upper(Description)='STRAßE'"));
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 1);

    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);
    // Unsupported operators and unclosed literals are refused as soon as the text is set.
    EXPECT_THROW(ds.setFilter("Description LIKE 'x'"), DataSetError);
    EXPECT_THROW(ds.setFilter("Upper(Description)='unclosed"), DataSetError);
    // An unknown field is accepted while the filter is off. It is checked only when
    // setFiltered(true) tries to apply it, and then the filter stays off.
    ds.setFilter("Upper(Nope)='X'");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.setFiltered(true); }), "Field 'Nope' not found");
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.recordCount(), 5);
}

// ---- index and master/detail

TEST_F(DataTest, IndexIsStableAndTyped)
{
    // Sorting uses the field type (numbers by value, strings by characters), keeps equal keys in
    // record order, and keeps a posted record in its sorted place.
    ClientDataSet ds;
    defineOptions(ds);
    ds.createDataSet();
    // Records in the format (SEQ, DESCRIPTION, CONTENT) are (10,b,1), (9,a,2), (100,b,3) and
    // (9,B,4).
    addOption(ds, 10, "b", "1");
    addOption(ds, 9, "a", "2");
    addOption(ds, 100, "b", "3");
    addOption(ds, 9, "B", "4");
    ds.setIndexFieldNames("Seq");
    // As numbers: 9,9,10,100. Sorted as text, "100" would come before "9".
    EXPECT_EQ(column(ds, "Content"), QStringList({"2", "4", "1", "3"}));   // numeric, stable for the two 9s
    ds.setIndexFieldNames("DESCRIPTION");
    // "B" sorts before "a" because uppercase code units come first. The two "b" records keep their
    // record order, 1 before 3.
    EXPECT_EQ(column(ds, "Content"), QStringList({"4", "2", "1", "3"}));   // text order, stable for the two "b"
    ds.setIndexFieldNames("Description;Seq");
    addOption(ds, 1, "b", "5");
    // Under Description;Seq the three "b" records sort by SEQ 1, 10, 100, giving Contents 5, 1, 3
    // after "B" and "a".
    EXPECT_EQ(column(ds, "Content"), QStringList({"4", "2", "5", "1", "3"}));
    EXPECT_EQ(ds.recNo(), 3);   // the posted record, at its place in the order
    ds.setIndexFieldNames("");
    // An empty index name returns to record order, the order of the appends.
    EXPECT_EQ(column(ds, "Content"), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_THROW(ds.setIndexFieldNames("Nope"), DataSetError);
}

// A setting the dataset refuses leaves the index, the filter and the link as they were, and the
// dataset shows the same records as before.
TEST_F(DataTest, RefusedSettingKeepsTheOldOne)
{
    // SEQ order is 1,2,3. Filtering on "a" leaves SEQ 1 (Content "3") and SEQ 3 (Content "1"),
    // which is the shown list.
    ClientDataSet ds;
    defineOptions(ds);
    ds.createDataSet();
    addOption(ds, 3, "a", "1");
    addOption(ds, 2, "b", "2");
    addOption(ds, 1, "a", "3");
    ds.setIndexFieldNames("Seq");
    ds.setFilter("Description='a'");
    ds.setFiltered(true);
    const QStringList shown{"3", "1"};
    ASSERT_EQ(column(ds, "Content"), shown);

    EXPECT_THROW(ds.setIndexFieldNames("Nope"), DataSetError);
    EXPECT_EQ(ds.indexFieldNames(), "Seq");
    EXPECT_EQ(column(ds, "Content"), shown);

    EXPECT_THROW(ds.setFilter("Nope='a'"), DataSetError);
    EXPECT_EQ(ds.filter(), "Description='a'");
    EXPECT_EQ(column(ds, "Content"), shown);

    EXPECT_THROW(ds.setMasterFields("Seq;Nope"), DataSetError);
    // No link was set before, so the empty master field list proves that the refused "Seq;Nope"
    // was not kept even in part.
    EXPECT_EQ(ds.masterFields(), "");
    EXPECT_EQ(column(ds, "Content"), shown);

    ds.setFiltered(false);
    // With the filter off the bad field is not checked, so the text is kept. The refusal comes at
    // setFiltered and leaves the unfiltered view in SEQ order.
    ds.setFilter("Nope='a'");
    EXPECT_THROW(ds.setFiltered(true), DataSetError);
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(column(ds, "Content"), QStringList({"3", "2", "1"}));
}

namespace {

// An index key of a test record: null, or a number shown as the field's type holds it.
struct Key {
    // True for a null key. v is then ignored by keyLess and setKey.
    bool null = false;
    int v = 0;
};

enum class KeyKind { Text, Integer, Bcd };

// How the dataset must order two keys: nulls first, text by its characters ("10" before "9"),
// numbers by value.
bool keyLess(KeyKind kind, const Key& a, const Key& b)
{
    // A null sorts before every non-null key, and two nulls compare equal, so a stable sort keeps
    // them in arrival order.
    if (a.null || b.null)
        return a.null && !b.null;
    if (kind == KeyKind::Text)
        return QString::number(a.v) < QString::number(b.v);
    return a.v < b.v;
}

// Writes the key in the field's own type. A Bcd key k is set as Decimal(k, 2), so 150 is stored as
// 1.50, which keeps the order of the integers.
void setKey(Field* f, KeyKind kind, const Key& k)
{
    if (k.null)
        f->clear();
    else if (kind == KeyKind::Text)
        f->setAsString(QString::number(k.v));
    else if (kind == KeyKind::Integer)
        f->setAsInteger(k.v);
    else
        f->setAsBcd(Decimal(k.v, 2));
}

// One scenario of appends. name labels its failures through SCOPED_TRACE, kind picks the DOCNO
// field type, count is the number of records, and key gives each record's index key.
struct AppendCase {
    const char* name;
    KeyKind kind;
    int count;
    std::function<Key(int)> key;   // the key of the i-th appended record
    // When true, controls are disabled during the appends, so the index is kept up to date while
    // no signals are sent.
    bool controlsOff;
    int readEvery;     // reads the cursor's row every so many appends (0: never)
    int deleteEvery;   // deletes the just-posted record every so many appends (0: never)
};

} // namespace

// Records appended out of index order, many of them while nobody looks, must end in the order a
// stable sort by the key gives, and a master's range must find exactly its records in that order.
TEST_F(DataTest, AppendsOutOfOrderKeepTheIndexOrder)
{
    // In the first three cases, records come in blocks of ten that share a number. For example, i
    // = 510 gives (510/10) % 97 = 51 and key 500051. But i = 500 gives 50, so its key is 100000 +
    // 500/970 = 100000, which sorts before all the 5xxxxx keys.
    const std::vector<AppendCase> cases = {
        // A day's batch: rising numbers, ten lines each, and a few reused numbers that sort first.
        {"few keys before all others", KeyKind::Text, 20000,
         [](int i) { return (i / 10) % 97 == 50 ? Key{false, 100000 + i / 970} : Key{false, 500000 + i / 10}; }, true, 0, 0},
        {"same, read in between", KeyKind::Text, 20000,
         [](int i) { return (i / 10) % 97 == 50 ? Key{false, 100000 + i / 970} : Key{false, 500000 + i / 10}; }, true, 1500, 0},
        {"same, controls on", KeyKind::Text, 6000,
         [](int i) { return (i / 10) % 97 == 50 ? Key{false, 100000 + i / 970} : Key{false, 500000 + i / 10}; }, false, 0, 0},
        {"text is not numbers, with nulls", KeyKind::Text, 6000,
         [](int i) { return i % 13 == 0 ? Key{true, 0} : Key{false, (i * 7919) % 3000}; }, true, 700, 0},
        {"falling integers and deletes", KeyKind::Integer, 9000,
         [](int i) { return i % 11 == 0 ? Key{true, 0} : Key{false, 4000 - i % 6000}; }, true, 2500, 7},
        {"negative decimals, equal keys", KeyKind::Bcd, 9000,
         [](int i) { return Key{false, (i % 3 == 0 ? -1 : 1) * ((i * 31) % 500)}; }, true, 0, 5},
        {"decimals, controls on, deletes", KeyKind::Bcd, 3000,
         [](int i) { return Key{false, 1500 - (i * 17) % 3000}; }, false, 0, 9},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        // main serves only as the master for the range check. Its single field has the same
        // definition as the detail's key.
        ClientDataSet main, ds;
        FieldDef keyDef = c.kind == KeyKind::Text      ? FieldDef::string("DOCNO", 20)
                          : c.kind == KeyKind::Integer ? FieldDef::of("DOCNO", FieldType::Integer)
                                                       : FieldDef::bcd("DOCNO", 15, 2);
        ds.fieldDefs() = {FieldDef::of("SEQ", FieldType::Integer), keyDef};
        ds.createDataSet();
        ds.setIndexFieldNames("DocNo");
        main.fieldDefs() = {keyDef};
        main.createDataSet();
        if (c.controlsOff)
            ds.disableControls();
        std::vector<std::pair<Key, int>> expected;   // key and SEQ, in arrival order
        // SEQ records arrival order, so after a stable sort by key the expected SEQ order is fully
        // fixed.
        for (int i = 0; i < c.count; ++i) {
            const Key k = c.key(i);
            ds.append();
            ds.fields(0)->setAsInteger(i);
            setKey(ds.fields(1), c.kind, k);
            ds.post();
            // After post, the current record must be the one just appended, wherever the index has
            // placed it.
            ASSERT_EQ(ds.fields(0)->asInteger(), i);   // the posted record is the current one
            // With deleteEvery 7 this deletes i = 3, 10, 17 and so on. The deleted records are
            // left out of the expected list.
            if (c.deleteEvery && i % c.deleteEvery == 3) {
                ds.deleteRecord();
            } else {
                expected.emplace_back(k, i);
            }
            // Compares row recNo()-1 with the current record, because recNo counts from 1 and
            // valueAt counts from 0. A mismatch would mean the cursor and the rows are out of step
            // in the middle of a batch.
            if (c.readEvery && i % c.readEvery == c.readEvery - 1 && ds.recordCount() > 0) {
                const int at = ds.recNo() - 1;
                ASSERT_GE(at, 0);
                ASSERT_EQ(ds.valueAt(at, 0).toInt(), ds.fields(0)->asInteger());
            }
        }
        if (c.controlsOff)
            ds.enableControls();
        // The expected order is a stable sort of arrival order by keyLess, which is the order the
        // dataset must give.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const auto& a, const auto& b) { return keyLess(c.kind, a.first, b.first); });
        ASSERT_EQ(ds.recordCount(), int(expected.size()));
        for (int row = 0; row < ds.recordCount(); ++row)
            ASSERT_EQ(ds.valueAt(row, 0).toInt(), expected[std::size_t(row)].second) << "row " << row;

        // The range of a few keys, the null key among them, through the master link.
        ds.setMasterFields("DocNo");
        ds.setMasterSource(&main);
        // 999999 is never produced by any case's key function, so its probe expects an empty
        // range.
        std::vector<Key> probes = {expected.front().first, expected.back().first, expected[expected.size() / 2].first,
                                   Key{false, 999999}};
        for (const Key& k : probes) {
            main.append();
            setKey(main.fields(0), c.kind, k);
            // Posting a new master record makes it current. The detail's range then has to follow
            // the new key.
            main.post();
            QList<int> want, got;
            for (const auto& [key, seq] : expected) {
                // Two keys are equal when neither is less than the other, so two nulls match each
                // other and the null probe gathers every null key.
                if (!keyLess(c.kind, key, k) && !keyLess(c.kind, k, key))
                    want << seq;
            }
            for (int row = 0; row < ds.recordCount(); ++row)
                got << ds.valueAt(row, 0).toInt();
            EXPECT_EQ(got, want) << "key " << (k.null ? -1 : k.v);
        }
    }
}

namespace {

// Master documents D2, D1 and D3, in that record order, and detail lines for D1, D2 and a D9 that
// has no master. DOCNO is required on the detail.
struct Documents {
    ClientDataSet main;
    ClientDataSet detail;

    Documents()
    {
        main.setObjectName("cdsMain");
        main.fieldDefs() = {FieldDef::string("DOCNO", 20), FieldDef::bcd("DOCAMT", 16, 2)};
        main.createDataSet();
        detail.setObjectName("cdsDetail");
        detail.fieldDefs() = {FieldDef::string("DOCNO", 20), FieldDef::string("ITEMCODE", 30)};
        detail.fieldDefs()[0].required = true;
        detail.createDataSet();
        for (const char* no : {"D2", "D1", "D3"}) {
            main.append();
            main.fieldByName("DocNo")->setAsString(no);
            main.post();
        }
        const char* lines[][2] = {{"D1", "a"}, {"D2", "b"}, {"D1", "c"}, {"D9", "orphan"}, {"D2", "d"}};
        for (auto& l : lines) {
            detail.append();
            detail.fieldByName("DOCNO")->setAsString(l[0]);
            detail.fieldByName("ITEMCODE")->setAsString(l[1]);
            detail.post();
        }
    }
    // The index on DocNo is set before the link, and setting the master source last makes the
    // range take effect on the current master.
    void link()
    {
        detail.setIndexFieldNames("DocNo");
        detail.setMasterFields("DocNo");
        detail.setMasterSource(&main);
    }
};

} // namespace

TEST_F(DataTest, DetailFollowsEveryMasterMove)
{
    // main has no index, so first() is D2, next() is D1 and then D3, in record order.
    Documents docs;
    docs.link();
    docs.main.first();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"b", "d"}));
    docs.main.next();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"a", "c"}));
    // Moving to a new master puts the detail's cursor on the first line of the new range.
    EXPECT_EQ(docs.detail.recNo(), 1);
    docs.main.next();
    EXPECT_TRUE(docs.detail.isEmpty());
    docs.main.setRecNo(1);
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"b", "d"}));

    // A new line takes the master's key and stays in the range.
    docs.detail.append();
    // append fills the link field from the current master, here D2, before anything else is
    // written.
    EXPECT_EQ(docs.detail.fieldByName("DocNo")->asString(), "D2");
    docs.detail.fieldByName("ItemCode")->setAsString("e");
    docs.detail.post();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"b", "d", "e"}));

    // Moving a line to another document takes it out of this range and into the other's.
    docs.detail.first();
    docs.detail.edit();
    docs.detail.fieldByName("DocNo")->setAsString("D1");
    docs.detail.post();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"d", "e"}));
    docs.main.next();
    // Line "b" now has key D1 and sits between "a" and "c" because its record comes between
    // theirs. Equal keys are not ordered by change time.
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"a", "b", "c"}));   // equal keys stay in record order

    // A master whose key changes by an edit shows its new key's lines.
    docs.main.edit();
    docs.main.fieldByName("DocNo")->setAsString("D9");
    docs.main.post();
    // Posting a new key on the master moves its range to D9, where the orphan line was.
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"orphan"}));

    // Two headers with the same number share the lines.
    docs.main.append();
    docs.main.fieldByName("DocNo")->setAsString("D9");
    docs.main.post();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"orphan"}));

    // Unlinked: every line, in index order.
    docs.detail.setMasterFields("");
    // Without a link the range goes away and the DocNo index alone sets the order: D1 lines a,b,c,
    // then D2 lines d,e, then D9 orphan.
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"a", "b", "c", "d", "e", "orphan"}));
    docs.main.first();
    EXPECT_EQ(docs.detail.recordCount(), 6);

    // Relinking while the master's controls are disabled still follows the master.
    docs.detail.setMasterFields("DocNo");
    // The range follows the master's cursor even while the master sends no change signals.
    docs.main.disableControls();
    docs.main.first();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"d", "e"}));
    docs.main.enableControls();

    // When the master closes, the detail is linked to nothing and shows no lines.
    docs.main.close();
    EXPECT_TRUE(docs.detail.isEmpty());
}

TEST_F(DataTest, DetailRangeFollowsABigMasterQuickly)
{
    // 1,000 documents of 100 lines each: walking every document must not sort the lines again.
    ClientDataSet main, detail;
    // A stress case for the range over a large detail table. The test expects 100 lines per
    // document and edits every line while walking.
    main.fieldDefs() = {FieldDef::string("DOCNO", 20)};
    main.createDataSet();
    detail.fieldDefs() = {FieldDef::string("DOCNO", 20), FieldDef::of("SEQ", FieldType::Integer),
                          FieldDef::string("STATUS", 50)};
    detail.createDataSet();
    // With controls off, the 101,000 appends send no signals.
    main.disableControls();
    detail.disableControls();
    for (int docNo = 0; docNo < 1000; ++docNo) {
        main.append();
        main.fields(0)->setAsString(QString("D%1").arg(docNo, 4, 10, QChar('0')));
        main.post();
    }
    for (int line = 0; line < 100000; ++line) {
        detail.append();
        // 7 and 1000 share no factor, so (line * 7) % 1000 covers each document number once per
        // 1000 lines. Over 100,000 lines that is exactly 100 lines per document.
        detail.fields(0)->setAsString(QString("D%1").arg((line * 7) % 1000, 4, 10, QChar('0')));
        detail.fields(1)->setAsInteger(line);
        detail.post();
    }
    detail.setIndexFieldNames("DocNo");
    detail.setMasterFields("DocNo");
    detail.setMasterSource(&main);
    long total = 0;
    for (main.first(); !main.eof(); main.next()) {
        ASSERT_EQ(detail.recordCount(), 100);
        for (detail.first(); !detail.eof(); detail.next()) {
            // Each line is edited and posted inside its own range. The edit changes STATUS and not
            // DOCNO, so the line stays in the range and next() continues from it.
            detail.edit();
            detail.fields(2)->setAsString("Ok");
            detail.post();
            ++total;
        }
    }
    EXPECT_EQ(total, 100000);
    main.enableControls();
    detail.enableControls();
}

// ---- notifications

TEST_F(DataTest, SignalsNameVisibleRows)
{
    // Each signal carries the 0-based row it affects, counted in the visible order, not the record
    // order.
    ClientDataSet ds;
    defineOptions(ds);
    ds.createDataSet();
    ds.setIndexFieldNames("Seq");
    addOption(ds, 10, "a");
    addOption(ds, 30, "c");

    QSignalSpy inserted(&ds, &ClientDataSet::recordInserted);
    QSignalSpy changed(&ds, &ClientDataSet::recordChanged);
    QSignalSpy removed(&ds, &ClientDataSet::recordRemoved);
    QSignalSpy moved(&ds, &ClientDataSet::cursorMoved);
    QSignalSpy reset(&ds, &ClientDataSet::dataSetChanged);

    // Under the SEQ index, 20 falls between 10 and 30, so the insert and the cursor move both name
    // row 1.
    addOption(ds, 20, "b");   // goes between the two
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(0).toInt(), 1);
    EXPECT_EQ(moved.last().at(0).toInt(), 1);

    ds.last();
    EXPECT_EQ(moved.last().at(0).toInt(), 2);
    ds.edit();
    ds.fieldByName("Content")->setAsString("x");
    ds.post();
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toInt(), 2);

    ds.first();
    ds.deleteRecord();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toInt(), 0);
    // Single-row signals are enough here; no full reset is sent for an insert, edit or delete.
    EXPECT_EQ(reset.count(), 0);

    // Nothing while controls are disabled, then one reset.
    inserted.clear();
    moved.clear();
    // Disabling is nested. Controls come back only at the matching second enableControls, and a
    // single dataSetChanged replaces every change made in between.
    ds.disableControls();
    ds.disableControls();
    addOption(ds, 40, "d");
    ds.first();
    ds.deleteRecord();
    ds.enableControls();
    EXPECT_EQ(reset.count(), 0);
    ds.enableControls();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 0);
    // removed is not cleared above, so its count of 1 is the earlier delete. The delete made with
    // controls off did not add a second.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(column(ds, "Description"), QStringList({"c", "d"}));
}

// A view that knows the rows only through the signals, as a grid model does; after every step its
// copy must equal what the dataset shows.
TEST_F(DataTest, SignalsKeepAFollowerInStep)
{
    // Only the follower's signal handlers keep mirror current. Each row reads as ITEMCODE/DOCNO so
    // that both key and item changes show.
    Documents docs;
    docs.link();
    ClientDataSet& ds = docs.detail;
    QStringList mirror;
    auto text = [&](int row) { return ds.valueAt(row, 1).toStringOrEmpty() + "/" + ds.valueAt(row, 0).toStringOrEmpty(); };
    auto rebuild = [&] {
        mirror.clear();
        for (int r = 0; r < ds.recordCount(); ++r)
            mirror << text(r);
    };
    rebuild();
    QObject::connect(&ds, &ClientDataSet::dataSetChanged, rebuild);
    // The handlers run in place, so valueAt must already show the new state when a signal arrives,
    // and row numbers must be right before later rows are read.
    QObject::connect(&ds, &ClientDataSet::recordInserted, [&](int row) { mirror.insert(row, text(row)); });
    QObject::connect(&ds, &ClientDataSet::recordRemoved, [&](int row) { mirror.removeAt(row); });
    QObject::connect(&ds, &ClientDataSet::recordChanged, [&](int row) { mirror[row] = text(row); });
    auto actual = [&] {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << text(r);
        return out;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"master next", [&] { docs.main.next(); }},
        {"append", [&] { ds.append(); ds.fieldByName("ItemCode")->setAsString("n1"); ds.post(); }},
        {"edit item", [&] { ds.first(); ds.edit(); ds.fieldByName("ItemCode")->setAsString("z"); ds.post(); }},
        {"edit key", [&] { ds.first(); ds.edit(); ds.fieldByName("DocNo")->setAsString("D3"); ds.post(); }},
        {"delete", [&] { ds.last(); ds.deleteRecord(); }},
        {"master first", [&] { docs.main.first(); }},
        {"unlink", [&] { ds.setMasterFields(""); }},
        {"append unlinked", [&] { ds.append(); ds.fieldByName("DocNo")->setAsString("D0"); ds.post(); }},
        {"filter", [&] { ds.setFilter("ItemCode='b'"); ds.setFiltered(true); }},
        {"append filtered out", [&] { ds.append(); ds.fieldByName("DocNo")->setAsString("D1"); ds.fieldByName("ItemCode")->setAsString("q"); ds.post(); }},
        {"edit out of filter", [&] { ds.first(); ds.edit(); ds.fieldByName("ItemCode")->setAsString("bb"); ds.post(); }},
        {"unfilter", [&] { ds.setFiltered(false); }},
        {"reindex", [&] { ds.setIndexFieldNames("ItemCode"); }},
        {"cancelled append", [&] { ds.append(); ds.fieldByName("DocNo")->setAsString("D1"); ds.cancel(); }},
        {"cancelled edit", [&] { ds.edit(); ds.fieldByName("ItemCode")->setAsString("zz"); ds.cancel(); }},
        {"empty", [&] { ds.emptyDataSet(); }},
    };
    // Steps run in order and build on one another, for example the filter step feeds the next two.
    // A failure names the step after which the mirror went wrong.
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_EQ(mirror, actual()) << name;
    }
}

// ---- data packets

TEST_F(DataTest, PacketRoundTripOfEveryType)
{
    // One row holds a value of each field type and a second row holds nulls. The round trip must
    // keep every definition attribute and every value with its variant type.
    DataPacket p;
    p.fields = {FieldDef::string("S", 20), FieldDef::of("I", FieldType::Integer), FieldDef::of("SI", FieldType::SmallInt),
                FieldDef::of("LI", FieldType::LargeInt), FieldDef::of("B", FieldType::Boolean),
                FieldDef::of("F", FieldType::Float), FieldDef::of("C", FieldType::Currency), FieldDef::bcd("N", 15, 4),
                FieldDef::of("D", FieldType::Date), FieldDef::of("DT", FieldType::DateTime),
                FieldDef::of("M", FieldType::Memo), FieldDef::of("BL", FieldType::Blob)};
    p.fields[0].required = true;
    p.rows.append(Row{Variant(QStringLiteral("a\r\nb\tc <&\"'> €")), Variant(-2147483647 - 1), Variant(std::int16_t(-7)),
                      Variant(std::int64_t(9007199254740993LL)), Variant(true), Variant(0.1), Variant(Currency::fromRaw(-12345)),
                      Variant(Decimal(-1234567, 4)), Variant(QDate(1999, 12, 31)),
                      Variant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7), Qt::UTC)),
                      Variant(QStringLiteral("line 1\r\nline 2\ttab ü")), Variant(QByteArray("\x00\xFF\x80z", 4))});
    Row nulls(p.fields.size(), Variant::null());
    // S is required, so the null row gives it an empty string. That is why the null row is written
    // as ROW S="".
    nulls[0] = Variant("");
    p.rows.append(nulls);

    const QByteArray xml = packetToXml(p);
    EXPECT_TRUE(xml.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="S" fieldtype="string" WIDTH="20" required="true"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="C" fieldtype="r8" SUBTYPE="Money"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="N" fieldtype="fixed" WIDTH="15" DECIMALS="4"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="M" fieldtype="bin.hex" SUBTYPE="Text"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="BL" fieldtype="bin.hex" SUBTYPE="Binary"/>)"));
    // Control characters and markup characters become character references in attribute values,
    // while the euro sign stays as UTF-8 text.
    EXPECT_TRUE(xml.contains(R"(S="a&#13;&#10;b&#9;c &lt;&amp;&quot;'&gt; €")"));
    EXPECT_TRUE(xml.contains(R"(N="-123.4567")"));
    EXPECT_TRUE(xml.contains(R"(D="19991231")"));
    EXPECT_TRUE(xml.contains(R"(DT="20240229T23:59:58007")"));
    // Null values are left out of ROW: the second row carries only S.
    EXPECT_TRUE(xml.contains(R"(<ROW S=""/>)"));
    // The writer puts no row state and no line breaks into the packet.
    EXPECT_FALSE(xml.contains("RowState"));
    EXPECT_FALSE(xml.contains('\n'));

    const DataPacketPtr back = packetFromXml(xml);
    ASSERT_EQ(back->fields.size(), p.fields.size());
    for (int i = 0; i < p.fields.size(); ++i) {
        EXPECT_EQ(back->fields[i].name, p.fields[i].name);
        EXPECT_EQ(back->fields[i].type, p.fields[i].type) << i;
        EXPECT_EQ(back->fields[i].size, p.fields[i].size) << i;
        EXPECT_EQ(back->fields[i].scale, p.fields[i].scale) << i;
        EXPECT_EQ(back->fields[i].required, p.fields[i].required) << i;
    }
    ASSERT_EQ(back->rows.size(), 2);
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < p.fields.size(); ++i) {
            EXPECT_EQ(back->rows[r][i].type(), p.rows[r][i].type()) << r << ":" << i;
            EXPECT_EQ(back->rows[r][i], p.rows[r][i]) << r << ":" << i;
        }
    }

    // Through a dataset: the same records again, in record order.
    ClientDataSet ds;
    // setData takes the parsed packet as the dataset's records. Then the index is changed.
    ds.setData(back);
    ds.setIndexFieldNames("S");
    EXPECT_EQ(ds.fieldCount(), 12);
    // xmlData writes records in record order, not index order, so it equals the original text even
    // with the S index active. A loaded packet has no pending changes.
    EXPECT_EQ(ds.xmlData(), xml);
    EXPECT_EQ(ds.changeCount(), 0);
}

// The reader ignores a byte order mark, CRLF line breaks, unknown attributes, row states and the
// letter case of attribute and field names, but refuses broken or unusable packets.
TEST_F(DataTest, PacketReaderIsLenient)
{
    const QByteArray text =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\">\r\n"
        "  <METADATA>\r\n"
        "    <FIELDS>\r\n"
        "      <FIELD attrname=\"Seq\" fieldtype=\"i4\" extra=\"1\"/>\r\n"
        "      <FIELD attrname=\"type\" fieldtype=\"string\" WIDTH=\"10\"/>\r\n"
        "      <FIELD AttrName=\"Description\" FieldType=\"string\" width=\"200\"/>\r\n"
        "      <FIELD attrname=\"CONTENT\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>\r\n"
        "    </FIELDS>\r\n"
        "    <PARAMS LCID=\"1033\"/>\r\n"
        "  </METADATA>\r\n"
        "  <ROWDATA>\r\n"
        "    <ROW RowState=\"4\" SEQ=\"1\" TYPE=\"Memo\" DESCRIPTION=\"UOMList\" CONTENT=\"Q1RODQpQQ1M=\" unknown=\"x\"/>\r\n"
        "    <ROW seq=\"2\" description=\"Icon\"/>\r\n"
        "  </ROWDATA>\r\n"
        "</DATAPACKET>\r\n";
    ClientDataSet ds;
    ds.setData(packetFromXml(text));
    ASSERT_EQ(ds.recordCount(), 2);
    // CONTENT is declared as binary, and its attribute value is read into bytes that the field
    // gives back as the expected text.
    EXPECT_EQ(ds.fieldByName("content")->asString(), "CTN\r\nPCS");
    EXPECT_EQ(ds.fieldByName("Type")->asString(), "Memo");
    ds.next();
    EXPECT_EQ(ds.fieldByName("Seq")->asInteger(), 2);
    EXPECT_TRUE(ds.fieldByName("Content")->isNull());
    // The width is taken from a lower-case "width" attribute with the letter case ignored.
    EXPECT_EQ(ds.fieldByName("Description")->size(), 200);

    // Refused cases: empty text, no XML, the wrong root element, a packet that stops in its
    // metadata, "x" as an i4 value, and an unknown field type.
    for (const QByteArray& bad : {QByteArray(""), QByteArray("plain text"), QByteArray("<other/>"),
                                  QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"),
                                  QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
                                             "</METADATA><ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>"),
                                  QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"nested\"/>"
                                             "</FIELDS></METADATA></DATAPACKET>")}) {
        EXPECT_THROW(packetFromXml(bad), DataSetError) << bad.constData();
    }
}

// A decimal field takes a precision of 1 to 18 and a scale of 0 to its precision, wherever it is
// defined; a packet that asks more is refused by name before any value is read.
TEST_F(DataTest, DecimalFieldLimits)
{
    // A null QString leaves out its attribute or the whole ROW, so a packet can have no width, no
    // decimals or no row.
    auto packet = [](const QString& width, const QString& decimals, const QString& value) {
        QString attrs;
        if (!width.isNull())
            attrs += QString(" WIDTH=\"%1\"").arg(width);
        if (!decimals.isNull())
            attrs += QString(" DECIMALS=\"%1\"").arg(decimals);
        return (QString("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"AMT\" fieldtype=\"fixed\"")
                + attrs + "/></FIELDS><PARAMS/></METADATA><ROWDATA>"
                + (value.isNull() ? QString() : QString("<ROW AMT=\"%1\"/>").arg(value)) + "</ROWDATA></DATAPACKET>")
            .toUtf8();
    };
    // Out-of-range width and decimals pairs are named as precision and scale. Values that cannot
    // be read as numbers are named by their attribute text.
    struct Bad {
        const char* width;
        const char* decimals;
        const char* shown;   // how the error names them
    };
    for (const Bad& c : std::vector<Bad>{{"38", "2", "precision 38 and scale 2"},
                                         {"39", "2", "precision 39 and scale 2"},
                                         {"100", "0", "precision 100 and scale 0"},
                                         {"10", "11", "precision 10 and scale 11"},
                                         {"18", "19", "precision 18 and scale 19"},
                                         {"-1", "0", "precision -1 and scale 0"},
                                         {"10", "-2", "precision 10 and scale -2"},
                                         {"99999999999", "2", "WIDTH \"99999999999\""},
                                         {"18", "4294967298", "DECIMALS \"4294967298\""}}) {
        const QString err = errorOf<DataSetError>([&] { packetFromXml(packet(c.width, c.decimals, "1")); });
        EXPECT_TRUE(err.startsWith("The text is not a valid data packet: ")) << err.toStdString();
        EXPECT_TRUE(err.contains("'AMT'")) << err.toStdString();
        EXPECT_TRUE(err.contains(c.shown)) << err.toStdString();
    }

    // At the limits every digit stays.
    struct Good {
        const char* width;
        const char* decimals;
        const char* value;
    };
    // Each value must come back digit for digit, both from the dataset and after the dataset
    // writes it out and the text is read again.
    for (const Good& c : std::vector<Good>{{"18", "0", "999999999999999999"},
                                           {"18", "0", "-999999999999999999"},
                                           {"18", "18", "0.999999999999999999"},
                                           {"18", "18", "-0.000000000000000001"},
                                           {"18", "4", "99999999999999.9999"},
                                           {"1", "0", "9"},
                                           {"1", "1", "0.5"}}) {
        ClientDataSet ds;
        ds.setData(packetFromXml(packet(c.width, c.decimals, c.value)));
        ASSERT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.fields(0)->asBcd().toPlainString(), c.value);
        EXPECT_EQ(packetFromXml(ds.xmlData())->rows.at(0).at(0).toDecimal().toPlainString(), c.value);
    }
    // A packet without a width keeps reading as before.
    EXPECT_EQ(packetFromXml(packet(QString(), QString(), "12"))->fields.at(0).size, 0);
    // A value beyond the field's digits is refused by value.
    EXPECT_THROW(packetFromXml(packet("18", "0", "1000000000000000000")), DataSetError);

    // Definitions made in code: through FieldDef::bcd, and by hand.
    EXPECT_EQ(errorOf<DataSetError>([] { FieldDef::bcd("QTY", 39, 4); }),
              "Field 'QTY' has precision 39 and scale 4; a decimal field takes a precision of 1 to 18 and a scale "
              "of 0 to its precision");
    ClientDataSet ds;
    // A definition built by hand skips FieldDef::bcd, so the limits are checked when the dataset
    // opens. The failed open leaves the dataset inactive.
    FieldDef f;
    f.name = "RATE";
    f.type = FieldType::Bcd;
    f.size = 15;
    f.scale = 60;
    ds.fieldDefs() = {f};
    EXPECT_TRUE(errorOf<DataSetError>([&] { ds.createDataSet(); }).contains("precision 15 and scale 60"));
    EXPECT_FALSE(ds.active());
}

// An XML error text is put in as it is, whatever it holds.
TEST_F(DataTest, PacketErrorTextIsNotSubstitutedAgain)
{
    // The parser's error text is placed into the message once. The "%1" from the input stays
    // literal, and the position is added at the end.
    const QString err =
        errorOf<DataSetError>([] { packetFromXml("<?xml version=\"1.0\" encoding=\"%1\"?><DATAPACKET/>"); });
    EXPECT_TRUE(err.startsWith("The text is not a valid data packet: %1 ")) << err.toStdString();
    EXPECT_TRUE(err.contains(QRegularExpression("\\(line 1, column [0-9]+\\)$"))) << err.toStdString();
}

// Each failure names the file, and only a real packet file opens the dataset.
TEST_F(DataTest, LoadFromFileNamesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ClientDataSet ds;
    const QString missing = dir.filePath("Common/Options");
    EXPECT_EQ(errorOf<FileError>([&] { ds.loadFromFile(missing); }),
              QString("Cannot open file \"%1\". No such file or directory").arg(missing));
    // A folder fails with some Error subtype, and the dataset stays closed.
    EXPECT_THROW(ds.loadFromFile(dir.path()), Error);   // a folder is no packet file
    EXPECT_FALSE(ds.active());

    const QString notPacket = dir.filePath("notes.txt");
    {
        QFile f(notPacket);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
    // A readable file that is not a packet gives a DataSetError that starts with the file name,
    // before the parser's own reason.
    const QString err = errorOf<DataSetError>([&] { ds.loadFromFile(notPacket); });
    EXPECT_TRUE(err.startsWith(QString("Cannot load file \"%1\".").arg(notPacket))) << err.toStdString();

    ClientDataSet source;
    defineOptions(source);
    source.createDataSet();
    addOption(source, 1, "Icon", "0");
    const QString good = dir.filePath("Options");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The good file holds exactly what xmlData writes, so the load checks a full write and
        // read round trip through a file.
        f.write(source.xmlData());
    }
    ds.loadFromFile(good);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Content")->asString(), "0");
}

int main(int argc, char** argv)
{
    // Creates the Qt core application object before any test runs, so the Qt file and signal code
    // the tests use has an application instance for the whole run.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
