// The server's SQLite layer.
//
// The company file belongs to SQLite alone. Other processes (a colleague's copy of the program,
// kelvra-admin, a backup) open the company whenever they like, and SQLite keeps them in step with
// POSIX locks on the database file and its shared-memory index. Linux drops every such lock that a
// process holds on a file as soon as any descriptor of that file in the process is closed, also
// one that never took a lock. So nothing here, nor anywhere else in the program, opens the
// database, its -wal, -shm or -journal beside a connection: a check that read the header with a
// file of its own would let the next process that closes the company delete the write-ahead log
// this connection still commits into, and the posted documents would be gone. What we must know
// of the file we learn from SQLite (its own descriptor, its result codes) or from stat().
//
// Its calls come in this order:
// - Db opens the company database once per server object: the path is checked with stat, the
//   connection set up (CONTAINING's function, pragmas, SQLite's defensive settings) and the query
//   guard's authorizer and progress handler installed, once; what the first read gives decides
//   whether the file is a company at all.
// - The business objects' own statements go through Stmt: taken from the connection's cache (or
//   prepared), bound, stepped, read by column, and given back to the cache when done; a Save wraps
//   its statements in one Transaction.
// - Execute (executeQuery) rewrites CONTAINING, prepares its one statement under the guard,
//   describes its columns from their declared types, reads every row within the connection's
//   query limits (time, rows, bytes), and only then types the columns that had no declared type
//   from their values.

#include "kelvra/Sql.h"

#include "core/Errors.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QVarLengthArray>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace kd::kelvra {

