#pragma once

// The names of the import window's document and line fields that verification and posting use.
// The datasets match field names without regard to case, so one name serves every spelling of a
// field ("DOCNO" is also the "DocNo" of the lines' link to their document).

#include <QString>

namespace kd::ImportField {

// Both datasets
inline const QString DocNo = QStringLiteral("DOCNO");
inline const QString Status = QStringLiteral("Status");          // the findings (a memo on documents)

// Documents (cdsMain)
inline const QString Checked = QStringLiteral("Checked");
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

} // namespace kd::ImportField
