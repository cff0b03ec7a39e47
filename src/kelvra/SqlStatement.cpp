// Statements of the server's connection: a cached statement bound, stepped and read by column
// (a column's value in the type of its field), and the transaction a Save runs in.

#include "kelvra/Sql.h"
#include "kelvra/SqlInternal.h"

#include "core/Errors.h"

#include <QDate>
#include <sqlite3.h>

#include <cmath>

namespace kd::kelvra {

// Wraps an SQLite statement taken from the connection for its SQL text and given back to it when
// the Stmt is destroyed. Callers bind parameters, call step until it returns false, and read the
// current row's columns. reset clears both the cursor and the bindings. Binding by field
// definition and columnValue are two halves of one mapping: exact decimals are stored as integer
// units of their scale, dates as ISO text, and empty values as NULL. Transaction runs BEGIN
// IMMEDIATE when constructed and rolls back when destroyed unless commit has run.
Stmt::Stmt(Db& db, const QString& sql) : m_db(db), m_sql(sql)
{
    m_stmt = db.takeStatement(sql);
}

Stmt::~Stmt()
{
    m_db.returnStatement(m_sql, m_stmt);
}

Stmt& Stmt::bind(int index, const QString& text)
{
    const QByteArray u = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is a local that is
    // freed when this method returns.
    sqlite3_bind_text(m_stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Stmt& Stmt::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Stmt& Stmt::bind(int index, const FieldDef& field, const Variant& value)
{
    // An empty or null Variant binds NULL whatever the field's type.
    if (value.isEmptyOrNull())
        return bindNull(index);
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::LargeInt:
        return bind(index, qint64(value.toInt64()));
    case FieldType::Boolean:
        return bind(index, qint64(value.toBool() ? 1 : 0));
    case FieldType::Bcd:
    case FieldType::Currency:
        // Exact amounts are kept as integer units of the column's scale.
        return bind(index, qint64(value.toDecimal().rescaled(field.type == FieldType::Bcd ? field.scale : 4).units()));
    case FieldType::Float:
        sqlite3_bind_double(m_stmt, index, value.toDouble());
        return *this;
    case FieldType::Date:
        return bind(index, value.toDate().toString(Qt::ISODate));
    case FieldType::DateTime:
        return bind(index, value.toDateTime().toString(Qt::ISODateWithMs));
    case FieldType::Blob: {
        const QByteArray b = value.toBytes();
        sqlite3_bind_blob(m_stmt, index, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return *this;
    }
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    return bind(index, value.toString());
}

bool Stmt::step()
{
    // Returns true while a row is available and false once the statement is done. Any other result
    // code is handed to m_db.fail().
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db.fail();
}

void Stmt::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset alone keeps the earlier bindings. Clearing them means a reused statement never
    // carries a previous caller's values.
    sqlite3_clear_bindings(m_stmt);
}

QString Stmt::text(int column) const
{
    // The length comes from sqlite3_column_bytes, so the text is not cut short at an embedded NUL.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                             sqlite3_column_bytes(m_stmt, column));
}

qint64 Stmt::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Stmt::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

Variant columnValue(sqlite3_stmt* stmt, int col, const FieldDef& field)
{
    // The storage class decides the reading path. A value stored as text is parsed by the field
    // type, and text that fails to parse throws OleError naming the column.
    const int storage = sqlite3_column_type(stmt, col);
    if (storage == SQLITE_NULL)
        return Variant::null();
    auto text = [&] {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, col)),
                                 sqlite3_column_bytes(stmt, col));
    };
    auto bad = [&](const char* what) -> Variant {
        throw OleError(QStringLiteral("Value \"%1\" of column %2 is not a valid %3")
                           .arg(text(), field.name, QString::fromLatin1(what)));
    };
    switch (field.type) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::LargeInt: {
        qint64 v = 0;
        if (storage == SQLITE_INTEGER) {
            v = sqlite3_column_int64(stmt, col);
        } else if (storage == SQLITE_FLOAT) {
            // A float stored in an integer field is rounded to the nearest value, with halves
            // rounded away from zero, so 2.5 reads as 3.
            v = qint64(std::llround(sqlite3_column_double(stmt, col)));
        } else {
            bool ok = false;
            v = text().trimmed().toLongLong(&ok);
            if (!ok)
                return bad("integer");
        }
        if (field.type == FieldType::LargeInt)
            return Variant(std::int64_t(v));
        if (field.type == FieldType::SmallInt)
            return Variant(std::int16_t(v));
        return Variant(std::int32_t(v));
    }
    case FieldType::Bcd:
    case FieldType::Currency: {
        const int scale = field.type == FieldType::Bcd ? field.scale : 4;
        Decimal d;
        if (storage == SQLITE_INTEGER) {
            // Integer storage holds the units written by bind, so 125000 in a Currency column
            // reads back as 12.5.
            d = Decimal(sqlite3_column_int64(stmt, col), scale);     // integer units of the scale
        } else if (storage == SQLITE_FLOAT) {
            d = Decimal::fromDouble(sqlite3_column_double(stmt, col), scale);
        } else {
            try {
                d = Decimal::parsePlain(text().trimmed()).rescaled(scale);
            } catch (const Error&) {
                return bad("number");
            }
        }
        if (field.type == FieldType::Currency)
            return Variant(d.toCurrency());
        return Variant(d);
    }
    case FieldType::Float:
        if (storage == SQLITE_TEXT) {
            bool ok = false;
            const double v = text().trimmed().toDouble(&ok);
            if (!ok)
                return bad("number");
            return Variant(v);
        }
        return Variant(sqlite3_column_double(stmt, col));
    case FieldType::Boolean:
        if (storage == SQLITE_TEXT) {
            const QString t = text().trimmed().toUpper();
            // Text booleans are true only for T, TRUE, 1 or Y, after trimming and in any case. Any
            // other text, such as FALSE or an unreadable value, reads as false without an error.
            return Variant(t == u"T" || t == u"TRUE" || t == u"1" || t == u"Y");
        }
        return Variant(sqlite3_column_int64(stmt, col) != 0);
    case FieldType::Date: {
        // Only the first ten characters are parsed, so a stored date-time text still reads as its
        // date part.
        const QDate d = QDate::fromString(text().left(10), Qt::ISODate);
        if (!d.isValid())
            return bad("date");
        return Variant(d);
    }
    case FieldType::DateTime: {
        QDateTime dt = QDateTime::fromString(text(), Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDate::fromString(text().left(10), Qt::ISODate).startOfDay(Qt::UTC);
        if (!dt.isValid())
            return bad("date and time");
        return Variant(dt);
    }
    case FieldType::Blob: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
        return Variant(QByteArray(p, sqlite3_column_bytes(stmt, col)));
    }
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    return Variant(text());
}

Variant Stmt::value(int column, const FieldDef& field) const
{
    return columnValue(m_stmt, column, field);
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Db& db) : m_db(db)
{
    // IMMEDIATE takes the write lock at once, so a competing writer makes this constructor fail
    // rather than the Save's first write.
    Stmt(m_db, QStringLiteral("BEGIN IMMEDIATE")).run();
}

Transaction::~Transaction()
{
    // m_open is cleared only by a commit whose COMMIT ran. A failed COMMIT, or an exception thrown
    // before commit, rolls back here. Rollback errors are swallowed so the destructor does not
    // throw.
    if (m_open) {
        try {
            Stmt(m_db, QStringLiteral("ROLLBACK")).run();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    Stmt(m_db, QStringLiteral("COMMIT")).run();
    // This line comes after run(), so a COMMIT that throws leaves the transaction marked open and
    // the destructor rolls it back.
    m_open = false;
}

} // namespace kd::kelvra