namespace {

// X CONTAINING Y arrives here as match(Y, X): true when X holds Y, without regard to case.
void matchFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString needle = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const QString hay = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
    sqlite3_result_int(ctx, hay.contains(needle, Qt::CaseInsensitive) ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

int queryAuthorizer(void* guard, int action, const char* arg1, const char* arg2, const char*, const char*);
QString restrictConnection(sqlite3* db, QueryGuard& guard);

QString openError(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot open the company database \"%1\": %2").arg(path, reason);
}

const QString kNotACompany = QStringLiteral("the file is not a company database");

// An existing company path must name a regular file (or a link to one): a folder, a FIFO or a
// device is refused before SQLite opens it, so start-up neither hangs on a pipe nor reads a
// device without end. stat opens nothing.
void checkCompanyPath(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            throw OleError(openError(path, QStringLiteral("the file does not exist")));
        throw OleError(openError(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (S_ISDIR(st.st_mode))
        throw OleError(openError(path, QStringLiteral("it is a folder, not a file")));
    if (!S_ISREG(st.st_mode))
        throw OleError(openError(path, QStringLiteral("it is not a regular file")));
}

// What SQLite was doing when a file failed it, by the failure's extended code.
struct FileFailure {
    int code;
    const char* name;
    const char* doing;
};
const FileFailure kFileFailures[] = {
    {SQLITE_IOERR_READ, "SQLITE_IOERR_READ", "reading"},
    {SQLITE_IOERR_SHORT_READ, "SQLITE_IOERR_SHORT_READ", "reading (the file ended early)"},
    {SQLITE_IOERR_WRITE, "SQLITE_IOERR_WRITE", "writing"},
    {SQLITE_IOERR_FSYNC, "SQLITE_IOERR_FSYNC", "syncing it to the disk"},
    {SQLITE_IOERR_DIR_FSYNC, "SQLITE_IOERR_DIR_FSYNC", "syncing its folder to the disk"},
    {SQLITE_IOERR_TRUNCATE, "SQLITE_IOERR_TRUNCATE", "truncating"},
    {SQLITE_IOERR_FSTAT, "SQLITE_IOERR_FSTAT", "reading its size"},
    {SQLITE_IOERR_UNLOCK, "SQLITE_IOERR_UNLOCK", "unlocking"},
    {SQLITE_IOERR_RDLOCK, "SQLITE_IOERR_RDLOCK", "locking it for reading"},
    {SQLITE_IOERR_LOCK, "SQLITE_IOERR_LOCK", "locking"},
    {SQLITE_IOERR_CHECKRESERVEDLOCK, "SQLITE_IOERR_CHECKRESERVEDLOCK", "checking its locks"},
    {SQLITE_IOERR_DELETE, "SQLITE_IOERR_DELETE", "removing its journal"},
    {SQLITE_IOERR_DELETE_NOENT, "SQLITE_IOERR_DELETE_NOENT", "removing its journal"},
    {SQLITE_IOERR_ACCESS, "SQLITE_IOERR_ACCESS", "looking for its journal"},
    {SQLITE_IOERR_CLOSE, "SQLITE_IOERR_CLOSE", "closing"},
    {SQLITE_IOERR_SHMOPEN, "SQLITE_IOERR_SHMOPEN", "opening its shared-memory index (-shm)"},
    {SQLITE_IOERR_SHMSIZE, "SQLITE_IOERR_SHMSIZE", "growing its shared-memory index (-shm)"},
    {SQLITE_IOERR_SHMLOCK, "SQLITE_IOERR_SHMLOCK", "locking its shared-memory index (-shm)"},
    {SQLITE_IOERR_SHMMAP, "SQLITE_IOERR_SHMMAP", "mapping its shared-memory index (-shm)"},
    {SQLITE_IOERR_SEEK, "SQLITE_IOERR_SEEK", "seeking"},
    {SQLITE_IOERR_MMAP, "SQLITE_IOERR_MMAP", "mapping it into memory"},
    {SQLITE_IOERR_NOMEM, "SQLITE_IOERR_NOMEM", "reading (out of memory)"},
    {SQLITE_IOERR_GETTEMPPATH, "SQLITE_IOERR_GETTEMPPATH", "finding a temporary folder"},
    {SQLITE_IOERR_CORRUPTFS, "SQLITE_IOERR_CORRUPTFS", "reading (the file system gave damaged data)"},
    {SQLITE_IOERR, "SQLITE_IOERR", "using it"},
    {SQLITE_FULL, "SQLITE_FULL", "writing"},
    {SQLITE_CANTOPEN, "SQLITE_CANTOPEN", "opening it or its journal"},
    {SQLITE_READONLY_DBMOVED, "SQLITE_READONLY_DBMOVED", "writing (the file was moved or removed)"},
    {SQLITE_READONLY, "SQLITE_READONLY", "writing"},
};

// Failures of the company's files rather than of a statement: SQLite's own text for them ("disk
// I/O error") says neither which file nor what failed.
bool isFileFailure(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN
           || primary == SQLITE_READONLY;
}

// "disk I/O error while writing (SQLITE_IOERR_WRITE, code 778; File too large)"
QString fileFailureText(int code, int systemErrno)
{
    const FileFailure* f = nullptr;
    for (const FileFailure& k : kFileFailures) {
        if (k.code == code) {
            f = &k;
            break;
        }
    }
    if (!f) {
        for (const FileFailure& k : kFileFailures)
            if (k.code == (code & 0xff)) {
                f = &k;
                break;
            }
    }
    QString text = QString::fromUtf8(sqlite3_errstr(code));
    if (f)
        text += QStringLiteral(" while %1 (%2, code %3").arg(QString::fromLatin1(f->doing), QString::fromLatin1(f->name))
                    .arg(code);
    else
        text += QStringLiteral(" (code %1").arg(code);
    if (systemErrno != 0)
        text += QStringLiteral("; ") + QString::fromLocal8Bit(std::strerror(systemErrno));
    return text + u')';
}

// The system's reason for the last file failure: SQLite keeps it for the connection only where
// the failing call reports it, else its file objects of the database and of its log or journal
// still hold it.
int systemErrno(sqlite3* db)
{
    if (const int e = sqlite3_system_errno(db))
        return e;
    for (const int op : {SQLITE_FCNTL_JOURNAL_POINTER, SQLITE_FCNTL_FILE_POINTER}) {
        sqlite3_file* file = nullptr;
        int e = 0;
        if (sqlite3_file_control(db, "main", op, &file) == SQLITE_OK && file && file->pMethods
            && file->pMethods->xFileControl(file, SQLITE_FCNTL_LAST_ERRNO, &e) == SQLITE_OK && e != 0)
            return e;
    }
    return 0;
}

// A company file shorter than its own header says it is was cut short (a copy that broke off, a
// full disk). SQLite refuses such a file as malformed; the header is read here through SQLite's own
// descriptor of the file, never one of ours. Its size counts only when its change counter says it
// is current, and a write-ahead log or rollback journal beside the file may still hold pages that
// SQLite puts back when it opens the file.
bool cutShort(sqlite3* db, const QString& path)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return false;
    uchar h[100] = {};
    if (file->pMethods->xRead(file, h, int(sizeof h), 0) != SQLITE_OK)
        return false;
    if (std::memcmp(h, "SQLite format 3", 16) != 0)
        return false;
    struct stat st {};
    for (const char* suffix : {"-wal", "-journal"}) {
        const QByteArray log = QFile::encodeName(path + QString::fromLatin1(suffix));
        if (::stat(log.constData(), &st) == 0 && st.st_size > 0)
            return false;
    }
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    auto be32 = [&](int at) { return quint32(h[at]) << 24 | quint32(h[at + 1]) << 16 | quint32(h[at + 2]) << 8 | h[at + 3]; };
    quint32 pageSize = quint32(h[16]) << 8 | h[17];
    if (pageSize == 1)
        pageSize = 65536;
    const quint32 pages = be32(28);
    if (pages == 0 || be32(24) != be32(92))
        return false;
    return quint64(st.st_size) < quint64(pageSize) * pages;
}

// The tables of which a company database holds at least some: a database without any of them (an
// empty file, a new database, another program's) is no company. -1 when SQLite cannot say.
int holdsCompanyTables(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT 1 FROM sqlite_master WHERE type='table' AND name COLLATE NOCASE IN "
                      "('SY_PROFILE','PROFILE','SY_REGISTRY','AR_Customer','ST_ITEM','ST_ITEM_UOM','PROJECT',"
                      "'ST_LOCATION','AR_IV','AR_CN') LIMIT 1";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
}

} // namespace

Db::Db(const QString& path, bool create) : m_path(path)
{
    if (!create)
        checkCompanyPath(path);
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
        QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (isFileFailure(code))
            msg = fileFailureText(code, m_db ? systemErrno(m_db) : 0);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw OleError(openError(path, msg));
    }
    // Extended codes say which file operation failed; compare them with a primary code only
    // through & 0xff.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 10000);
    sqlite3_create_function(m_db, "match", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, matchFunction, nullptr,
                            nullptr);
    QString notOpened;
    try {
        // Reading the schema also proves that the file is a database at all. Every commit reaches
        // the disk before Save returns: a saved invoice survives a power cut.
        exec(QStringLiteral("PRAGMA foreign_keys=ON; PRAGMA case_sensitive_like=ON; PRAGMA synchronous=FULL; "
                            "SELECT count(*) FROM sqlite_master;"));
        if (!create) {
            const int company = holdsCompanyTables(m_db);
            if (company < 0)
                fail();
            if (company == 0)
                notOpened = kNotACompany;
        }
    } catch (const OleError& e) {
        const int extended = sqlite3_extended_errcode(m_db);
        const int code = extended & 0xff;
        notOpened = e.text();
        if (isFileFailure(extended))
            notOpened = fileFailureText(extended, systemErrno(m_db));
        else if (code == SQLITE_NOTADB)
            notOpened = kNotACompany;
        else if (code == SQLITE_CORRUPT && !create && cutShort(m_db, path))
            notOpened = QStringLiteral("the file is cut short (truncated)");
    }
    if (!notOpened.isEmpty()) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw OleError(openError(path, notOpened));
    }
    // Installed once: setting an authorizer expires every prepared statement of the connection.
    // It judges only while Execute prepares or steps its statement.
    sqlite3_set_authorizer(m_db, queryAuthorizer, &m_guard);
    if (const QString refused = restrictConnection(m_db, m_guard); !refused.isEmpty()) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw OleError(openError(path, refused));
    }
}

