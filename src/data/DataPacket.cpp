/*
 * Converts a DataPacket to and from its one-line XML text, and checks the limits of decimal
 * fields. packetToXml writes each field definition using packetTypeName plus WIDTH, DECIMALS or
 * SUBTYPE attributes, then one ROW per record whose attribute names are field names and whose
 * values valueText renders after coerceValue. packetFromXml walks the XML tokens with a stack of
 * open element names, building each FieldDef with readFieldDef and each row value with readValue.
 * Both directions share the date formats and the base64 form of memo and blob values, so a written
 * packet reads back with the same field types. Any malformed part stops reading with a
 * DataSetError raised through badPacket.
 */
#include "data/DataPacket.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "data/FieldValue.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kd {

void checkBcdLimits(const QString& fieldName, int precision, int scale)
{
    // Precision 0 means no precision was given, so it skips the scale-against-precision test: (0,
    // 5) passes, while (10, 12) fails because the scale exceeds the precision, and so does any
    // number above MaxBcdPrecision.
    if (precision < 0 || precision > MaxBcdPrecision || scale < 0 || scale > MaxBcdPrecision
        || (precision > 0 && scale > precision))
        throw DataSetError(QStringLiteral("Field '%1' has precision %2 and scale %3; a decimal field takes a "
                                          "precision of 1 to %4 and a scale of 0 to its precision")
                               .arg(fieldName, QString::number(precision), QString::number(scale),
                                    QString::number(MaxBcdPrecision)));
}

void checkBcdLimits(const FieldDef& def)
{
    // Only Bcd definitions carry a precision in size and a scale, so every other type passes
    // unchecked.
    if (def.type == FieldType::Bcd)
        checkBcdLimits(def.name, def.size, def.scale);
}

int DataPacket::indexOf(const QString& fieldName) const
{
    // This is a linear scan and the first case-insensitive match wins, so "AMOUNT" finds a field
    // named "Amount".
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

const QString DateFormat = QStringLiteral("yyyyMMdd");
const QString DateTimeFormat = QStringLiteral("yyyyMMdd'T'HH:mm:sszzz");

// Only text with a decimal point is trimmed: "12.3400" becomes "12.34" and "5.000" becomes "5".
// Without the check, "100" would lose its zeros and become "1".
QString trimZeros(QString s)
{
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

QString valueText(const FieldDef& f, const Variant& raw)
{
    // The value is first put into the field's stored form, so the text matches what the field
    // would keep. For example, a string is cut to the field width and a date loses its time.
    const Variant v = detail::coerceValue(f, raw);
    switch (f.type) {
    case FieldType::String:
        return v.toString();
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::LargeInt:
        return QString::number(v.toInt64());
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Float:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Currency:
        // The currency goes through Decimal so the text is plain, not exponent, notation, and
        // trailing fractional zeros are dropped.
        return trimZeros(Decimal::fromCurrency(v.toCurrency()).toPlainString());
    case FieldType::Bcd:
        return v.toDecimal().toPlainString();
    case FieldType::Date:
        // DateFormat gives eight digits such as 20240108. readValue accepts this form first.
        return v.toDateTime().date().toString(DateFormat);
    case FieldType::DateTime:
        return v.toDateTime().toString(DateTimeFormat);
    case FieldType::Memo:
        // Memo text is stored as ANSI bytes and then base64-encoded. readValue reverses this with
        // fromAnsi.
        return QString::fromLatin1(toAnsi(v.toString()).toBase64());
    case FieldType::Blob:
        return QString::fromLatin1(v.toBytes().toBase64());
    }
    return QString();
}

[[noreturn]] void badPacket(const QString& why)
{
    throw DataSetError(QStringLiteral("The text is not a valid data packet: %1").arg(why));
}

Variant readValue(const FieldDef& f, const QString& text)
{
    // badPacket never returns. The Variant return type only lets bad() sit in the same conditional
    // expressions as real values.
    auto bad = [&]() -> Variant {
        badPacket(QStringLiteral("invalid value \"%1\" of field '%2'").arg(text, f.name));
    };
    bool ok = true;
    switch (f.type) {
    case FieldType::String:
        // String text is taken as given, apart from being cut to the field width by coerceValue.
        return detail::coerceValue(f, Variant(text));
    case FieldType::Integer: {
        // toInt fails on text out of the 32-bit range, so "3000000000" is rejected rather than
        // wrapped.
        const int v = text.trimmed().toInt(&ok);
        return ok ? Variant(std::int32_t(v)) : bad();
    }
    case FieldType::SmallInt: {
        // toShort rejects anything outside -32768..32767, for example "40000".
        const short v = text.trimmed().toShort(&ok);
        return ok ? Variant(std::int16_t(v)) : bad();
    }
    case FieldType::LargeInt: {
        const qlonglong v = text.trimmed().toLongLong(&ok);
        return ok ? Variant(std::int64_t(v)) : bad();
    }
    case FieldType::Boolean: {
        const QString t = text.trimmed();
        // "1" and "-1" both count as true. Any other text, such as "yes", is rejected.
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == u"1" || t == u"-1")
            return Variant(true);
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t == u"0")
            return Variant(false);
        return bad();
    }
    case FieldType::Float: {
        const double v = text.trimmed().toDouble(&ok);
        return ok ? Variant(v) : bad();
    }
    case FieldType::Currency:
    case FieldType::Bcd:
        // Parsing and the range checks of coerceValue share one try block, so an Error from either
        // becomes the packet's invalid-value message.
        try {
            const Decimal d = Decimal::parsePlain(text);
            return detail::coerceValue(f, f.type == FieldType::Currency ? Variant(d.toCurrency()) : Variant(d));
        } catch (const Error&) {
            return bad();
        }
    case FieldType::Date: {
        // The packet form 20240108 is tried first, then the ISO form 2024-01-08.
        QDate d = QDate::fromString(text.trimmed(), DateFormat);
        if (!d.isValid())
            d = QDate::fromString(text.trimmed(), Qt::ISODate);
        return d.isValid() ? Variant(d) : bad();
    }
    case FieldType::DateTime: {
        const QString t = text.trimmed();
        QDateTime dt = QDateTime::fromString(t, DateTimeFormat);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(t, QStringLiteral("yyyyMMdd"));
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        // Whichever format matched, the date and clock time are kept and labelled UTC without any
        // shift, which is the wall-clock UTC form coerceValue gives DateTime fields.
        return dt.isValid() ? Variant(QDateTime(dt.date(), dt.time(), Qt::UTC)) : bad();
    }
    case FieldType::Memo:
    case FieldType::Blob: {
        // AbortOnBase64DecodingErrors makes any character outside the base64 alphabet fail the
        // decode, instead of being skipped.
        auto r = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return bad();
        return f.type == FieldType::Memo ? Variant(fromAnsi(*r)) : Variant(*r);
    }
    }
    // Reached only for a FieldType value that no case handles.
    return bad();
}

