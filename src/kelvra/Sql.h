#pragma once

#include "data/DataPacket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace kd::kelvra {

// How long an Execute statement may run and how much it may return. The server's own Save and
// the program's look-ups stay far below them; they stop a statement that would hang the program
// or exhaust its memory.
struct QueryLimits {
    int seconds = 60;                       // running time of one statement
    qint64 rows = 1'000'000;                // rows of its result
    qint64 bytes = qint64(256) << 20;       // its values as held in memory (text as UTF-16)
};

// What Execute allows while its statement is prepared and stepped (see executeQuery).
struct QueryGuard {
    bool active = false;    // an Execute statement is being prepared or stepped
    bool denied = false;    // something in it was refused
    bool timedOut = false;  // it ran longer than the limit and was stopped
    qint64 limitMs = 0;
    QElapsedTimer clock;    // since the statement was handed to Execute
};

// One SQLite connection to a company database. Errors are OleError with SQLite's own message.
class Db {
public:
    // Opens an existing database (create = false) or creates it. The connection waits for other
    // connections' locks, enforces foreign keys, keeps LIKE case-sensitive, knows CONTAINING and
    // syncs every commit to the disk (synchronous FULL). An existing file that is missing, a
    // folder, no regular file (a FIFO, a device), cut short, or no company database at all (empty,
    // not SQLite's, no company's tables) fails with a reason naming the file. The file is checked
    // with stat and through SQLite only: no descriptor of our own is ever opened on it.
    Db(const QString& path, bool create);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return m_db; }
    const QString& path() const { return m_path; }
    void exec(const QString& sql);                 // one or more statements, no rows
    // SQLite's message; a failure of the company's files names the file, what SQLite was doing
    // (its extended code) and the system's reason.
    QString lastError() const;
    [[noreturn]] void fail(const QString& context = {}) const;

    // Prepared statements kept for reuse, keyed by their SQL text (Stmt takes and returns them).
    sqlite3_stmt* takeStatement(const QString& sql);
    void returnStatement(const QString& sql, sqlite3_stmt* stmt);

    QueryGuard& guard() { return m_guard; }
    const QueryLimits& queryLimits() const { return m_limits; }
    void setQueryLimits(const QueryLimits& limits) { m_limits = limits; }
    // Field definitions by declared column type, as fieldForDeclType gives them (column names
    // the column in an error).
    const FieldDef& fieldForDecl(const char* declType, const QString& column, bool* known);

private:
    struct Cached {
        sqlite3_stmt* stmt;
        quint64 lastUse;
    };
    struct DeclType {
        FieldDef field;
        bool known;
    };
    static constexpr int MaxCachedStatements = 64;

    sqlite3* m_db = nullptr;
    QString m_path;
    QHash<QString, Cached> m_statements;
    quint64 m_uses = 0;
    QueryGuard m_guard;
    QueryLimits m_limits;
    QHash<QByteArray, DeclType> m_declTypes;
};

// A prepared statement; bind from 1, columns from 0. It comes from the connection's cache when
// the same text ran before, and goes back to it reset and with its bindings cleared.
class Stmt {
public:
    Stmt(Db& db, const QString& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, const QString& text);
    Stmt& bind(int index, qint64 value);
    Stmt& bindNull(int index);
    // The value as the column stores it for a field of this type: exact amounts as integer units of
    // the field's scale, Booleans as 0/1, dates as ISO text, blobs as bytes; empty or Null as NULL.
    Stmt& bind(int index, const FieldDef& field, const Variant& value);
    bool step();                                   // true while a row is ready
    void run() { while (step()) {} }
    void reset();
    QString text(int column) const;
    qint64 int64(int column) const;
    bool isNull(int column) const;
    Variant value(int column, const FieldDef& field) const;
    sqlite3_stmt* handle() const { return m_stmt; }

private:
    Db& m_db;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit().
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

private:
    Db& m_db;
    bool m_open = true;
};

// ---- Column types
// A field definition for a column of this declared type ("VARCHAR(20)", "DECIMAL(18,2)", "DATE",
// ...). An empty or unknown type gives an invalid result (type Blob, size -1): the caller infers
// the type from the values. A DECIMAL's precision is kept to Decimal::MaxPrecision; a scale above
// the precision fails with OleError naming the column and its type.
FieldDef fieldForDeclType(const QString& name, const QString& declType, bool* known = nullptr);
// The field definitions of a table's columns, in column order.
QList<FieldDef> tableFields(Db& db, const QString& table);

// ---- Queries
// Rewrites the accounting database's `a CONTAINING b` (case-insensitive substring) into SQLite's
// `a MATCH b`, whose function this connection defines; string literals, quoted names and comments
// are left alone.
QString rewriteContaining(const QString& sql);
// Runs exactly one read-only statement and returns its rows. A statement that would write, a
// pragma that is not a read-only one, a function that a query does not need, a second statement,
// a bad statement and one beyond the connection's query limits fail with OleError.
DataPacketPtr executeQuery(Db& db, const QString& sql);

} // namespace kd::kelvra
