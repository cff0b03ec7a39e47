/*
 * Builds two fixed tables of import field specs, one for documents and one for document lines, for
 * whatever code reads ImportFields.h to lay out its datasets and grid columns. Each spec joins a
 * field definition (name, type, width or precision and scale, label, required flag) to an optional
 * visible column with its position, column name, caption, pixel width, editor, editability and
 * footer. The small builders below turn Latin-1 names into those definitions and specs. Each table
 * is made on its first call, kept in a function-local static, and returned by reference
 * afterwards.
 */
#include "app/ImportFields.h"

namespace kd {

namespace {

namespace F = ImportField;

// The footer format of the two-decimal money sums (DocAmt, TaxAmt, Amount, AmountWithTax); the Qty
// and UnitPrice sums get the empty format instead.
const QString Money = QStringLiteral("#,0.00;-#,0.00");

FieldDef str(const QString& name, int width) { return FieldDef::string(name, width); }
// The const char* overloads read field names as Latin-1; the QString overloads take the
// ImportField names as they are.
FieldDef str(const char* name, int width) { return FieldDef::string(QString::fromLatin1(name), width); }
FieldDef bcd(const QString& name, int precision, int scale) { return FieldDef::bcd(name, precision, scale); }
FieldDef bcd(const char* name, int precision, int scale)
{
    return FieldDef::bcd(QString::fromLatin1(name), precision, scale);
}
FieldDef of(const QString& name, FieldType type) { return FieldDef::of(name, type); }
FieldDef of(const char* name, FieldType type) { return FieldDef::of(QString::fromLatin1(name), type); }
// Takes the definition by value and returns the changed copy, so it wraps a builder call directly,
// as in labelled(str(...), "Company").
FieldDef labelled(FieldDef def, const char* label)
{
    def.displayLabel = QString::fromLatin1(label);
    return def;
}
FieldDef required(FieldDef def)
{
    def.required = true;
    return def;
}

// A field that no visible column shows.
ImportFieldSpec field(FieldDef def)
{
    ImportFieldSpec s;
    // The name is copied before the definition is moved into the spec; reading def.name after the
    // move would no longer be reliable.
    s.columnName = def.name;
    s.def = std::move(def);
    return s;
}

// A field with its visible column.
ImportFieldSpec shown(FieldDef def, int column, const char* columnName, const char* caption, int width,
                      ImportEditor editor, bool editing, ImportFooter footer = {})
{
    // The column numbers, not the order in the list, give the visible positions: in the document
    // table DocDate is column 3 but is listed after DocNo, column 4.
    ImportFieldSpec s;
    s.def = std::move(def);
    s.column = column;
    s.columnName = QString::fromLatin1(columnName);
    s.caption = QString::fromLatin1(caption);
    s.width = width;
    s.editor = editor;
    s.editing = editing;
    s.footer = std::move(footer);
    return s;
}

// A footer that shows a count, with the given text such as "# doc(s)".
ImportFooter count(const char* format) { return {ImportFooter::Kind::Count, QString::fromLatin1(format)}; }
// A footer that shows a sum; by default its format is empty.
ImportFooter sum(const QString& format = {}) { return {ImportFooter::Kind::Sum, format}; }

using E = ImportEditor;

} // namespace

const QList<ImportFieldSpec>& DocumentFields()
{
    // A lambda builds this table because the Checked spec needs movable set to false after it is
    // built, which a plain initializer list cannot do.
    static const QList<ImportFieldSpec> fields = [] {
        // The check box column comes first, with an empty caption, and the user can edit it.
        ImportFieldSpec checked = shown(str(F::Checked, 1), 1, "Checked", "", 44, E::CheckBox, true);
        checked.movable = false;
        return QList<ImportFieldSpec>{
            checked,
            shown(of(F::Status, FieldType::Memo), 2, "Status", "Status", 84, E::Memo, false),
            field(of("DocKey", FieldType::Integer)),
            shown(str(F::DocNo, 20), 4, "DocNo", "Doc No.", 97, E::Text, false, count("# doc(s)")),
            field(str("DOCNOEX", 20)),
            shown(of(F::DocDate, FieldType::Date), 3, "DocDate", "Date", 63, E::Text, false),
            field(of("POSTDATE", FieldType::Date)),
            shown(labelled(str(F::Code, 10), "Company"), 5, "Code", "Code", 68, E::CustomerLookup, true),
            shown(str(F::CompanyName, 100), 6, "CompanyName", "Outlet ID", 195, E::Text, true),
            field(str("ADDRESS1", 40)),
            field(str("ADDRESS2", 40)),
            field(str("ADDRESS3", 40)),
            field(str("ADDRESS4", 40)),
            field(str("PHONE1", 30)),
            field(str("FAX1", 30)),
            field(str("ATTENTION", 70)),
            field(str("AREA", 10)),
            field(str("AGENT", 10)),
            field(labelled(str("PROJECT", 20), "Project")),
            field(str("TERMS", 10)),
            field(str("CURRENCYCODE", 6)),
            field(bcd("CURRENCYRATE", 14, 6)),
            field(str("DESCRIPTION", 150)),
            shown(str(F::HadDS, 1), 8, "HADDS", "Has Deemed supplies", 69, E::CheckBox, true),
            shown(bcd(F::DocAmt, 16, 2), 7, "DocAmt", "Amount", 165, E::Currency, false, sum(Money)),
            field(str("VALIDITY", 150)),
            shown(str(F::DeliveryTerm, 200), 9, "DeliveryTerm", "Delivery Term", 202, E::Text, true),
            field(str("CC", 150)),
            field(str("DOCREF1", 25)),
            field(str("DOCREF2", 25)),
            field(str("DOCREF3", 25)),
            field(str("DOCREF4", 25)),
            field(str("BRANCHNAME", 100)),
            field(str("DADDRESS1", 40)),
            field(str("DADDRESS2", 40)),
            field(str("DADDRESS3", 40)),
            field(str("DADDRESS4", 40)),
            field(str("DATTENTION", 70)),
            field(str("DPHONE1", 30)),
            field(str("DFAX1", 30)),
            field(str("TRANSFERABLE", 1)),
            field(bcd("D_AMOUNT", 16, 2)),
            field(str("P_PAYMENTMETHOD", 10)),
            field(str("P_CHEQUENUMBER", 20)),
            field(bcd("P_BANKCHARGE", 16, 2)),
            field(bcd("P_AMOUNT", 16, 2)),
        };
    }();
    // Every call returns the same list; the static is initialized once, even when calls come from
    // several threads.
    return fields;
}

const QList<ImportFieldSpec>& LineFields()
{
    // Unlike the document table, CHECKED has no visible column here, and DocNo is the only field
    // marked required. Remark1 is shown at column 4, between the item code and the quantity, while
    // Description2 (captioned "Reason") is last, at column 14.
    static const QList<ImportFieldSpec> fields{
        field(str("CHECKED", 1)),
        shown(str("STATUS", 50), 1, "Status", "Status", 41, E::Memo, true),
        field(of("DTLKEY", FieldType::Integer)),
        field(of("DOCKEY", FieldType::Integer)),
        shown(required(str(F::DocNo, 20)), 2, "DocNo", "Doc No", 44, E::Text, false, count("Total:")),
        field(of("SEQ", FieldType::SmallInt)),
        field(str("PROJECT", 20)),
        field(str("DESCRIPTION", 80)),
        field(str("STYLEID", 5)),
        field(str("NUMBER", 5)),
        shown(str(F::ItemCode, 30), 3, "ItemCode", "Item Code", 61, E::ItemLookup, true, count("# records")),
        field(str("LOCATION", 20)),
        shown(str(F::Description2, 200), 14, "Description2", "Reason", 68, E::Text, false),
        shown(bcd(F::Qty, 15, 4), 5, "Qty", "Qty", 27, E::Number, false, sum()),
        shown(str(F::Uom, 10), 6, "Uom", "UOM", 32, E::UnitList, true),
        field(bcd("RATE", 15, 4)),
        field(bcd("SUOMQTY", 15, 4)),
        shown(bcd(F::UnitPrice, 15, 4), 8, "UnitPrice", "Unit Price", 56, E::Currency, false, sum()),
        field(of("DELIVERYDATE", FieldType::Date)),
        shown(str(F::Disc, 20), 9, "Disc", "Disc", 27, E::Text, false),
        shown(str(F::Tax, 10), 10, "Tax", "Tax", 26, E::Text, false),
        shown(bcd(F::TaxAmt, 15, 2), 12, "TaxAmt", "Tax Amt", 51, E::Number, false, sum(Money)),
        shown(str(F::Remark1, 200), 4, "Remark1", "Dovan Code", 59, E::Text, true),
        shown(str(F::Remark2, 200), 7, "Remark2", "Dovan UOM", 57, E::Text, false),
        shown(bcd(F::Amount, 15, 2), 11, "Amount", "Amount", 47, E::Currency, false, sum(Money)),
        field(str("ACCOUNT", 10)),
        shown(bcd(F::AmountWithTax, 15, 2), 13, "AMOUNTWITHTAX", "Sub Total (Tax)", 88, E::Currency, false,
              sum(Money)),
    };
    return fields;
}

} // namespace kd
