// A field of a dataset: reading and writing the current record's value in each of its forms.

#include "data/ClientDataSetImpl.h"

#include "core/CodePage.h"
#include "data/FieldValue.h"

namespace kd {

// ---------------------------------------------------------------- Field

const FieldDef& Field::def() const
{
    // Every accessor below passes through here, so a field whose index no longer fits the
    // dataset's definitions fails with DataSetError instead of reading out of bounds.
    const auto& defs = m_dataSet->d->defs;
    if (m_index < 0 || m_index >= defs.size())
        throw DataSetError(QStringLiteral("Field index %1 out of range").arg(m_index));
    return defs[m_index];
}

QString Field::displayLabel() const
{
    // An empty display label means no label was set, so the field name is shown instead.
    return def().displayLabel.isEmpty() ? def().name : def().displayLabel;
}

bool Field::isNull() const
{
    // Empty and Null are treated alike as having no value.
    return held().isEmptyOrNull();
}

Variant Field::value() const
{
    return held();
}

// Read in place: the readers below convert the value without copying it first.
const Variant& Field::held() const
{
    // Called only for its range check, which must run before currentValueRef reads the slot.
    def();
    return m_dataSet->d->currentValueRef(m_index);
}

void Field::setValue(const Variant& v)
{
    // The range check again runs before setCurrentValue, so an invalid index never reaches the
    // dataset.
    def();
    m_dataSet->d->setCurrentValue(m_index, v);
}

void Field::clear()
{
    setValue(Variant::null());
}

QString Field::asString() const
{
    const Variant& v = held();
    if (v.isEmptyOrNull())
        return QString();
    // Byte values, such as blob contents, are decoded as ANSI text instead of going through
    // Variant's own conversion.
    if (v.type() == Variant::Type::Bytes)
        return fromAnsi(v.toBytes());
    return v.toString();
}

void Field::setAsString(const QString& s)
{
    const FieldType t = dataType();
    // A blob stores the ANSI bytes of the text. For other non-text types an empty string clears
    // the field instead of being converted, while String and Memo keep it as empty text.
    if (t == FieldType::Blob)
        setValue(Variant(toAnsi(s)));
    else if (s.isEmpty() && t != FieldType::String && t != FieldType::Memo)
        clear();
    else
        setValue(Variant(s));
}

std::int32_t Field::asInteger() const
{
    const Variant& v = held();
    // A field without a value reads as 0, and likewise 0.0, a default Currency or Decimal, or an
    // invalid date-time in the readers below.
    return v.isEmptyOrNull() ? 0 : v.toInt();
}

void Field::setAsInteger(std::int32_t v)
{
    setValue(Variant(v));
}

double Field::asFloat() const
{
    const Variant& v = held();
    return v.isEmptyOrNull() ? 0.0 : v.toDouble();
}

void Field::setAsFloat(double v)
{
    setValue(Variant(v));
}

Currency Field::asCurrency() const
{
    const Variant& v = held();
    return v.isEmptyOrNull() ? Currency() : v.toCurrency();
}

void Field::setAsCurrency(Currency v)
{
    setValue(Variant(v));
}

Decimal Field::asBcd() const
{
    const Variant& v = held();
    return v.isEmptyOrNull() ? Decimal() : v.toDecimal();
}

void Field::setAsBcd(const Decimal& v)
{
    setValue(Variant(v));
}

QDateTime Field::asDateTime() const
{
    const Variant& v = held();
    return v.isEmptyOrNull() ? QDateTime() : v.toDateTime();
}

void Field::setAsDateTime(const QDateTime& v)
{
    // An invalid QDateTime is stored as Null, so isNull then reports true.
    setValue(v.isValid() ? Variant(v) : Variant::null());
}

QByteArray Field::asBytes() const
{
    const Variant& v = held();
    return v.isEmptyOrNull() ? QByteArray() : v.toBytes();
}

void Field::setAsBytes(const QByteArray& v)
{
    setValue(Variant(v));
}

QString Field::displayText() const
{
    return detail::displayTextOf(def(), value());
}

} // namespace kd
