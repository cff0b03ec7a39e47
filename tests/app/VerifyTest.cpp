// The Verify command of an import window: code mapping in both layouts, the record checks, the
// findings written into documents and lines, and a run that fails midway. The window's datasets are
// filled directly, as a load leaves them; the checks run against a real company database.

#include "CallRecorder.h"
#include "TestCompany.h"

#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "app/fmSLIV.h"
#include "data/ClientDataSet.h"

#include <QMap>
#include <QProgressBar>
#include <QPushButton>

#include <initializer_list>
#include <iterator>
#include <utility>

using namespace kd;

namespace {

const QString CRLF = QStringLiteral("\r\n");

class VerifyTest : public AppTest {
protected:
    using Values = std::initializer_list<std::pair<const char*, Variant>>;

    void SetUp() override
    {
        AppTest::SetUp();
        // Customers found by their remarks, items by their notes; units of each item.
        exec(QStringLiteral(
            "UPDATE AR_Customer SET Remark='OUTLET A1' WHERE Code='300-A001';"
            "UPDATE AR_Customer SET Remark='O''NEIL B1' WHERE Code='300-B001';"
            "UPDATE ST_ITEM SET NOTE='D-ANT01' WHERE Code='ANT';"
            "UPDATE ST_ITEM SET NOTE='D-BIS01' WHERE Code='BIS';"
            "INSERT INTO ST_ITEM_UOM (CODE, UOM) VALUES ('ANT', 'PCS'), ('ANT', 'CTN'), ('BIS', 'PCS');"
            "INSERT INTO AR_IV (DocKey, DocNo, DocNoEx, DocDate, Code, DocAmt) VALUES"
            " (1, 'IV-OLD1', 'EX-OLD1', '2026-01-01', '300-A001', 10);"));
    }

    // Starts the program and opens an invoice window on options holding these records.
    void open(const QList<QPair<QString, QString>>& options, int layout)
    {
        writeOptions(programOptionsPath(), options);
        start();
        ASSERT_NE(fmMain, nullptr);
        w = TfmSLIV::create(*fmMain, DocumentKind::invoice());
        w->AFType = Layout(layout);
    }
    // Options written after the window opened: the run reads them afresh.
    void setOptions(const QList<QPair<QString, QString>>& options) { writeOptions(fmMain->sOptionPath, options); }

    static void add(ClientDataSet* ds, Values values)
    {
        ds->append();
        for (const auto& [name, value] : values)
            ds->fieldByName(QString::fromLatin1(name))->setValue(value);
        ds->post();
    }
    void header(Values values) { add(w->cdsMain, values); }
    void line(Values values) { add(w->cdsDetail, values); }

    // A document's field, found by its number.
    QString doc(const QString& docNo, const char* field)
    {
        for (w->cdsMain->first(); !w->cdsMain->eof(); w->cdsMain->next())
            if (w->cdsMain->fieldByName(QStringLiteral("DOCNO"))->asString() == docNo)
                return w->cdsMain->fieldByName(QString::fromLatin1(field))->asString();
        return QStringLiteral("<no document>");
    }
    // Fields of the lines of a document, in order, joined by "|".
    QStringList lines(const QString& docNo, const char* field)
    {
        QStringList out;
        w->UnLinkData();
        for (w->cdsDetail->first(); !w->cdsDetail->eof(); w->cdsDetail->next())
            if (w->cdsDetail->fieldByName(QStringLiteral("DOCNO"))->asString() == docNo)
                out << w->cdsDetail->fieldByName(QString::fromLatin1(field))->asString();
        w->LinkData();
        return out;
    }

    void verify()
    {
        part<QPushButton>(w, "btnVerify")->setEnabled(true);
        part<QPushButton>(w, "btnVerify")->click();
    }

