#pragma once

#include "Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>
#include <QString>
#include <cstdint>
#include <memory>
#include <variant>

namespace kd {

class Dispatch;  // an automation object (automation layer)
using DispatchPtr = std::shared_ptr<Dispatch>;

// The tagged value that crosses fields, options and automation calls.
class Variant {
public:
    enum class Type {
        Empty, Null, Boolean, Int8, Int16, Int32, Int64, Double, Currency, Decimal, Date, String, Bytes,
        Object
    };

    Variant() = default;                               // Empty
    static Variant null() { Variant v; v.m_value = NullTag{}; return v; }
    Variant(bool b) : m_value(b) {}
    Variant(std::int8_t i) : m_value(i) {}
    Variant(std::int16_t i) : m_value(i) {}
    Variant(std::int32_t i) : m_value(i) {}
    Variant(std::int64_t i) : m_value(i) {}
    Variant(long long i) : m_value(static_cast<std::int64_t>(i)) {}
    Variant(double d) : m_value(d) {}
    Variant(kd::Currency c) : m_value(c) {}
    Variant(const kd::Decimal& d) : m_value(d) {}
    Variant(const QDateTime& dt) : m_value(dt) {}
    Variant(const QDate& d) : m_value(d.startOfDay(Qt::UTC)) {}   // a date at midnight
    Variant(const QString& s) : m_value(s) {}
    Variant(const char* s) : m_value(QString::fromUtf8(s)) {}
    Variant(const QByteArray& b) : m_value(b) {}
    Variant(DispatchPtr obj) : m_value(std::move(obj)) {}

    Type type() const { return static_cast<Type>(m_value.index()); }
    // Type names as the conversion error shows them: "Empty", "Null", "Boolean", "ShortInt",
    // "SmallInt", "Integer", "Int64", "Double", "Currency", "FMTBcd", "Date", "UnicodeString",
    // "Array of Byte", "Dispatch".
    static QString typeName(Type t);

    bool isEmpty() const { return type() == Type::Empty; }
    bool isNull() const { return type() == Type::Null; }
    bool isEmptyOrNull() const { return isEmpty() || isNull(); }
    bool isObject() const { return type() == Type::Object; }
    bool isNumeric() const;

    // Conversions as variants convert. Empty converts to "" / 0 / false; Null fails every conversion
    // with ConvertError "Could not convert variant of type (Null) into type (<target>)", as does any
    // text that is not a number when a number is asked. Numbers from text use the current Regional.
    QString toString() const;
    QString toStringOrEmpty() const;     // Null gives "", everything else toString()
    bool toBool() const;
    std::int32_t toInt() const;
    std::int64_t toInt64() const;
    double toDouble() const;
    kd::Currency toCurrency() const;
    kd::Decimal toDecimal() const;
    QDateTime toDateTime() const;
    QDate toDate() const;
    QByteArray toBytes() const;          // text gives its ANSI bytes
    DispatchPtr toObject() const;        // fails unless Object
    // The value as held, without conversion, when it is a T (QString, QDateTime, kd::Decimal, ...);
    // nullptr otherwise. For comparisons that must not go through text.
    template <class T>
    const T* peek() const noexcept { return std::get_if<T>(&m_value); }

    // Variant comparison: numbers by value, text by text; an Empty or Null never equals a value.
    bool operator==(const Variant& o) const;
    bool operator!=(const Variant& o) const { return !(*this == o); }

private:
    struct NullTag {
        bool operator==(const NullTag&) const { return true; }
    };
    std::variant<std::monostate, NullTag, bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t, double,
                 kd::Currency, kd::Decimal, QDateTime, QString, QByteArray, DispatchPtr>
        m_value;
    [[noreturn]] void failConvert(Type target) const;
};

} // namespace kd
