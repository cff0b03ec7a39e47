/*
 * Turns arbitrary values into the form a field of a given definition stores, formats stored values
 * for display with the current regional settings, and names field types as the XML packet writes
 * them. coerceValue is used on both the writing and reading paths of DataPacket.cpp, so packet
 * text and stored values agree. packetTypeName's names are those that readFieldDef maps back to
 * field types.
 */
#include "data/FieldValue.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/Regional.h"

#include <limits>

namespace kd::detail {

namespace {

// The clock reading is kept and only labelled UTC, with no time-zone shift: 13:05 local becomes
// 13:05 UTC. dateOnly also resets the time to midnight. An invalid value passes through unchanged.
QDateTime wallClockUtc(const QDateTime& dt, bool dateOnly)
{
    if (!dt.isValid())
        return dt;
    return QDateTime(dt.date(), dateOnly ? QTime(0, 0) : dt.time(), Qt::UTC);
}

} // namespace

Variant coerceValue(const FieldDef& def, const Variant& v)
{
    if (v.isEmptyOrNull())
        return Variant::null();
    switch (def.type) {
    case FieldType::String: {
        // A held QString that already fits is returned without copying. Otherwise the value is
        // converted and cut: with width 5, "Harbour" becomes "Harbo". A width of 0 or less means
        // no limit.
        if (const QString* held = v.peek<QString>(); held && (def.size <= 0 || held->size() <= def.size))
            return v;   // already as the field keeps it
        QString s = v.toString();
        if (def.size > 0 && s.size() > def.size)
            s.truncate(def.size);
        return Variant(s);
    }
    case FieldType::Integer:
        return Variant(v.toInt());
    case FieldType::SmallInt: {
        const std::int32_t i = v.toInt();
        // Checked before narrowing, so 40000 fails with ConvertError instead of wrapping to a
        // negative number.
        if (i < std::numeric_limits<std::int16_t>::min() || i > std::numeric_limits<std::int16_t>::max())
            throw ConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                   .arg(Variant::typeName(v.type()), Variant::typeName(Variant::Type::Int16)));
        return Variant(static_cast<std::int16_t>(i));
    }
    case FieldType::LargeInt:
        return Variant(v.toInt64());
    case FieldType::Boolean:
        return Variant(v.toBool());
    case FieldType::Float:
        return Variant(v.toDouble());
    case FieldType::Currency:
        return Variant(v.toCurrency());
    case FieldType::Bcd: {
        checkBcdLimits(def);   // a definition made by hand, not through FieldDef::bcd
        // The value is rescaled to the field's scale. It is rejected if the rescaled scale still
        // differs, or if fits refuses it for a given precision.
        const Decimal d = v.toDecimal().rescaled(def.scale);
        if (d.scale() != def.scale || (def.size > 0 && !d.fits(def.size, def.scale)))
            throw DataSetError(QStringLiteral("Value %1 is out of range for field '%2'")
                                   .arg(v.toDecimal().toPlainString(), def.name));
        return Variant(d);
    }
    case FieldType::Date:
        return Variant(wallClockUtc(v.toDateTime(), true));
    case FieldType::DateTime:
        return Variant(wallClockUtc(v.toDateTime(), false));
    case FieldType::Memo:
        // Bytes are taken as ANSI text, matching how valueText stores memo contents.
        if (v.type() == Variant::Type::Bytes)
            return Variant(fromAnsi(v.toBytes()));
        return Variant(v.toString());
    case FieldType::Blob:
        return Variant(v.toBytes());
    }
    return v;
}

QString displayTextOf(const FieldDef& def, const Variant& v)
{
    if (v.isEmptyOrNull())
        return QString();
    const Regional& r = Regional::current();
    switch (def.type) {
    case FieldType::Date:
        return r.formatDate(v.toDate());
    case FieldType::Currency:
        // Thousands separators, exactly two decimals, and a leading minus for negative amounts.
        return r.formatNumber(QStringLiteral("#,0.00;-#,0.00"), v.toDecimal());
    case FieldType::Bcd:
        return v.toDecimal().toString(r);
    case FieldType::Memo:
    case FieldType::Blob:
        return v.type() == Variant::Type::Bytes ? fromAnsi(v.toBytes()) : v.toString();
    default:
        return v.toString();
    }
}

QString packetTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("string");
    case FieldType::Integer: return QStringLiteral("i4");
    case FieldType::SmallInt: return QStringLiteral("i2");
    case FieldType::LargeInt: return QStringLiteral("i8");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::Float: return QStringLiteral("r8");
    // Float and Currency share "r8". packetToXml adds SUBTYPE Money to tell them apart.
    case FieldType::Currency: return QStringLiteral("r8");
    case FieldType::Bcd: return QStringLiteral("fixed");
    case FieldType::Date: return QStringLiteral("date");
    case FieldType::DateTime: return QStringLiteral("dateTime");
    // Memo and Blob share "bin.hex" and are told apart by SUBTYPE Text or Binary.
    case FieldType::Memo: return QStringLiteral("bin.hex");
    case FieldType::Blob: return QStringLiteral("bin.hex");
    }
    return QString();
}

} // namespace kd::detail
