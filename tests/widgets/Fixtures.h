/*
 * Builds small in-memory datasets shaped like document headers, document lines and a customer
 * list, so widget tests have records to show and edit. Each make function defines every field
 * before calling createDataSet, and only then may addHeader or addLine append records. The text
 * helper reads one field at a 1-based record number and then returns the dataset to the record it
 * stood on, so assertions never move the cursor a grid follows. ScriptedDialogsScope replaces the
 * dialog instance and the error handler for one test and collects the reported error texts.
 */
#pragma once

#include "core/Decimal.h"
#include "data/ClientDataSet.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <memory>
#include <ostream>

// Lets gtest print a QString in a failure message as its quoted text, instead of as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kdtest {

using kd::ClientDataSet;
using kd::FieldDef;
using kd::FieldType;

// Parses plain decimal text such as "1.00" or "99999999999999.99" into a Decimal for the BCD
// fields.
inline kd::Decimal dec(const char* plain) { return kd::Decimal::parsePlain(QString::fromLatin1(plain)); }

// A small fixture of these tests' own, shaped like a document list and its lines (the program's
// own tables are not known here): documents with the fields the grids show.
inline std::unique_ptr<ClientDataSet> makeHeaders()
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->setObjectName(QStringLiteral("cdsMain"));
    auto& f = ds->fieldDefs();
    f << FieldDef::string(QStringLiteral("Checked"), 1) << FieldDef::of(QStringLiteral("Status"), FieldType::Memo)
      << FieldDef::of(QStringLiteral("DocKey"), FieldType::Integer) << FieldDef::string(QStringLiteral("DOCNO"), 20)
      << FieldDef::of(QStringLiteral("DOCDATE"), FieldType::Date);
    FieldDef code = FieldDef::string(QStringLiteral("CODE"), 10);
    // Grids that take a column's caption from the field show this label, "Company", instead of the
    // field name.
    code.displayLabel = QStringLiteral("Company");
    f << code << FieldDef::string(QStringLiteral("COMPANYNAME"), 100) << FieldDef::string(QStringLiteral("HADDS"), 1)
      << FieldDef::bcd(QStringLiteral("DOCAMT"), 16, 2) << FieldDef::string(QStringLiteral("DELIVERYTERM"), 200);
    // Must follow the last field definition; records can be appended only after it.
    ds->createDataSet();
    return ds;
}

// Appends and posts one complete header, so the dataset is back in browse state afterwards. CODE
// is left empty for the tests to fill in, and the date is the same for every header.
inline void addHeader(ClientDataSet& ds, const QString& docNo, const char* amount, const QString& checked = QStringLiteral("T"))
{
    ds.append();
    ds.fieldByName(QStringLiteral("Checked"))->setAsString(checked);
    ds.fieldByName(QStringLiteral("DOCNO"))->setAsString(docNo);
    ds.fieldByName(QStringLiteral("DOCDATE"))->setAsDateTime(QDate(2024, 3, 1).startOfDay());
    ds.fieldByName(QStringLiteral("COMPANYNAME"))->setAsString(QStringLiteral("OUT-") + docNo);
    ds.fieldByName(QStringLiteral("DOCAMT"))->setAsBcd(dec(amount));
    ds.post();
}

// Lines of those documents.
inline std::unique_ptr<ClientDataSet> makeLines()
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->setObjectName(QStringLiteral("cdsDetail"));
    auto& f = ds->fieldDefs();
    FieldDef docNo = FieldDef::string(QStringLiteral("DOCNO"), 20);
    docNo.required = true;
    f << FieldDef::string(QStringLiteral("CHECKED"), 1) << FieldDef::string(QStringLiteral("STATUS"), 50) << docNo
      << FieldDef::string(QStringLiteral("ITEMCODE"), 30) << FieldDef::string(QStringLiteral("DESCRIPTION2"), 200)
      << FieldDef::bcd(QStringLiteral("QTY"), 15, 4) << FieldDef::string(QStringLiteral("UOM"), 10)
      << FieldDef::bcd(QStringLiteral("UNITPRICE"), 15, 4) << FieldDef::string(QStringLiteral("DISC"), 20)
      << FieldDef::string(QStringLiteral("TAX"), 10) << FieldDef::bcd(QStringLiteral("TAXAMT"), 15, 2)
      << FieldDef::string(QStringLiteral("REMARK1"), 200) << FieldDef::string(QStringLiteral("REMARK2"), 200)
      << FieldDef::bcd(QStringLiteral("AMOUNT"), 15, 2) << FieldDef::bcd(QStringLiteral("AMOUNTWITHTAX"), 15, 2);
    ds->createDataSet();
    return ds;
}

