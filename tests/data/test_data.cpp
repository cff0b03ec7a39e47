#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace kd;

namespace {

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
    void SetUp() override
    {
        Regional r;   // the defaults: '.', ',', dd/MM/yyyy, ':'
        Regional::setCurrent(r);
    }
};

// The options table: SEQ, TYPE, DESCRIPTION, CONTENT.
void defineOptions(ClientDataSet& ds)
{
    ds.fieldDefs() = {FieldDef::of("SEQ", FieldType::Integer), FieldDef::string("TYPE", 10),
                      FieldDef::string("DESCRIPTION", 200), FieldDef::of("CONTENT", FieldType::Blob)};
}

void addOption(ClientDataSet& ds, int seq, const QString& description, const QString& content = {})
{
    ds.append();
    ds.fieldByName("Seq")->setAsInteger(seq);
    ds.fieldByName("Type")->setAsString("String");
    ds.fieldByName("Description")->setAsString(description);
    ds.fieldByName("Content")->setAsString(content);
    ds.post();
}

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
    ClientDataSet ds;
    defineOptions(ds);
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.edit(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.append(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.data(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.checkBrowseMode(); }), "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Seq")->setAsInteger(1); }),
              "Cannot perform this operation on a closed dataset");
    EXPECT_EQ(ds.state(), ClientDataSet::State::Inactive);

    ds.createDataSet();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Seq")->setAsInteger(1); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.deleteRecord(); }), "Cannot perform this operation on an empty dataset");

    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Nope"); }), "Field 'Nope' not found");
    ds.setObjectName("cdsMain");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.fieldByName("Nope"); }), "cdsMain: Field 'Nope' not found");
    EXPECT_EQ(ds.findField("Nope"), nullptr);
    EXPECT_EQ(ds.findField("description"), ds.fieldByName("DESCRIPTION"));
    EXPECT_EQ(ds.fieldByName("dEsCrIpTiOn")->fieldName(), "DESCRIPTION");
    EXPECT_EQ(ds.fieldByName("SEQ")->displayLabel(), "SEQ");
}

TEST_F(DataTest, FieldsConvertAndCutToWidth)
{
    ClientDataSet ds;
    ds.fieldDefs() = {FieldDef::string("CHECKED", 1), FieldDef::bcd("DOCAMT", 16, 2), FieldDef::of("DOCDATE", FieldType::Date),
                      FieldDef::of("Status", FieldType::Memo), FieldDef::of("N", FieldType::SmallInt),
                      FieldDef::of("C", FieldType::Currency), FieldDef::bcd("SMALL", 4, 2)};
    ds.fieldDefs()[1].displayLabel = "Amount";
    ds.createDataSet();
    ds.append();
    ds.fieldByName("Checked")->setAsString("True");
    ds.fieldByName("DocAmt")->setAsString("1,234.565");
    ds.fieldByName("DocDate")->setAsString("07/03/2024");
    ds.fieldByName("Status")->setAsString("Ok\r\nCustomer not found");
    ds.fieldByName("N")->setAsString("12");
    ds.fieldByName("C")->setAsFloat(2.5);
    EXPECT_EQ(errorOf<ConvertError>([&] { ds.fieldByName("N")->setAsInteger(70000); }),
              "Could not convert variant of type (Integer) into type (SmallInt)");
    EXPECT_THROW(ds.fieldByName("SMALL")->setAsString("100"), DataSetError);   // two digits before the point at most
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
    ds.fieldByName("DocDate")->setAsString("");
    ds.post();
    EXPECT_TRUE(ds.fieldByName("DocDate")->isNull());
}

TEST_F(DataTest, AppendEditPostCancelDelete)
{
    ClientDataSet ds;
    defineOptions(ds);
    ds.fieldDefs()[1].defaultValue = Variant("String");
    QStringList events;
    ds.beforeInsert = [&](ClientDataSet& d) { events << QString("before:%1").arg(d.state() == ClientDataSet::State::Browse); };
    ds.onNewRecord = [&](ClientDataSet& d) { events << "new:" + d.fieldByName("TYPE")->asString(); };
    ds.afterPost = [&](ClientDataSet& d) { events << QString("post:%1").arg(d.recNo()); };
    ds.createDataSet();

    ds.append();
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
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
    EXPECT_EQ(ds.valueAt(1, 2).toString(), "changed");   // the grid sees the edit while it lasts
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("Description")->asString(), "B");

    ds.mergeChangeLog();
    EXPECT_EQ(ds.changeCount(), 0);
    ds.edit();
    ds.fieldByName("Description")->setAsString("B2");
    ds.post();
    EXPECT_EQ(ds.changeCount(), 1);

    ds.deleteRecord();
    EXPECT_EQ(column(ds, "Description"), QStringList({"A", "C"}));
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldByName("Description")->asString(), "C");
    EXPECT_EQ(ds.changeCount(), 1);   // the edited record is now a deletion
    ds.deleteRecord();
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldByName("Description")->asString(), "A");

    // A walk over every record, as the options store makes it.
    addOption(ds, 5, "E");
    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.fieldByName("Description")->asString();
    EXPECT_EQ(seen, QStringList({"A", "E"}));
    EXPECT_EQ(ds.recNo(), 2);
    ds.setRecNo(7);   // out of range: ignored
    EXPECT_EQ(ds.recNo(), 2);
    ds.prior();
    EXPECT_EQ(ds.recNo(), 1);
    ds.prior();
    EXPECT_TRUE(ds.bof());
}