    TfmSLIV* w = nullptr;
};

// The fixed-width layout with every mapping through the database: outlet ids to customers by
// remark (without regard to case), firm codes to items by note (as they stand), units by the list.
TEST_F(VerifyTest, FixedWidthMapsCodesAndWritesTheFindings)
{
    open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
          {QStringLiteral("OutletIDAsCompCode"), QStringLiteral("0")},
          {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("0")},
          {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("0")},
          {QStringLiteral("UOMList"), QStringLiteral("CTN\r\nPCS\r\n")}},
         0);
    // D1: known customer (outlet in lower case); one good line, one whose code has the wrong case.
    header({{"Checked", "T"}, {"DOCNO", "D1"}, {"COMPANYNAME", "a1"}});
    line({{"DOCNO", "D1"}, {"REMARK1", "D-ANT01"}, {"REMARK2", "PCS"}, {"TAX", "SR"}});
    line({{"DOCNO", "D1"}, {"REMARK1", "d-ant01"}, {"REMARK2", "PCS"}, {"TAX", "DS"},
          {"ITEMCODE", "OLD"}, {"UOM", "X"}});
    // IV-OLD1: the number is taken and the outlet is unknown; no lines.
    header({{"Checked", "T"}, {"DOCNO", "IV-OLD1"}, {"COMPANYNAME", "NOWHERE"}});
    // D3: not checked: left as it was.
    header({{"Checked", "F"}, {"DOCNO", "D3"}, {"COMPANYNAME", "a1"}, {"Status", "earlier"}, {"CODE", "KEEP"}});
    line({{"DOCNO", "D3"}, {"REMARK1", "D-ANT01"}, {"STATUS", "earlier"}});
    // D4: the number is taken, everything else passes; a quote in the outlet id stays in its literal.
    header({{"Checked", "T"}, {"DOCNO", "D4"}, {"COMPANYNAME", "o'neil"}});
    line({{"DOCNO", "D4"}, {"REMARK1", "D-BIS01"}, {"REMARK2", "CTN"}, {"TAX", "ds"}});
    exec(QStringLiteral("INSERT INTO AR_IV (DocKey, DocNo, DocDate, Code) VALUES (2, 'D4', '2026-01-02', '300-B001')"));
    w->LinkData();

    verify();
    EXPECT_EQ(shownTexts(), QStringList());

    EXPECT_EQ(doc("D1", "CODE"), QStringLiteral("300-A001"));
    EXPECT_EQ(doc("D1", "Status"), QStringLiteral("Ok") + CRLF);   // the lines' findings never reach it
    EXPECT_EQ(doc("D1", "Checked"), QStringLiteral("F"));
    EXPECT_EQ(doc("D1", "HADDS"), QStringLiteral("T"));           // also from a failing line
    EXPECT_EQ(lines("D1", "ITEMCODE"), (QStringList{"ANT", "OLD"}));
    EXPECT_EQ(lines("D1", "UOM"), (QStringList{"CTN", "X"}));      // the earlier list unit wins
    EXPECT_EQ(lines("D1", "STATUS"), (QStringList{QStringLiteral("Ok") + CRLF, QStringLiteral("No Item Code Found") + CRLF}));

    EXPECT_EQ(doc("IV-OLD1", "Status"), QStringLiteral("Document Already Existed") + CRLF
                                            + QStringLiteral("No Company Code Found") + CRLF);
    EXPECT_EQ(doc("IV-OLD1", "Checked"), QStringLiteral("F"));
    EXPECT_EQ(doc("IV-OLD1", "HADDS"), QStringLiteral("F"));
    EXPECT_EQ(doc("IV-OLD1", "CODE"), QString());

    EXPECT_EQ(doc("D3", "Status"), QStringLiteral("earlier"));
    EXPECT_EQ(doc("D3", "CODE"), QStringLiteral("KEEP"));
    EXPECT_EQ(doc("D3", "HADDS"), QString());
    EXPECT_EQ(lines("D3", "STATUS"), QStringList{"earlier"});

    EXPECT_EQ(doc("D4", "CODE"), QStringLiteral("300-B001"));
    EXPECT_EQ(doc("D4", "Status"), QStringLiteral("Document Already Existed") + CRLF);
    EXPECT_EQ(doc("D4", "Checked"), QStringLiteral("T"));
    EXPECT_EQ(doc("D4", "HADDS"), QStringLiteral("F"));           // "ds" is no deemed supply
    EXPECT_EQ(lines("D4", "UOM"), QStringList{"PCS"});             // no CTN: the list's next unit

    // The run ends on the first document with Post enabled and the progress window hidden; every
    // document, checked or not, moved the bar.
    w->cdsMain->first();
    EXPECT_TRUE(part<QPushButton>(w, "btnPost")->isEnabled());
    EXPECT_FALSE(fmProgressBar->isVisible());
    EXPECT_EQ(fmProgressBar->windowTitle(), QStringLiteral("Verifying Document No :- D4"));
    EXPECT_EQ(fmProgressBar->gOverall->maximum(), 4);
    EXPECT_EQ(fmProgressBar->gOverall->value(), 4);
}