inline void addLine(ClientDataSet& ds, const QString& docNo, const char* qty, const char* price, const char* amount,
                    const char* tax, const QString& uom = QStringLiteral("CTN"))
{
    ds.append();
    ds.fieldByName(QStringLiteral("CHECKED"))->setAsString(QStringLiteral("T"));
    ds.fieldByName(QStringLiteral("DOCNO"))->setAsString(docNo);
    ds.fieldByName(QStringLiteral("QTY"))->setAsBcd(dec(qty));
    ds.fieldByName(QStringLiteral("UNITPRICE"))->setAsBcd(dec(price));
    ds.fieldByName(QStringLiteral("AMOUNT"))->setAsBcd(dec(amount));
    ds.fieldByName(QStringLiteral("TAXAMT"))->setAsBcd(dec(tax));
    // Derived from the other two values, so "2.00" and "0" store 2.00.
    ds.fieldByName(QStringLiteral("AMOUNTWITHTAX"))->setAsBcd(dec(amount) + dec(tax));
    ds.fieldByName(QStringLiteral("REMARK2"))->setAsString(uom);
    ds.post();
}

inline void link(ClientDataSet& lines, ClientDataSet& headers)
{
    lines.setIndexFieldNames(QStringLiteral("DocNo"));
    lines.setMasterSource(&headers);
    lines.setMasterFields(QStringLiteral("DocNo"));
}

// A customer list as the lookup module loads it.
inline std::unique_ptr<ClientDataSet> makeCustomers(const QStringList& codes)
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->setObjectName(QStringLiteral("cdsAR_Customer"));
    ds->fieldDefs() << FieldDef::string(QStringLiteral("Code"), 10) << FieldDef::string(QStringLiteral("CompanyName"), 100)
                    << FieldDef::string(QStringLiteral("CurrencyCode"), 6);
    ds->createDataSet();
    for (const QString& c : codes) {
        ds->append();
        ds->fieldByName(QStringLiteral("Code"))->setAsString(c);
        ds->fieldByName(QStringLiteral("CompanyName"))->setAsString(QStringLiteral("Company ") + c);
        ds->fieldByName(QStringLiteral("CurrencyCode"))->setAsString(QStringLiteral("----"));
        ds->post();
    }
    // Leaves the list on its first code rather than on the last one appended.
    ds->first();
    return ds;
}

// Returns the field's text at a 1-based record number, for example 1 for the first record, and
// then restores the previous record.
inline QString text(ClientDataSet& ds, int recNo, const char* field)
{
    const int saved = ds.recNo();
    ds.setRecNo(recNo);
    const QString s = ds.fieldByName(QString::fromLatin1(field))->asString();
    ds.setRecNo(saved);
    return s;
}

// Installs scripted dialogs for one test and gives them back.
struct ScriptedDialogsScope {
    // Points to the instance now owned by Dialogs. It stays valid only until the destructor
    // installs a replacement.
    kd::ScriptedDialogs* dialogs;
    QStringList errors;
    ScriptedDialogsScope()
    {
        auto d = std::make_unique<kd::ScriptedDialogs>();
        dialogs = d.get();
        kd::Dialogs::setInstance(std::move(d));
        // The handler captures this object, which is why the destructor clears it before the scope
        // ends.
        kd::setErrorHandler([this](const QString& t) { errors << t; });
    }
    ~ScriptedDialogsScope()
    {
        kd::setErrorHandler({});
        // Installs a fresh scripted instance rather than none, so later tests still never open a
        // real dialog.
        kd::Dialogs::setInstance(std::make_unique<kd::ScriptedDialogs>());   // never a real dialog in tests
    }
};

} // namespace kdtest