struct Attributes {
    // Keys are lower-cased when stored, but value and has do not lower their argument, so callers
    // must pass lower-case names. A missing attribute reads as an empty string.
    QHash<QString, QString> byLowerName;
    QString value(const char* name) const { return byLowerName.value(QString::fromLatin1(name)); }
    bool has(const char* name) const { return byLowerName.contains(QString::fromLatin1(name)); }
};

Attributes attributesOf(const QXmlStreamReader& xml)
{
    Attributes a;
    for (const QXmlStreamAttribute& at : xml.attributes())
        a.byLowerName.insert(at.name().toString().toLower(), at.value().toString());
    return a;
}

FieldDef readFieldDef(const Attributes& a)
{
    FieldDef f;
    f.name = a.value("attrname");
    // A field without a name could not be matched to row attributes, so the whole packet is
    // rejected.
    if (f.name.isEmpty())
        badPacket(QStringLiteral("a FIELD has no attrname"));
    const QString type = a.value("fieldtype").toLower();
    const QString subtype = a.value("subtype").toLower();
    // Unlike limitAttr below, a missing or non-numeric value silently becomes 0, for example an
    // absent WIDTH on a string field.
    auto intAttr = [&](const char* name) {
        bool ok = false;
        const int v = a.value(name).trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    if (type == u"string" || type == u"string.uni") {
        f.type = FieldType::String;
        f.size = intAttr("width");
    } else if (type == u"i4" || type == u"ui4" || type == u"ui2" || type == u"i1" || type == u"ui1") {
        f.type = FieldType::Integer;
    } else if (type == u"i2") {
        f.type = FieldType::SmallInt;
    } else if (type == u"i8") {
        f.type = FieldType::LargeInt;
    } else if (type == u"boolean") {
        f.type = FieldType::Boolean;
    } else if (type == u"r8" || type == u"r4") {
        // Float and Currency share "r8", and only SUBTYPE "Money" (compared in lower case) selects
        // Currency. packetToXml writes exactly that subtype for Currency.
        f.type = subtype == u"money" ? FieldType::Currency : FieldType::Float;
    } else if (type == u"fixed" || type == u"fixedfmt") {
        // A number too big for an int is out of range too, not a missing one.
        auto limitAttr = [&](const char* name) {
            // An empty or absent WIDTH or DECIMALS means 0, that is, no precision or scale given.
            // Anything present but non-numeric fails.
            const QString t = a.value(name).trimmed();
            if (t.isEmpty())
                return 0;
            bool ok = false;
            const int v = t.toInt(&ok);
            if (!ok)
                badPacket(QStringLiteral("field '%1' has the %2 \"%3\"").arg(f.name, QString::fromLatin1(name).toUpper(), t));
            return v;
        };
        f.type = FieldType::Bcd;
        f.size = limitAttr("width");
        f.scale = limitAttr("decimals");
        try {
            // The error from checkBcdLimits is re-raised through badPacket so the message says the
            // text is not a valid packet.
            checkBcdLimits(f);
        } catch (const DataSetError& e) {
            badPacket(e.text());
        }
    } else if (type == u"date") {
        f.type = FieldType::Date;
    } else if (type == u"datetime") {
        f.type = FieldType::DateTime;
    } else if (type == u"bin.hex") {
        // Both text subtypes give Memo. "Binary", or any other subtype, gives Blob.
        f.type = (subtype == u"text" || subtype == u"widetext") ? FieldType::Memo : FieldType::Blob;
    } else {
        badPacket(QStringLiteral("field '%1' has the unknown type \"%2\"").arg(f.name, a.value("fieldtype")));
    }
    // Only the word "true", in any case, marks the field required. "1" or "yes" leave it optional.
    f.required = a.value("required").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return f;
}

} // namespace