// The bar-separated layout with the firm's own codes: CODE stays as loaded, the outlet switch is
// never read, the existing-document check uses DocNoEx, and "DovanCodeAsItemCode" checks items
// only when it is exactly 1.
TEST_F(VerifyTest, BarSeparatedTakesTheFirmsCodes)
{
    struct Case {
        const char* itemSwitch;
        QString missingItemStatus;
    };
    for (const Case& c : {Case{"1", QStringLiteral("No Item Code Found\r\nInvalid UOM\r\n")},
                          Case{"2", QStringLiteral("Invalid UOM\r\n")}}) {
        SCOPED_TRACE(c.itemSwitch);
        open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("0")},
              {QStringLiteral("DovanCodeAsItemCode"), QString::fromLatin1(c.itemSwitch)},
              {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("1")}},
             1);
        header({{"Checked", "T"}, {"DOCNO", "EX-OLD1"}, {"CODE", "300-B001"}, {"COMPANYNAME", "a1"}});
        line({{"DOCNO", "EX-OLD1"}, {"REMARK1", "ANT"}, {"REMARK2", "PCS"}});
        line({{"DOCNO", "EX-OLD1"}, {"REMARK1", "NOPE"}, {"REMARK2", "CTN"}});
        header({{"Checked", "T"}, {"DOCNO", "B2"}, {"CODE", "NOBODY"}});
        w->LinkData();

        verify();
        EXPECT_EQ(shownTexts(), QStringList());
        EXPECT_EQ(doc("EX-OLD1", "CODE"), QStringLiteral("300-B001"));
        EXPECT_EQ(doc("EX-OLD1", "Status"), QStringLiteral("Document Already Existed") + CRLF);
        EXPECT_EQ(doc("EX-OLD1", "Checked"), QStringLiteral("F"));
        EXPECT_EQ(lines("EX-OLD1", "ITEMCODE"), (QStringList{"ANT", "NOPE"}));
        EXPECT_EQ(lines("EX-OLD1", "UOM"), (QStringList{"PCS", "CTN"}));
        EXPECT_EQ(lines("EX-OLD1", "STATUS"), (QStringList{QStringLiteral("Ok") + CRLF, c.missingItemStatus}));
        EXPECT_EQ(doc("B2", "CODE"), QStringLiteral("NOBODY"));
        EXPECT_EQ(doc("B2", "Status"), QStringLiteral("No Company Code Found") + CRLF);
        stop();
    }
}

