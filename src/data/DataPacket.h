#pragma once

#include "core/Variant.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <memory>

namespace kd {

enum class FieldType {
    String,    // text of a width (single-byte characters); packet "string" WIDTH
    Integer,   // 32-bit; "i4"
    SmallInt,  // 16-bit; "i2"
    LargeInt,  // 64-bit; "i8"
    Boolean,   // "boolean"
    Float,     // double; "r8"
    Currency,  // "r8" SUBTYPE "Money"
    Bcd,       // exact decimal of precision and scale; "fixed" WIDTH (precision) DECIMALS (scale)
    Date,      // "date"
    DateTime,  // "dateTime"
    Memo,      // text; "bin.hex" SUBTYPE "Text"
    Blob       // bytes; "bin.hex" SUBTYPE "Binary"
};

struct FieldDef;

// A BCD field holds what an exact decimal holds: a precision (total digits) of 1 to 18, or 0 when
// none is given, and a scale of 0 to 18, not above a given precision. Fails with DataSetError
// naming the field and both numbers; every place that makes a BCD field definition checks it.
constexpr int MaxBcdPrecision = Decimal::MaxPrecision;
void checkBcdLimits(const QString& fieldName, int precision, int scale);
void checkBcdLimits(const FieldDef& def);   // nothing to check for other types

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;         // width of a String field; precision of a Bcd field
    int scale = 0;        // scale of a Bcd field
    bool required = false;
    QString displayLabel; // empty: the field name
    Variant defaultValue; // Empty: none; given to each new record

    static FieldDef string(const QString& name, int width) { FieldDef f; f.name = name; f.type = FieldType::String; f.size = width; return f; }
    static FieldDef bcd(const QString& name, int precision, int scale)
    {
        checkBcdLimits(name, precision, scale);
        FieldDef f; f.name = name; f.type = FieldType::Bcd; f.size = precision; f.scale = scale; return f;
    }
    static FieldDef of(const QString& name, FieldType type) { FieldDef f; f.name = name; f.type = type; return f; }
};

using Row = QVector<Variant>;   // one value per field; Null for a field without a value

// An immutable table of field definitions and rows, handed over whole by shared pointer.
struct DataPacket {
    QList<FieldDef> fields;
    QVector<Row> rows;

    int indexOf(const QString& fieldName) const;   // without regard to case; -1 when absent
};
using DataPacketPtr = std::shared_ptr<const DataPacket>;

// The XML text form of a packet: UTF-8, declaration with encoding "UTF-8" and standalone "yes",
// root DATAPACKET Version "2.0", METADATA (FIELDS, PARAMS) and ROWDATA, on one line (not indented).
QByteArray packetToXml(const DataPacket& packet);
// Reads the XML form (with or without a UTF-8 byte-order mark). Unknown attributes are ignored.
// A text that is not a data packet fails with DataSetError.
DataPacketPtr packetFromXml(const QByteArray& xml);

} // namespace kd
