// The server's SQLite layer. This unit holds the connection (Db); the statements, the column types
// and the read-only query have units of their own (SqlStatement.cpp, SqlColumnTypes.cpp,
// SqlQuery.cpp).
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
#include "kelvra/SqlInternal.h"

#include "core/Errors.h"

#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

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

} // namespace kd::kelvra