// The code mappings search for the firm's code as it stands: a blank code maps to nothing and
// costs no query; '%', '_' and the escape character '\' match only themselves; a quote stays in
// its literal; a code in two rows takes the first row the server returns.
TEST_F(VerifyTest, CodesMapOnlyToRowsThatHoldThemAsTheyStand)
{
    exec(QStringLiteral(
        "INSERT INTO ST_ITEM (Code, NOTE) VALUES ('WILD', 'DV1X001'), ('UNDER', 'DV1_001'), ('PCT', 'DV1%OFF'),"
        " ('K9', 'K9'), ('BSL', 'K\\9');"
        "INSERT INTO ST_ITEM_UOM (CODE, UOM) VALUES ('WILD', 'PCS'), ('UNDER', 'PCS'), ('PCT', 'PCS'),"
        " ('K9', 'PCS'), ('BSL', 'PCS');"));
    open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
          {QStringLiteral("OutletIDAsCompCode"), QStringLiteral("0")},
          {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("0")},
          {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("1")}},
         0);
    auto sql = recordSql(w->ComServer);

    struct Case {
        const char* code;
        const char* customer;   // empty: "No Company Code Found"
        const char* item;       // empty: "No Item Code Found"
    };
    const Case cases[] = {
        {"", "", ""},
        {"   ", "", ""},
        {"%", "", "PCT"},
        {"_", "", "UNDER"},
        {"DV1_001", "", "UNDER"},
        {"DV1%", "", "PCT"},
        {"K\\9", "", "BSL"},
        {"o'neil", "300-B001", ""},
        {"1", "300-A001", "ANT"},   // in both customers' remarks and both items' notes
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString docNo = QStringLiteral("C%1").arg(++n);
        header({{"Checked", "T"}, {"DOCNO", docNo}, {"COMPANYNAME", c.code}});
        line({{"DOCNO", docNo}, {"REMARK1", c.code}, {"REMARK2", "PCS"}});
    }
    w->LinkData();

    verify();
    EXPECT_EQ(shownTexts(), QStringList());
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString docNo = QStringLiteral("C%1").arg(++n);
        const QString customer = QString::fromLatin1(c.customer), item = QString::fromLatin1(c.item);
        EXPECT_EQ(doc(docNo, "CODE"), customer);
        EXPECT_EQ(doc(docNo, "Status"), (customer.isEmpty() ? QStringLiteral("No Company Code Found") : QStringLiteral("Ok")) + CRLF);
        EXPECT_EQ(lines(docNo, "ITEMCODE"), QStringList{item});
        EXPECT_EQ(lines(docNo, "STATUS"), QStringList{(item.isEmpty() ? QStringLiteral("No Item Code Found") : QStringLiteral("Ok")) + CRLF});
    }

    // One customer and one item query for each code that is not blank; the escape character is
    // named in the query.
    EXPECT_EQ(sql->size(), 2 * (int(std::size(cases)) - 2)) << sql->join(u'\n').toStdString();
    EXPECT_TRUE(sql->contains(QStringLiteral("SELECT Code FROM ST_Item WHERE NOTE LIKE '%DV1\\_001%' ESCAPE '\\' ")))
        << sql->join(u'\n').toStdString();
    EXPECT_TRUE(sql->contains(
        QStringLiteral("SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%O''NEIL%' ESCAPE '\\' ")))
        << sql->join(u'\n').toStdString();
}

// A blank line in the unit list is no unit: it would be contained in every unit of the item.
TEST_F(VerifyTest, BlankLineOfTheUnitListIsSkipped)
{
    exec(QStringLiteral("INSERT INTO ST_ITEM (Code, NOTE) VALUES ('GUM', 'D-GUM01');"
                        "INSERT INTO ST_ITEM_UOM (CODE, UOM) VALUES ('GUM', 'BOX'), ('GUM', 'PCS');"));
    open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
          {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("1")},
          {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("0")},
          {QStringLiteral("UOMList"), QStringLiteral("CTN\r\n\r\nPCS\r\n")}},
         1);
    header({{"Checked", "T"}, {"DOCNO", "G1"}, {"CODE", "300-A001"}});
    line({{"DOCNO", "G1"}, {"REMARK1", "GUM"}, {"REMARK2", "CTN"}});
    w->LinkData();
    verify();
    EXPECT_EQ(lines("G1", "UOM"), QStringList{"PCS"});
    EXPECT_EQ(lines("G1", "STATUS"), QStringList{QStringLiteral("Ok") + CRLF});
}

