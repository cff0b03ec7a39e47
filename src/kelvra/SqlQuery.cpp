// The read-only query (Execute): CONTAINING rewritten for SQLite, the guard that lets one statement
// only read, the connection's limits on time, rows and bytes, and the columns typed from their
// declarations or, when they have none, from their values.

#include "kelvra/Sql.h"
#include "kelvra/SqlInternal.h"

#include "core/Errors.h"

#include <QSet>
#include <sqlite3.h>

#include <QVarLengthArray>

#include <cmath>
#include <cstring>
#include <limits>

namespace kd::kelvra {

QString rewriteContaining(const QString& sql)
{
    if (!sql.contains(QLatin1String("CONTAINING"), Qt::CaseInsensitive))
        return sql;
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    int i = 0;
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A literal or quoted name runs to its closing quote; a doubled quote stays inside.
            const QChar close = c == u'[' ? QChar(u']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql[j] == close) {
                    if (close != u']' && j + 1 < n && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            int j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            int j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (isWordChar(c)) {
            int j = i;
            while (j < n && isWordChar(sql[j]))
                ++j;
            const QStringView word = QStringView(sql).mid(i, j - i);
            if (word.compare(u"CONTAINING", Qt::CaseInsensitive) == 0)
                out += QStringLiteral("MATCH");
            else
                out += word;
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

// The pragmas that only read: those taking a table or index name as their argument, and those
// that read a setting when given no value. Any other pragma may write (optimize, wal_checkpoint,
// incremental_vacuum) or change the connection.
bool readOnlyPragma(const char* name, const char* value)
{
    static const char* const withArgument[] = {"table_info", "table_xinfo", "index_list", "index_info",
                                               "index_xinfo", "foreign_key_list"};
    static const char* const withoutValue[] = {
        "application_id", "collation_list", "compile_options", "database_list", "encoding",  "foreign_keys",
        "freelist_count", "function_list",  "journal_mode",    "module_list",   "page_count", "page_size",
        "pragma_list",    "schema_version", "user_version"};
    if (!name)
        return false;
    for (const char* p : withArgument)
        if (sqlite3_stricmp(name, p) == 0)
            return true;
    if (value)
        return false;
    for (const char* p : withoutValue)
        if (sqlite3_stricmp(name, p) == 0)
            return true;
    return false;
}

// The SQL functions a read-only query needs: SQLite's core scalar, mathematical, date, aggregate
// and window functions, and the connection's own match (CONTAINING). Left out are those that
// reach past the data: load_extension, fts3_tokenizer (it hands out and takes a code address),
// the build's compile options, and whatever else a library may register on the connection.
bool queryFunction(const char* name)
{
    static const char* const allowed[] = {
        // core scalar
        "abs", "char", "coalesce", "concat", "concat_ws", "format", "glob", "hex", "ifnull", "iif", "instr",
        "length", "like", "likelihood", "likely", "lower", "ltrim", "max", "min", "nullif", "octet_length",
        "printf", "quote", "random", "randomblob", "replace", "round", "rtrim", "sign", "soundex",
        "sqlite_source_id", "sqlite_version", "substr", "substring", "trim", "typeof", "unhex", "unicode",
        "unlikely", "upper", "zeroblob",
        // mathematical
        "acos", "acosh", "asin", "asinh", "atan", "atan2", "atanh", "ceil", "ceiling", "cos", "cosh", "degrees",
        "exp", "floor", "ln", "log", "log10", "log2", "mod", "pi", "pow", "power", "radians", "sin", "sinh",
        "sqrt", "tan", "tanh", "trunc",
        // date and time
        "current_date", "current_time", "current_timestamp", "date", "datetime", "julianday", "strftime",
        "time", "timediff", "unixepoch",
        // aggregate and window
        "avg", "count", "group_concat", "string_agg", "sum", "total", "cume_dist", "dense_rank", "first_value",
        "lag", "last_value", "lead", "nth_value", "ntile", "percent_rank", "rank", "row_number",
        // CONTAINING
        "match"};
    if (!name)
        return false;
    for (const char* f : allowed)
        if (sqlite3_stricmp(name, f) == 0)
            return true;
    return false;
}

} // namespace

// Execute refuses anything that changes the connection or its files, even where SQLite counts
// the statement as read-only (ATTACH would create a file; BEGIN would hold the database), and
// every function that a query does not need. It judges while the statement is stepped too: a
// table-valued pragma (pragma_optimize) prepares its pragma only then.
int queryAuthorizer(void* p, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    auto* guard = static_cast<QueryGuard*>(p);
    if (!guard->active)
        return SQLITE_OK;
    bool allowed = true;
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        allowed = false;
        break;
    case SQLITE_PRAGMA:
        allowed = readOnlyPragma(arg1, arg2);
        break;
    case SQLITE_FUNCTION:
        allowed = queryFunction(arg2);
        break;
    default:
        break;
    }
    if (allowed)
        return SQLITE_OK;
    guard->denied = true;
    return SQLITE_DENY;
}

namespace {

// Ends an Execute statement that has run longer than its limit (SQLite then stops it as
// interrupted); any other statement of the connection runs as long as it needs.
int queryProgress(void* p)
{
    auto* guard = static_cast<QueryGuard*>(p);
    if (!guard->active || guard->clock.elapsed() <= guard->limitMs)
        return 0;
    guard->timedOut = true;
    return 1;
}

} // namespace

// Every connection of the server is opened so that a hostile statement cannot reach past the
// data: no two-argument fts3_tokenizer (it installs a tokenizer at any address), no extension
// loading, no deliberate damage to the file (writable_schema, writes to shadow tables), and no
// function that a schema's views or triggers could run with the connection's rights unless it
// is harmless. An empty result: all of it holds; else why not.
QString restrictConnection(sqlite3* db, QueryGuard& guard)
{
    const struct {
        int option;
        int value;
    } settings[] = {{SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                    {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
                    {SQLITE_DBCONFIG_DEFENSIVE, 1},
                    {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0}};
    for (const auto& s : settings) {
        int now = -1;
        if (sqlite3_db_config(db, s.option, s.value, &now) != SQLITE_OK || now != s.value)
            return QStringLiteral("SQLite refuses the connection's safety settings (option %1)").arg(s.option);
    }
    sqlite3_progress_handler(db, 1000, queryProgress, &guard);
    return {};
}

namespace {

// While Execute runs: the guard judges, the clock runs, and no single string or blob may grow
// beyond the result's limit (SQLite refuses to build it rather than fill the memory).
struct GuardScope {
    explicit GuardScope(Db& d) : db(d), guard(d.guard())
    {
        guard.active = true;
        guard.denied = false;
        guard.timedOut = false;
        guard.limitMs = qint64(db.queryLimits().seconds) * 1000;
        guard.clock.start();
        const qint64 bytes = qBound(qint64(1), db.queryLimits().bytes, qint64(std::numeric_limits<int>::max()));
        oldLength = sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, int(bytes));
    }
    ~GuardScope()
    {
        guard.active = false;
        sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, oldLength);
    }
    Db& db;
    QueryGuard& guard;
    int oldLength = 0;
};

QString timedOutMessage(const QueryLimits& limits)
{
    return QStringLiteral("The query ran longer than %1 %2 and was stopped")
        .arg(QString::number(limits.seconds), limits.seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"));
}

QString tooManyRowsMessage(const QueryLimits& limits)
{
    return QStringLiteral("The query returned more than %1 rows and was stopped").arg(limits.rows);
}

QString tooLargeMessage(const QueryLimits& limits)
{
    return QStringLiteral("The query returned more than %1 MB and was stopped").arg(limits.bytes >> 20);
}

struct StmtGuard {
    sqlite3_stmt* stmt = nullptr;
    ~StmtGuard() { sqlite3_finalize(stmt); }
};

const QString kReadOnlyOnly = QStringLiteral("Only a read-only query can be executed here (SELECT)");

bool onlyBlank(const char* p)
{
    for (; *p; ++p)
        if (!QChar::isSpace(uchar(*p)))
            return false;
    return true;
}

// Prepares exactly one statement that only reads: the guard refuses what changes the connection
// while it is prepared, and anything after the statement may be blank or comments only.
void prepareQuery(Db& db, const QByteArray& sql, const QueryGuard& guard, StmtGuard& st)
{
    sqlite3* h = db.handle();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st.stmt, &tail);
    if ((rc & 0xff) == SQLITE_AUTH || guard.denied)
        throw OleError(kReadOnlyOnly);
    if (rc != SQLITE_OK)
        db.fail();
    if (!st.stmt)
        throw OleError(QStringLiteral("The SQL text holds no statement"));
    while (tail && *tail && !onlyBlank(tail)) {
        StmtGuard next;
        const char* rest = nullptr;
        const int rc2 = sqlite3_prepare_v2(h, tail, -1, &next.stmt, &rest);
        if (rc2 != SQLITE_OK || next.stmt)
            throw OleError(QStringLiteral("Only one SQL statement can be executed at a time"));
        tail = rest;
    }
    if (!sqlite3_stmt_readonly(st.stmt))
        throw OleError(kReadOnlyOnly);
    if (sqlite3_column_count(st.stmt) == 0)
        throw OleError(kReadOnlyOnly);
}

// A column whose declared type gives no field (an expression, a text of no width) is typed from
// its values: its values are kept raw until every row is read.
bool typedFromValues(const FieldDef& f, bool known)
{
    return !known || (f.type == FieldType::String && f.size < 0);
}

// The packet's fields from the columns' names and declared types; true when every column's type
// is known from its declaration. known[c] says whether column c's declared type was understood.
bool describeColumns(Db& db, sqlite3_stmt* stmt, DataPacket& packet, QVarLengthArray<bool, 16>& known)
{
    const int cols = sqlite3_column_count(stmt);
    packet.fields.reserve(cols);
    // Two columns of one name get distinct field names, as a dataset needs them: the names taken
    // so far (without regard to case), and for each repeated name the next suffix to try.
    QSet<QString> taken;
    QHash<QString, int> nextSuffix;
    taken.reserve(cols);
    bool allKnown = true;
    for (int c = 0; c < cols; ++c) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        QString unique = name;
        QString key = name.toCaseFolded();
        if (taken.contains(key)) {
            int& k = nextSuffix[key];
            do {
                unique = name + QStringLiteral("_%1").arg(++k);
            } while (taken.contains(unique.toCaseFolded()));
            key = unique.toCaseFolded();
        }
        taken.insert(key);
        bool ok = false;
        FieldDef f = db.fieldForDecl(sqlite3_column_decltype(stmt, c), unique, &ok);
        f.name = unique;
        allKnown = allKnown && !typedFromValues(f, ok);
        packet.fields.append(std::move(f));
        known.append(ok);
    }
    return allKnown;
}

// A value as SQLite stored it, for a column typed from its values.
struct RawValue {
    int storage;
    qint64 i;
    double d;
    QByteArray bytes;
};
using RawRows = QVector<QVector<RawValue>>;

// Steps the statement to its end. Columns of a known type are read into the packet's rows at
// once; the others are kept in raw (only when not every column is known).
// A result beyond the connection's limits (rows, or bytes as the values are held) is refused
// before its next row is read.
void readRows(Db& db, sqlite3_stmt* stmt, const QueryGuard& guard, bool allKnown,
              const QVarLengthArray<bool, 16>& known, DataPacket& packet, RawRows& raw)
{
    const int cols = int(packet.fields.size());
    const QueryLimits& limits = db.queryLimits();
    qint64 bytes = 0;
    while (true) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            if (guard.denied)
                throw OleError(kReadOnlyOnly);
            if (guard.timedOut)
                throw OleError(timedOutMessage(limits));
            if ((rc & 0xff) == SQLITE_TOOBIG)
                throw OleError(tooLargeMessage(limits));
            db.fail();
        }
        if (packet.rows.size() >= limits.rows)
            throw OleError(tooManyRowsMessage(limits));
        // Sizes are asked before any value is read: a zeroblob is not built to be measured.
        for (int c = 0; c < cols; ++c) {
            const int storage = sqlite3_column_type(stmt, c);
            bytes += qint64(sizeof(Variant));
            if (storage == SQLITE_TEXT)
                bytes += 2 * qint64(sqlite3_column_bytes(stmt, c));
            else if (storage == SQLITE_BLOB)
                bytes += sqlite3_column_bytes(stmt, c);
        }
        if (bytes > limits.bytes)
            throw OleError(tooLargeMessage(limits));
        Row row(cols);
        if (allKnown) {
            for (int c = 0; c < cols; ++c)
                row[c] = columnValue(stmt, c, packet.fields[c]);
            packet.rows.append(std::move(row));
            continue;
        }
        QVector<RawValue> rawRow(cols);
        for (int c = 0; c < cols; ++c) {
            const FieldDef& f = packet.fields[c];
            if (!typedFromValues(f, known[c])) {
                row[c] = columnValue(stmt, c, f);
            } else {
                RawValue r{sqlite3_column_type(stmt, c), 0, 0, {}};
                if (r.storage == SQLITE_INTEGER)
                    r.i = sqlite3_column_int64(stmt, c);
                else if (r.storage == SQLITE_FLOAT)
                    r.d = sqlite3_column_double(stmt, c);
                else if (r.storage != SQLITE_NULL)
                    r.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                         sqlite3_column_bytes(stmt, c));
                rawRow[c] = r;
            }
        }
        packet.rows.append(row);
        raw.append(rawRow);
    }
}