TEST_F(DataTest, CheckBrowseModeAndRequiredFields)
{
    ClientDataSet ds;
    defineOptions(ds);
    ds.fieldDefs()[2].required = true;
    ds.createDataSet();
    ds.append();   // unmodified: dropped
    ds.checkBrowseMode();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.state(), ClientDataSet::State::Browse);

    ds.append();
    ds.fieldByName("SEQ")->setAsInteger(1);
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.post(); }), "Field 'DESCRIPTION' must have a value");
    EXPECT_EQ(ds.state(), ClientDataSet::State::Insert);
    ds.fieldByName("Description")->setAsString("Key");
    ds.checkBrowseMode();   // modified: posted
    EXPECT_EQ(ds.recordCount(), 1);

    ds.edit();
    ds.fieldByName("Content")->setAsString("x");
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
    ClientDataSet ds;
    defineOptions(ds);
    ds.createDataSet();
    addOption(ds, 1, "Icon", "0");
    addOption(ds, 2, "O'Brien", "first");
    addOption(ds, 3, "LastProject", "P1");
    addOption(ds, 4, "o'brien", "second");
    ds.setIndexFieldNames("SEQ");
    ds.setFilter("Upper(Description)='O''BRIEN' ");
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.fieldByName("Content")->asString(), "first");

    ds.setFilter("  DESCRIPTION = 'Icon'");
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Seq")->asInteger(), 1);
    ds.setFilter("Description='ICON'");   // without Upper the case counts
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.fieldByName("Content")->asString(), "");

    // Upper-casing touches only a to z.
    ds.setFiltered(false);
    addOption(ds, 5, QStringLiteral("straße"));
    ds.setFilter(QStringLiteral("Upper(Description)='STRAßE'"));
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 1);

    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 5);
    EXPECT_THROW(ds.setFilter("Description LIKE 'x'"), DataSetError);
    EXPECT_THROW(ds.setFilter("Upper(Description)='unclosed"), DataSetError);
    ds.setFilter("Upper(Nope)='X'");
    EXPECT_EQ(errorOf<DataSetError>([&] { ds.setFiltered(true); }), "Field 'Nope' not found");
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.recordCount(), 5);
}

// ---- index and master/detail

TEST_F(DataTest, IndexIsStableAndTyped)
{
    ClientDataSet ds;
    defineOptions(ds);
    ds.createDataSet();
    addOption(ds, 10, "b", "1");
    addOption(ds, 9, "a", "2");
    addOption(ds, 100, "b", "3");
    addOption(ds, 9, "B", "4");
    ds.setIndexFieldNames("Seq");
    EXPECT_EQ(column(ds, "Content"), QStringList({"2", "4", "1", "3"}));   // numeric, stable for the two 9s
    ds.setIndexFieldNames("DESCRIPTION");
    EXPECT_EQ(column(ds, "Content"), QStringList({"4", "2", "1", "3"}));   // text order, stable for the two "b"
    ds.setIndexFieldNames("Description;Seq");
    addOption(ds, 1, "b", "5");
    EXPECT_EQ(column(ds, "Content"), QStringList({"4", "2", "5", "1", "3"}));
    EXPECT_EQ(ds.recNo(), 3);   // the posted record, at its place in the order
    ds.setIndexFieldNames("");
    EXPECT_EQ(column(ds, "Content"), QStringList({"1", "2", "3", "4", "5"}));
    EXPECT_THROW(ds.setIndexFieldNames("Nope"), DataSetError);
}

namespace {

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
    Documents docs;
    docs.link();
    docs.main.first();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"b", "d"}));
    docs.main.next();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"a", "c"}));
    EXPECT_EQ(docs.detail.recNo(), 1);
    docs.main.next();
    EXPECT_TRUE(docs.detail.isEmpty());
    docs.main.setRecNo(1);
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"b", "d"}));

    // A new line takes the master's key and stays in the range.
    docs.detail.append();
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
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"a", "b", "c"}));   // equal keys stay in record order

    // A master whose key changes by an edit shows its new key's lines.
    docs.main.edit();
    docs.main.fieldByName("DocNo")->setAsString("D9");
    docs.main.post();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"orphan"}));

    // Two headers with the same number share the lines.
    docs.main.append();
    docs.main.fieldByName("DocNo")->setAsString("D9");
    docs.main.post();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"orphan"}));

    // Unlinked: every line, in index order.
    docs.detail.setMasterFields("");
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"a", "b", "c", "d", "e", "orphan"}));
    docs.main.first();
    EXPECT_EQ(docs.detail.recordCount(), 6);

    // Relinking while the master's controls are disabled still follows the master.
    docs.detail.setMasterFields("DocNo");
    docs.main.disableControls();
    docs.main.first();
    EXPECT_EQ(column(docs.detail, "ItemCode"), QStringList({"d", "e"}));
    docs.main.enableControls();

    docs.main.close();
    EXPECT_TRUE(docs.detail.isEmpty());
}