// An empty unit list leaves the firm's unit, and the unit check decides.
TEST_F(VerifyTest, EmptyUnitListKeepsTheFirmsUnit)
{
    open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
          {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("1")},
          {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("0")}},
         1);
    header({{"Checked", "T"}, {"DOCNO", "E1"}, {"CODE", "300-A001"}});
    line({{"DOCNO", "E1"}, {"REMARK1", "BIS"}, {"REMARK2", "PCS"}});
    line({{"DOCNO", "E1"}, {"REMARK1", "BIS"}, {"REMARK2", "CTN"}});
    w->LinkData();
    verify();
    EXPECT_EQ(lines("E1", "UOM"), (QStringList{"PCS", "CTN"}));
    EXPECT_EQ(lines("E1", "STATUS"), (QStringList{QStringLiteral("Ok") + CRLF, QStringLiteral("Invalid UOM") + CRLF}));
    EXPECT_EQ(doc("E1", "Checked"), QStringLiteral("F"));
}

// A switch that is absent or not a number ends the run with a conversion error where it is first
// needed; what was written before stays, and the run's closing steps still happen.
TEST_F(VerifyTest, MissingSwitchEndsTheRunWhereItIsNeeded)
{
    open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
          {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("1")}},
         1);
    header({{"Checked", "T"}, {"DOCNO", "M1"}, {"CODE", "300-A001"}});
    line({{"DOCNO", "M1"}, {"REMARK1", ""}, {"REMARK2", "PCS"}});      // blank item: no unit switch needed
    line({{"DOCNO", "M1"}, {"REMARK1", "ANT"}, {"REMARK2", "PCS"}});   // needs "DovanUOMAsUOM"
    header({{"Checked", "T"}, {"DOCNO", "M2"}, {"CODE", "300-A001"}});
    w->LinkData();

    verify();
    EXPECT_EQ(shownTexts(), QStringList{"Could not convert variant of type (UnicodeString) into type (Double)"});
    EXPECT_EQ(w->cdsMain->recNo(), 1);
    EXPECT_EQ(w->cdsMain->state(), ClientDataSet::State::Browse);
    EXPECT_EQ(w->cdsDetail->state(), ClientDataSet::State::Browse);
    EXPECT_EQ(doc("M1", "Status"), QStringLiteral("Ok") + CRLF);
    EXPECT_EQ(doc("M1", "Checked"), QStringLiteral("F"));              // from the blank line
    EXPECT_EQ(lines("M1", "STATUS"), (QStringList{QStringLiteral("No Item Code Found") + CRLF, QString()}));
    EXPECT_EQ(lines("M1", "ITEMCODE"), (QStringList{QString(), QStringLiteral("ANT")}));
    EXPECT_EQ(doc("M1", "HADDS"), QString());                          // never reached
    EXPECT_EQ(doc("M2", "Status"), QString());
    EXPECT_TRUE(part<QPushButton>(w, "btnPost")->isEnabled());
    EXPECT_FALSE(fmProgressBar->isVisible());

    // "DocNoAsDocNo" that is not a number stops at the first checked document.
    dialogs->shown.clear();
    setOptions({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("yes")}});
    part<QPushButton>(w, "btnPost")->setEnabled(false);
    verify();
    EXPECT_EQ(shownTexts(), QStringList{"Could not convert variant of type (UnicodeString) into type (Double)"});
    EXPECT_TRUE(part<QPushButton>(w, "btnPost")->isEnabled());
}

// With nothing checked nothing is written, and Post is enabled all the same.
TEST_F(VerifyTest, NothingCheckedWritesNothing)
{
    open({}, 0);
    header({{"Checked", "F"}, {"DOCNO", "N1"}, {"COMPANYNAME", "a1"}});
    header({{"DOCNO", "N2"}, {"COMPANYNAME", "a1"}});
    w->LinkData();
    verify();
    EXPECT_EQ(shownTexts(), QStringList());
    EXPECT_EQ(doc("N1", "CODE"), QString());
    EXPECT_EQ(doc("N2", "Status"), QString());
    EXPECT_TRUE(part<QPushButton>(w, "btnPost")->isEnabled());
    EXPECT_EQ(fmProgressBar->gOverall->value(), 2);
}

