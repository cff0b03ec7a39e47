#pragma once

// The import window's two datasets, one table each: every field's name, type and size, and the grid
// column that shows it (caption, designed width, editor). The window declares its datasets and builds
// its grids from these tables; loading, verification and posting name the fields through the
// constants the tables are made of, so a field is spelt in one place.
// The datasets match field names without regard to case, so one name serves every spelling of a
// field ("DOCNO" is also the "DocNo" of the lines' link to their document, "Checked" the lines'
// "CHECKED").

#include "data/DataPacket.h"

#include <QList>
#include <QString>

namespace kd::ImportField {

// Both datasets
inline const QString DocNo = QStringLiteral("DOCNO");
inline const QString Status = QStringLiteral("Status");          // the findings (a memo on documents)
inline const QString Checked = QStringLiteral("Checked");        // "T": the record takes part

// Documents (cdsMain)
inline const QString CompanyName = QStringLiteral("COMPANYNAME"); // the firm's outlet id
inline const QString Code = QStringLiteral("CODE");               // the customer code
inline const QString HadDS = QStringLiteral("HADDS");             // "T": a line has tax code "DS"
inline const QString DocAmt = QStringLiteral("DOCAMT");
inline const QString DocDate = QStringLiteral("DOCDATE");
inline const QString DeliveryTerm = QStringLiteral("DELIVERYTERM");

// Lines (cdsDetail)
inline const QString Tax = QStringLiteral("TAX");
inline const QString Remark1 = QStringLiteral("REMARK1");         // the firm's item code
inline const QString Remark2 = QStringLiteral("REMARK2");         // the firm's unit
inline const QString ItemCode = QStringLiteral("ITEMCODE");
inline const QString Uom = QStringLiteral("UOM");
inline const QString Description2 = QStringLiteral("DESCRIPTION2"); // a credit note's reason
inline const QString Qty = QStringLiteral("QTY");
inline const QString UnitPrice = QStringLiteral("UNITPRICE");
inline const QString Disc = QStringLiteral("DISC");
inline const QString Amount = QStringLiteral("AMOUNT");
inline const QString TaxAmt = QStringLiteral("TAXAMT");
inline const QString AmountWithTax = QStringLiteral("AMOUNTWITHTAX");

} // namespace kd::ImportField

namespace kd {

// How a field's grid column shows and edits it.
enum class ImportEditor {
    Hidden,          // no visible column (the view holds a hidden one)
    Text,
    CheckBox,        // "T" checked, "F" unchecked
    Memo,            // the frame's blob editor: the text in the cell, the whole text in a drop-down
    Number,          // right-aligned
    Currency,        // right-aligned, "#,0.00;-#,0.00"
    CustomerLookup,  // the lookups and the unit list are fitted when the window decorates itself
    ItemLookup,
    UnitList,
};

// A summary in the grid's footer under the column.
struct ImportFooter {
    enum class Kind { None, Count, Sum };
    Kind kind = Kind::None;
    QString format;
};

// One field of an import dataset and its grid column.
struct ImportFieldSpec {
    FieldDef def;                  // name, type, width or precision, scale, display label, required
    int column = 0;                // place of its visible column from 1, left to right; 0: hidden
    QString columnName;            // the column's component name after the view's ("DocNo": gvMainDocNo)
    QString caption;               // a visible column's caption (may be empty)
    int width = 64;                // designed width; the columns share the view in proportion
    ImportEditor editor = ImportEditor::Hidden;
    bool editing = false;          // the user may change the value in the grid
    bool movable = true;
    ImportFooter footer;
};

// The document dataset cdsMain and the grid gvMain, in the fields' declared order.
const QList<ImportFieldSpec>& DocumentFields();
// The line dataset cdsDetail and the grid gvDetail, in the fields' declared order.
const QList<ImportFieldSpec>& LineFields();

} // namespace kd
