/*
 * Test helpers that build sales documents and post them through an automation application's
 * business objects. `post` looks up a business object by the document's type, and `postOn` fills
 * it. `postOn` fetches the main and detail datasets, calls `New`, writes the header fields, then
 * appends and posts one detail row per `Line`, and saves once at the end. The default `Doc` values
 * describe an invoice.
 */
#pragma once

// Posting a document as the program's posting does it: the same calls, in the same order, with
// the same value types.

#include "automation/Dispatch.h"
#include "core/Decimal.h"

#include <QDate>
#include <QList>
#include <QString>

namespace kelvratest {

using namespace kd;

// One detail row. `amount` is sent exactly as given; nothing here derives it from `qty` and
// `price`.
struct Line {
    QString item, uom;
    Currency qty, price, amount;
    QString disc = QString(), tax = QStringLiteral("SR"), reason = QString();
};

// Header of one document. `type` picks the business object and the `Description` text, and decides
// whether each line's `reason` is written.
struct Doc {
    QString type = QStringLiteral("SL_IV");
    QString docNo = QStringLiteral("<<New>>");
    QString docNoEx;
    Variant date = Variant(QDate(2024, 3, 1));
    QString code = QStringLiteral("300-A003");
    QString deliveryTerm = QStringLiteral("Door");
    QString project, location;
    QList<Line> lines;
};

// Parses plain decimal text, such as "47.5", and converts it to `Currency`.
inline Currency money(const char* text)
{
    return Decimal::parsePlain(QString::fromLatin1(text)).toCurrency();
}

// Finds the field by name, then sets the property named by `how` ("Value", "AsString" or
// "AsFloat"), so each caller chooses the typed accessor.
inline void put(const Variant& ds, const QString& field, const QString& how, const Variant& v)
{
    olePut(oleCall(ds, QStringLiteral("FindField"), {field}), how, v);
}

inline Variant findBizObject(const Variant& app, const QString& type)
{
    QList<Variant> typeArg{Variant(type)};
    return oleCallRef(oleGet(app, QStringLiteral("BizObjects")), QStringLiteral("Find"), typeArg);
}

// Posts one document through a business object of its type, with the calls and value types that
// the program's posting uses.
inline void postOn(const Variant& bo, const Doc& d)
{
    const Variant main = oleCall(oleGet(bo, QStringLiteral("DataSets")), QStringLiteral("Find"), {"MainDataSet"});
    const Variant detail = oleCall(oleGet(bo, QStringLiteral("DataSets")), QStringLiteral("Find"), {"cdsDocDetail"});
    oleCall(bo, QStringLiteral("New"));
    put(main, "DocKey", "Value", Variant(std::int8_t(-1)));
    put(main, "DocNo", "AsString", d.docNo);
    put(main, "DocDate", "Value", d.date);
    put(main, "Code", "AsString", d.code);
    put(main, "DELIVERYTERM", "AsString", d.deliveryTerm);
    if (!d.project.isEmpty())
        put(main, "Project", "AsString", d.project);
    if (!d.docNoEx.isEmpty())
        put(main, "DocNoEx", "AsString", d.docNoEx);
    // Any type other than "SL_IV" gets "Sales Returned".
    put(main, "Description", "AsString", d.type == u"SL_IV" ? "Sales" : "Sales Returned");
    for (const Line& l : d.lines) {
        // Each row is opened with `Append`, filled, then committed with `Post` before the next row
        // is appended.
        oleCall(detail, QStringLiteral("Append"));
        put(detail, "DtlKey", "Value", Variant(std::int8_t(-1)));
        put(detail, "DocKey", "Value", Variant(std::int8_t(-1)));
        put(detail, "ItemCode", "AsString", l.item);
        if (!d.project.isEmpty())
            put(detail, "Project", "AsString", d.project);
        if (!d.location.isEmpty())
            put(detail, "Location", "AsString", d.location);
        // Only "SL_CN" documents write the line's reason.
        if (d.type == u"SL_CN")
            put(detail, "Description2", "AsString", l.reason);
        put(detail, "Qty", "Value", Variant(l.qty));
        put(detail, "UOM", "AsString", l.uom);
        put(detail, "UnitPrice", "Value", Variant(l.price));
        put(detail, "Disc", "AsString", l.disc);
        put(detail, "Tax", "AsString", l.tax);
        put(detail, "TaxInclusive", "AsFloat", Variant(std::int32_t(0)));
        put(detail, "Amount", "Value", Variant(l.amount));
        oleCall(detail, QStringLiteral("Post"));
    }
    // `Save` runs once, after every line has been posted.
    oleCall(bo, QStringLiteral("Save"));
}

// Posts one document through a business object of its own.
inline void post(const Variant& app, const Doc& d)
{
    // Every call looks up its own business object, so no state carries over between posts.
    postOn(findBizObject(app, d.type), d);
}

inline Doc goodInvoice()
{
    Doc d;
    // First line: 2 × 24 = 48, and the stated amount 47.5 is 48 − 0.5, matching its disc. Second
    // line: 3 × 1.15 = 3.45, with no discount.
    d.lines = {{QStringLiteral("COLA-330"), QStringLiteral("CTN"), money("2"), money("24"), money("47.5"), QStringLiteral("0.5")},
               {QStringLiteral("LEMN-500"), QStringLiteral("PCS"), money("3"), money("1.15"), money("3.45")}};
    return d;
}

} // namespace kelvratest