// A batch whose outlets and items repeat: every record as the run has always written it, from
// the run's answers to the questions it asks again (the same outlet in another case, the same item
// on several lines and documents, blank outlets, a number taken twice).
TEST_F(VerifyTest, RepeatedQuestionsGiveTheSameFindings)
{
    exec(QStringLiteral("INSERT INTO ST_ITEM (Code, NOTE) VALUES ('NOU', 'D-NOU01');"));
    open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
          {QStringLiteral("OutletIDAsCompCode"), QStringLiteral("0")},
          {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("0")},
          {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("0")},
          {QStringLiteral("UOMList"), QStringLiteral("CTN\r\nBOX\r\nPCS\r\n")}},
         0);
    const QString ok = QStringLiteral("Ok") + CRLF, exists = QStringLiteral("Document Already Existed") + CRLF,
                  noCompany = QStringLiteral("No Company Code Found") + CRLF,
                  noItem = QStringLiteral("No Item Code Found") + CRLF, badUnit = QStringLiteral("Invalid UOM") + CRLF;
    struct Document {
        const char* docNo;
        const char* checked;
        const char* outlet;
        // as the run leaves it
        QString code, status, checkedAfter, hadDS;
    };
    struct DocLine {
        const char* docNo;
        const char* firmCode;
        const char* firmUnit;
        const char* tax;
        // as the run leaves it
        QString itemCode, unit, status;
    };
    const Document documents[] = {
        {"R1", "T", "a1", "300-A001", ok, "F", "T"},
        {"R2", "T", "A1", "300-A001", ok, "F", "F"},
        {"IV-OLD1", "T", "zz", "", exists + noCompany, "F", "F"},
        {"IV-OLD1", "T", "o'neil", "300-B001", exists, "T", "F"},
        {"R4", "F", "a1", "KEEP", "earlier", "F", ""},
        {"R5", "T", "ZZ", "", noCompany, "F", "F"},
        {"R6", "T", "  ", "", noCompany, "F", "F"},
        {"R7", "T", "", "", noCompany, "F", "T"},
    };
    const DocLine docLines[] = {
        {"R1", "D-ANT01", "CTN", "SR", "ANT", "CTN", ok},
        {"R1", "D-BIS01", "CTN", "DS", "BIS", "PCS", ok},
        {"R1", "D-ANT01", "PCS", "SR", "ANT", "CTN", ok},
        {"R1", "D-NONE", "CTN", "SR", "", "", noItem},
        {"R1", "D-NOU01", "PCS", "SR", "NOU", "PCS", badUnit},
        {"R2", "D-ANT01", "CTN", "SR", "ANT", "CTN", ok},
        {"R2", "D-NONE", "PCS", "SR", "", "", noItem},
        {"R2", "", "PCS", "SR", "", "", noItem},
        {"IV-OLD1", "D-BIS01", "CTN", "SR", "BIS", "PCS", ok},
        {"R4", "D-ANT01", "CTN", "SR", "", "", "earlier"},
        {"R5", "D-BIS01", "PCS", "SR", "BIS", "PCS", ok},
        {"R5", "d-ant01", "CTN", "SR", "", "", noItem},
        {"R6", "D-NOU01", "CTN", "SR", "NOU", "CTN", badUnit},
        {"R7", "D-BIS01", "PCS", "DS", "BIS", "PCS", ok},
        {"R7", "D-NOU01", "CTN", "SR", "NOU", "CTN", badUnit},
    };
    for (const Document& d : documents) {
        header({{"Checked", d.checked}, {"DOCNO", d.docNo}, {"COMPANYNAME", d.outlet}});
        if (QByteArray(d.checked) == "F") {
            w->cdsMain->edit();
            w->cdsMain->fieldByName(QStringLiteral("CODE"))->setAsString(QStringLiteral("KEEP"));
            w->cdsMain->fieldByName(QStringLiteral("Status"))->setAsString(QStringLiteral("earlier"));
            w->cdsMain->post();
        }
    }
    for (const DocLine& l : docLines) {
        line({{"DOCNO", l.docNo}, {"REMARK1", l.firmCode}, {"REMARK2", l.firmUnit}, {"TAX", l.tax}});
        if (QByteArray(l.docNo) == "R4") {
            w->cdsDetail->edit();
            w->cdsDetail->fieldByName(QStringLiteral("STATUS"))->setAsString(QStringLiteral("earlier"));
            w->cdsDetail->post();
        }
    }
    w->LinkData();
    // The texts that reach each server object.
    auto calls = CallRecorder::wrap(fmMain->BizApp, QStringLiteral("BizApp"));
    CallRecorder::wrap(w->ComServer, QStringLiteral("ComServer"), calls);
    auto queries = [&] {
        QMap<QString, int> out;
        for (const QString& call : *calls)
            if (call.contains(QStringLiteral("DBManager.Execute(")))
                ++out[QString(call).remove(QStringLiteral("DBManager.Execute(")).chopped(1)];
        calls->clear();
        return out;
    };

    verify();
    EXPECT_EQ(shownTexts(), QStringList());
    // Each question once; only the existing-document check is asked at every document.
    const QMap<QString, int> asked = queries();
    for (auto it = asked.begin(); it != asked.end(); ++it)
        EXPECT_EQ(it.value(), it.key().contains(QStringLiteral("IV-OLD1")) ? 2 : 1) << it.key().toStdString();
    EXPECT_EQ(asked.size(), 28) << QStringList(asked.keys()).join(u'\n').toStdString();
    EXPECT_EQ(asked.value(QStringLiteral("ComServer SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%A1%' ESCAPE '\\' ")), 1);
    EXPECT_EQ(asked.value(QStringLiteral("BizApp SELECT Code FROM AR_Customer WHERE Code=''")), 1);
    EXPECT_EQ(asked.value(QStringLiteral("ComServer SELECT UOM FROM ST_ITEM_UOM WHERE CODE='BIS' AND UOM CONTAINING 'CTN'")), 1);
    EXPECT_EQ(asked.value(QStringLiteral("BizApp SELECT UOM FROM ST_ITEM_UOM WHERE CODE='NOU' AND UOM='CTN'")), 1);
    int row = 0;
    for (w->cdsMain->first(); !w->cdsMain->eof(); w->cdsMain->next(), ++row) {
        const Document& d = documents[row];
        SCOPED_TRACE(row);
        EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("CODE"))->asString(), d.code);
        EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("Status"))->asString(), d.status);
        EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("Checked"))->asString(), d.checkedAfter);
        EXPECT_EQ(w->cdsMain->fieldByName(QStringLiteral("HADDS"))->asString(), d.hadDS);
    }
    EXPECT_EQ(row, int(std::size(documents)));
    for (const char* docNo : {"R1", "R2", "IV-OLD1", "R4", "R5", "R6", "R7"}) {
        SCOPED_TRACE(docNo);
        QStringList itemCodes, units, statuses;
        for (const DocLine& l : docLines) {
            if (QByteArray(l.docNo) == docNo) {
                itemCodes << l.itemCode;
                units << l.unit;
                statuses << l.status;
            }
        }
        EXPECT_EQ(lines(QString::fromLatin1(docNo), "ITEMCODE"), itemCodes);
        EXPECT_EQ(lines(QString::fromLatin1(docNo), "UOM"), units);
        EXPECT_EQ(lines(QString::fromLatin1(docNo), "STATUS"), statuses);
    }

    // The next run asks afresh.
    verify();
    EXPECT_EQ(queries().value(QStringLiteral("ComServer SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%O''NEIL%' ESCAPE '\\' ")), 1);
}