// Column c's type from the values that were read: text wins, then blob, float, integer; the
// width is the widest value's.
void typeColumn(FieldDef& f, bool stringNoWidth, const RawRows& raw, int c)
{
    bool anyInt = false, anyFloat = false, anyText = false, anyBlob = false, wide = false;
    int width = 1;
    for (const auto& rr : raw) {
        const RawValue& r = rr[c];
        switch (r.storage) {
        case SQLITE_INTEGER:
            anyInt = true;
            wide = wide || r.i > std::numeric_limits<std::int32_t>::max()
                   || r.i < std::numeric_limits<std::int32_t>::min();
            width = qMax(width, int(QString::number(r.i).size()));
            break;
        case SQLITE_FLOAT:
            anyFloat = true;
            width = qMax(width, int(QString::number(r.d, 'g', 17).size()));
            break;
        case SQLITE_TEXT:
            anyText = true;
            width = qMax(width, int(QString::fromUtf8(r.bytes).size()));
            break;
        case SQLITE_BLOB:
            anyBlob = true;
            break;
        default:
            break;
        }
    }
    if (stringNoWidth || anyText || (anyInt && anyFloat && anyBlob)) {
        f.type = width > 8000 ? FieldType::Memo : FieldType::String;
        f.size = f.type == FieldType::String ? width : 0;
    } else if (anyBlob) {
        f.type = FieldType::Blob;
        f.size = 0;
    } else if (anyFloat) {
        f.type = FieldType::Float;
        f.size = 0;
    } else if (anyInt) {
        f.type = wide ? FieldType::LargeInt : FieldType::Integer;
        f.size = 0;
    } else {
        f.type = FieldType::String;     // no value at all
        f.size = 1;
    }
}