TEST_F(DataTest, DetailRangeFollowsABigMasterQuickly)
{
    // 1,000 documents of 100 lines each: walking every document must not sort the lines again.
    ClientDataSet main, detail;
    main.fieldDefs() = {FieldDef::string("DOCNO", 20)};
    main.createDataSet();
    detail.fieldDefs() = {FieldDef::string("DOCNO", 20), FieldDef::of("SEQ", FieldType::Integer),
                          FieldDef::string("STATUS", 50)};
    detail.createDataSet();
    main.disableControls();
    detail.disableControls();
    for (int docNo = 0; docNo < 1000; ++docNo) {
        main.append();
        main.fields(0)->setAsString(QString("D%1").arg(docNo, 4, 10, QChar('0')));
        main.post();
    }
    for (int line = 0; line < 100000; ++line) {
        detail.append();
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
    EXPECT_EQ(reset.count(), 0);

    // Nothing while controls are disabled, then one reset.
    inserted.clear();
    moved.clear();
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
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(moved.count(), 0);
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(column(ds, "Description"), QStringList({"c", "d"}));
}

// A view that knows the rows only through the signals, as a grid model does; after every step its
// copy must equal what the dataset shows.
TEST_F(DataTest, SignalsKeepAFollowerInStep)
{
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
    for (const auto& [name, step] : steps) {
        step();
        EXPECT_EQ(mirror, actual()) << name;
    }
}

// ---- data packets

TEST_F(DataTest, PacketRoundTripOfEveryType)
{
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
    nulls[0] = Variant("");
    p.rows.append(nulls);

    const QByteArray xml = packetToXml(p);
    EXPECT_TRUE(xml.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><DATAPACKET Version="2.0"><METADATA><FIELDS>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="S" fieldtype="string" WIDTH="20" required="true"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="C" fieldtype="r8" SUBTYPE="Money"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="N" fieldtype="fixed" WIDTH="15" DECIMALS="4"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="M" fieldtype="bin.hex" SUBTYPE="Text"/>)"));
    EXPECT_TRUE(xml.contains(R"(<FIELD attrname="BL" fieldtype="bin.hex" SUBTYPE="Binary"/>)"));
    EXPECT_TRUE(xml.contains(R"(S="a&#13;&#10;b&#9;c &lt;&amp;&quot;'&gt; €")"));
    EXPECT_TRUE(xml.contains(R"(N="-123.4567")"));
    EXPECT_TRUE(xml.contains(R"(D="19991231")"));
    EXPECT_TRUE(xml.contains(R"(DT="20240229T23:59:58007")"));
    EXPECT_TRUE(xml.contains(R"(<ROW S=""/>)"));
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
    ds.setData(back);
    ds.setIndexFieldNames("S");
    EXPECT_EQ(ds.fieldCount(), 12);
    EXPECT_EQ(ds.xmlData(), xml);
    EXPECT_EQ(ds.changeCount(), 0);
}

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
    EXPECT_EQ(ds.fieldByName("content")->asString(), "CTN\r\nPCS");
    EXPECT_EQ(ds.fieldByName("Type")->asString(), "Memo");
    ds.next();
    EXPECT_EQ(ds.fieldByName("Seq")->asInteger(), 2);
    EXPECT_TRUE(ds.fieldByName("Content")->isNull());
    EXPECT_EQ(ds.fieldByName("Description")->size(), 200);

    for (const QByteArray& bad : {QByteArray(""), QByteArray("plain text"), QByteArray("<other/>"),
                                  QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/>"),
                                  QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
                                             "</METADATA><ROWDATA><ROW A=\"x\"/></ROWDATA></DATAPACKET>"),
                                  QByteArray("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"nested\"/>"
                                             "</FIELDS></METADATA></DATAPACKET>")}) {
        EXPECT_THROW(packetFromXml(bad), DataSetError) << bad.constData();
    }
}

TEST_F(DataTest, LoadFromFileNamesTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ClientDataSet ds;
    const QString missing = dir.filePath("Common/Options");
    EXPECT_EQ(errorOf<FileError>([&] { ds.loadFromFile(missing); }),
              QString("Cannot open file \"%1\". No such file or directory").arg(missing));
    EXPECT_THROW(ds.loadFromFile(dir.path()), Error);   // a folder is no packet file
    EXPECT_FALSE(ds.active());

    const QString notPacket = dir.filePath("notes.txt");
    {
        QFile f(notPacket);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("hello");
    }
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
        f.write(source.xmlData());
    }
    ds.loadFromFile(good);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName("Content")->asString(), "0");
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