// The queries of a run in the order the two server objects receive them: the frame's for the record
// checks, the window's for the code mappings. A null document number costs no query; each switch
// is read where it is needed.
TEST_F(VerifyTest, QueriesGoToTheirServersInOrder)
{
    open({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("1")},
          {QStringLiteral("OutletIDAsCompCode"), QStringLiteral("0")},
          {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("0")},
          {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("0")},
          {QStringLiteral("UOMList"), QStringLiteral("BOX\r\nPCS\r\n")}},
         0);
    header({{"Checked", "T"}, {"DOCNO", "Q1"}, {"COMPANYNAME", "a1"}});
    line({{"DOCNO", "Q1"}, {"REMARK1", "D-ANT01"}, {"REMARK2", "CTN"}});
    line({{"DOCNO", "Q1"}, {"REMARK1", "D-NONE"}, {"REMARK2", "CTN"}});
    header({{"Checked", "T"}, {"COMPANYNAME", "b1"}});
    w->LinkData();
    auto calls = CallRecorder::wrap(fmMain->BizApp, QStringLiteral("BizApp"));
    CallRecorder::wrap(w->ComServer, QStringLiteral("ComServer"), calls);
    // The texts executed, one a line, each after the name of its server object.
    auto queries = [&] {
        QStringList out;
        for (const QString& call : *calls)
            if (call.contains(QStringLiteral("DBManager.Execute(")))
                out << QString(call).remove(QStringLiteral("DBManager.Execute(")).chopped(1);
        calls->clear();
        return out.join(u'\n').toStdString();
    };
    auto joined = [](const QStringList& texts) { return texts.join(u'\n').toStdString(); };

    verify();
    EXPECT_EQ(shownTexts(), QStringList());
    EXPECT_EQ(queries(), joined({
        "BizApp SELECT DocNo FROM AR_IV WHERE DocNo='Q1'",
        "ComServer SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%A1%' ESCAPE '\\' ",
        "BizApp SELECT Code FROM AR_Customer WHERE Code='300-A001'",
        "ComServer SELECT Code FROM ST_Item WHERE NOTE LIKE '%D-ANT01%' ESCAPE '\\' ",
        "ComServer SELECT UOM FROM ST_ITEM_UOM WHERE CODE='ANT' AND UOM CONTAINING 'BOX'",
        "ComServer SELECT UOM FROM ST_ITEM_UOM WHERE CODE='ANT' AND UOM CONTAINING 'PCS'",
        "BizApp SELECT UOM FROM ST_ITEM_UOM WHERE CODE='ANT' AND UOM='PCS'",
        "ComServer SELECT Code FROM ST_Item WHERE NOTE LIKE '%D-NONE%' ESCAPE '\\' ",
        "ComServer SELECT Code FROM AR_Customer WHERE Upper(Remark) LIKE '%B1%' ESCAPE '\\' ",
        "BizApp SELECT Code FROM AR_Customer WHERE Code='300-B001'"}));

    // The firm's own codes, the existing-document check on DocNoEx and the item check.
    setOptions({{QStringLiteral("DocNoAsDocNo"), QStringLiteral("0")},
                {QStringLiteral("OutletIDAsCompCode"), QStringLiteral("1")},
                {QStringLiteral("DovanCodeAsItemCode"), QStringLiteral("1")},
                {QStringLiteral("DovanUOMAsUOM"), QStringLiteral("1")}});
    w->MarkAll1Click();
    verify();
    EXPECT_EQ(shownTexts(), QStringList());
    EXPECT_EQ(queries(), joined({
        "BizApp SELECT DocNoEx FROM AR_IV WHERE DocNoEx='Q1'",
        "BizApp SELECT Code FROM AR_Customer WHERE Code='a1'",
        "BizApp SELECT Code FROM ST_ITEM WHERE Code='D-ANT01'",
        "BizApp SELECT UOM FROM ST_ITEM_UOM WHERE CODE='D-ANT01' AND UOM='CTN'",
        "BizApp SELECT Code FROM ST_ITEM WHERE Code='D-NONE'",
        "BizApp SELECT UOM FROM ST_ITEM_UOM WHERE CODE='D-NONE' AND UOM='CTN'",
        "BizApp SELECT Code FROM AR_Customer WHERE Code='b1'"}));
}

} // namespace