Db::~Db()
{
    for (const Cached& c : std::as_const(m_statements))
        sqlite3_finalize(c.stmt);
    sqlite3_close(m_db);
}

sqlite3_stmt* Db::takeStatement(const QString& sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_stmt* stmt = it->stmt;
        m_statements.erase(it);     // in use: a nested use of the same text prepares its own
        return stmt;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        fail();
    return stmt;
}

void Db::returnStatement(const QString& sql, sqlite3_stmt* stmt)
{
    if (!stmt)
        return;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (m_statements.contains(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    if (m_statements.size() >= MaxCachedStatements) {
        auto oldest = m_statements.begin();
        for (auto it = m_statements.begin(); it != m_statements.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        sqlite3_finalize(oldest->stmt);
        m_statements.erase(oldest);
    }
    m_statements.insert(sql, Cached{stmt, ++m_uses});
}

const FieldDef& Db::fieldForDecl(const char* declType, const QString& column, bool* known)
{
    const char* decl = declType ? declType : "";
    const QByteArray key = QByteArray::fromRawData(decl, qsizetype(qstrlen(decl)));   // no copy to look up
    auto it = m_declTypes.constFind(key);
    if (it == m_declTypes.constEnd()) {
        bool ok = false;
        FieldDef f = fieldForDeclType(column, QString::fromUtf8(key), &ok);
        it = m_declTypes.insert(QByteArray(decl), DeclType{f, ok});
    }
    *known = it->known;
    return it->field;
}

QString Db::lastError() const
{
    const int code = sqlite3_extended_errcode(m_db);
    if (isFileFailure(code))
        return QStringLiteral("The company database \"%1\": %2").arg(m_path, fileFailureText(code, systemErrno(m_db)));
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

void Db::fail(const QString& context) const
{
    throw OleError(context.isEmpty() ? lastError() : context + QStringLiteral(": ") + lastError());
}

void Db::exec(const QString& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err && !isFileFailure(rc) ? QString::fromUtf8(err) : lastError();
        sqlite3_free(err);
        throw OleError(msg);
    }
}

// ---------------------------------------------------------------------------------------------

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
    sqlite3_clear_bindings(m_stmt);
}

QString Stmt::text(int column) const
{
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

namespace {

Variant columnValue(sqlite3_stmt* stmt, int col, const FieldDef& field)
{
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
            return Variant(t == u"T" || t == u"TRUE" || t == u"1" || t == u"Y");
        }
        return Variant(sqlite3_column_int64(stmt, col) != 0);
    case FieldType::Date: {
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

} // namespace

Variant Stmt::value(int column, const FieldDef& field) const
{
    return columnValue(m_stmt, column, field);
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Db& db) : m_db(db)
{
    Stmt(m_db, QStringLiteral("BEGIN IMMEDIATE")).run();
}

Transaction::~Transaction()
{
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
    m_open = false;
}

// ---------------------------------------------------------------------------------------------

FieldDef fieldForDeclType(const QString& name, const QString& declType, bool* known)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z][A-Za-z ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    FieldDef f;
    f.name = name;
    bool ok = true;
    const auto m = re.match(declType);
    const QString base = m.hasMatch() ? m.captured(1).toUpper() : QString();
    auto number = [&](int group) {
        if (m.captured(group).isEmpty())
            return -1;
        bool ok = false;
        const int v = m.captured(group).toInt(&ok);
        return ok ? v : std::numeric_limits<int>::max();
    };
    const int n1 = number(2);
    const int n2 = number(3);
    if (base.isEmpty()) {
        ok = false;
    } else if (base.contains(u"CHAR")) {
        f.type = FieldType::String;
        f.size = n1 > 0 ? n1 : -1;          // no width: from the values
        ok = n1 > 0;
    } else if (base == u"INTEGER" || base == u"INT" || base == u"MEDIUMINT") {
        f.type = FieldType::Integer;
    } else if (base == u"SMALLINT" || base == u"TINYINT") {
        f.type = FieldType::SmallInt;
    } else if (base == u"BIGINT") {
        f.type = FieldType::LargeInt;
    } else if (base == u"DECIMAL" || base == u"NUMERIC") {
        f.type = FieldType::Bcd;
        f.size = n1 > 0 ? qMin(n1, int(Decimal::MaxPrecision)) : Decimal::MaxPrecision;
        f.scale = n2 >= 0 ? n2 : 0;
        // Amounts are kept as integer units of the scale: a scale beyond the precision has no
        // exact value to give.
        if (f.scale > f.size)
            throw OleError(QStringLiteral("Column %1: the type %2 is out of range (precision 1 to %3, scale at most "
                                          "the precision)")
                               .arg(name, declType.trimmed(), QString::number(int(Decimal::MaxPrecision))));
    } else if (base == u"DATE") {
        f.type = FieldType::Date;
    } else if (base == u"TIMESTAMP" || base == u"DATETIME") {
        f.type = FieldType::DateTime;
    } else if (base == u"BLOB") {
        f.type = FieldType::Blob;
    } else if (base.contains(u"TEXT") || base == u"CLOB" || base == u"MEMO") {
        f.type = FieldType::Memo;
    } else if (base == u"DOUBLE" || base == u"DOUBLE PRECISION" || base == u"FLOAT" || base == u"REAL") {
        f.type = FieldType::Float;
    } else if (base == u"BOOLEAN") {
        f.type = FieldType::Boolean;
    } else {
        ok = false;
    }
    if (!ok && f.type != FieldType::String) {
        f.type = FieldType::Blob;
        f.size = -1;
    }
    if (known)
        *known = ok;
    return f;
}

QList<FieldDef> tableFields(Db& db, const QString& table)
{
    QList<FieldDef> out;
    Stmt st(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step())
        out.append(fieldForDeclType(st.text(0), st.text(1)));
    if (out.isEmpty())
        throw OleError(QStringLiteral("Table %1 not found").arg(table));
    return out;
}

// ---------------------------------------------------------------------------------------------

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