QByteArray packetToXml(const DataPacket& packet)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(false);
    // Second argument true writes standalone="yes" into the XML declaration.
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const FieldDef& f : packet.fields) {
        w.writeStartElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.name);
        w.writeAttribute(QStringLiteral("fieldtype"), detail::packetTypeName(f.type));
        switch (f.type) {
        case FieldType::String:
            // WIDTH, DECIMALS and SUBTYPE are written upper-case. The reader lower-cases attribute
            // names, so they match its lookups.
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.size));
            break;
        case FieldType::Bcd:
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.size));
            w.writeAttribute(QStringLiteral("DECIMALS"), QString::number(f.scale));
            break;
        case FieldType::Currency:
            w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Money"));
            break;
        case FieldType::Memo:
            w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Text"));
            break;
        case FieldType::Blob:
            w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Binary"));
            break;
        default:
            break;
        }
        if (f.required)
            w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        w.writeEndElement();
    }
    w.writeEndElement();   // FIELDS
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement();   // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const Row& row : packet.rows) {
        w.writeStartElement(QStringLiteral("ROW"));
        // Rows shorter than the field list simply end early, and extra values beyond the fields
        // are not written.
        for (int i = 0; i < packet.fields.size() && i < row.size(); ++i) {
            // Null and Empty values get no attribute at all. packetFromXml then leaves them as the
            // Null it fills each row with.
            if (row[i].isEmptyOrNull())
                continue;
            // The field name is the attribute name, so each name must be a valid XML attribute
            // name.
            w.writeAttribute(packet.fields[i].name, valueText(packet.fields[i], row[i]));
        }
        w.writeEndElement();
    }
    w.writeEndElement();   // ROWDATA
    w.writeEndElement();   // DATAPACKET
    w.writeEndDocument();
    while (out.endsWith('\n'))
        out.chop(1);   // the writer ends the document with a line break; the packet is one line
    return out;
}

DataPacketPtr packetFromXml(const QByteArray& xml)
{
    QByteArray text = xml;
    // The three bytes are the UTF-8 byte-order mark. It is removed before the reader sees the
    // text.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    auto packet = std::make_shared<DataPacket>();
    QXmlStreamReader r(text);
    // Element names are compared in lower case throughout, so DATAPACKET and datapacket are
    // treated alike.
    QStringList path;   // lower-case names of the open elements
    bool sawRoot = false, sawMetadata = false;
    QHash<QString, int> fieldIndex;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = r.name().toString().toLower();
            // The first start element must be the root. Once it is open, path is never empty again
            // inside the document.
            if (path.isEmpty()) {
                if (name != u"datapacket")
                    badPacket(QStringLiteral("the root element is \"%1\", not DATAPACKET").arg(r.name().toString()));
                sawRoot = true;
            } else if (path.size() == 1 && name == u"metadata") {
                sawMetadata = true;
            } else if (path.size() == 3 && name == u"field" && path[1] == u"metadata" && path[2] == u"fields") {
                FieldDef f = readFieldDef(attributesOf(r));
                // The index is keyed by the lower-cased name, so row attributes match fields
                // regardless of case.
                fieldIndex.insert(f.name.toLower(), int(packet->fields.size()));
                packet->fields.append(f);
            } else if (path.size() == 2 && name == u"row" && path[1] == u"rowdata") {
                // Every slot starts as Null, so a field without an attribute in this ROW has no
                // value.
                Row row(packet->fields.size(), Variant::null());
                for (const QXmlStreamAttribute& at : r.attributes()) {
                    const auto it = fieldIndex.constFind(at.name().toString().toLower());
                    if (it == fieldIndex.constEnd())
                        continue;   // RowState and other attributes this reader has no use for
                    row[*it] = readValue(packet->fields[*it], at.value().toString());
                }
                packet->rows.append(row);
            }
            // The name is pushed after handling, so path describes the element's parents during
            // the checks above.
            path.append(name);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    // Errors are reported after the loop with their position. A reader error stops the loop
    // because atEnd then turns true.
    if (r.hasError())
        badPacket(QStringLiteral("%1 (line %2, column %3)")
                      .arg(r.errorString(), QString::number(r.lineNumber()), QString::number(r.columnNumber())));
    // These checks also catch a DATAPACKET that is well-formed XML but has no METADATA.
    if (!sawRoot)
        badPacket(QStringLiteral("it has no DATAPACKET element"));
    if (!sawMetadata)
        badPacket(QStringLiteral("it has no METADATA element"));
    return packet;
}

} // namespace kd