// A raw value in the type its column was given.
Variant typedValue(const FieldDef& f, const RawValue& v)
{
    if (v.storage == SQLITE_NULL)
        return Variant::null();
    switch (f.type) {
    case FieldType::LargeInt: return Variant(std::int64_t(v.i));
    case FieldType::Integer: return Variant(std::int32_t(v.i));
    case FieldType::Float: return Variant(v.storage == SQLITE_INTEGER ? double(v.i) : v.d);
    case FieldType::Blob: return Variant(v.bytes);
    default:
        if (v.storage == SQLITE_INTEGER)
            return Variant(QString::number(v.i));
        if (v.storage == SQLITE_FLOAT)
            return Variant(QString::number(v.d, 'g', 15));
        return Variant(QString::fromUtf8(v.bytes));
    }
}

} // namespace

DataPacketPtr executeQuery(Db& db, const QString& sqlText)
{
    const QByteArray sql = rewriteContaining(sqlText).toUtf8();
    StmtGuard st;
    GuardScope guard(db);
    prepareQuery(db, sql, guard.guard, st);

    auto packet = std::make_shared<DataPacket>();
    QVarLengthArray<bool, 16> known;
    const bool allKnown = describeColumns(db, st.stmt, *packet, known);
    RawRows raw;
    readRows(db, st.stmt, guard.guard, allKnown, known, *packet, raw);
    if (allKnown)
        return packet;

    for (int c = 0; c < packet->fields.size(); ++c) {
        FieldDef& f = packet->fields[c];
        if (!typedFromValues(f, known[c]))
            continue;
        typeColumn(f, f.type == FieldType::String && f.size < 0, raw, c);
        for (int r = 0; r < packet->rows.size(); ++r)
            packet->rows[r][c] = typedValue(f, raw[r][c]);
    }
    return packet;
}

} // namespace kd::kelvra
