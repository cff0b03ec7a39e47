// The company stays whole while other processes open and close it: what a Save returned from is in
// the company for everyone, after a kill -9 too. The other processes are real: kelvra-admin and
// this program started again (Processes.h).

#include "Fixture.h"
#include "Posting.h"
#include "Processes.h"

#include "core/FileIO.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace kd;
using namespace kelvratest;

namespace {

// What the company holds of one invoice, read through a connection of the test's own.
struct Stored {
    int headers = 0, lines = 0, ledgerRows = 0;
    bool whole() const { return headers == 1 && lines == 2 && ledgerRows == 1; }   // goodInvoice's two lines
};

// The POSIX locks this process holds on the file, as the system lists them.
int locksOn(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return -1;
    const QString pid = QString::number(::getpid());
    const QString inode = QStringLiteral(":%1").arg(st.st_ino);
    int n = 0;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QStringList f = QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
        if (f.size() > 5 && f[1] == u"POSIX" && f[4] == pid && f[5].endsWith(inode))
            ++n;
    }
    return n;
}

Stored stored(const QString& company, const QString& docNo)
{
    kd::kelvra::Db db(company, false);
    kd::kelvra::Stmt st(db, QStringLiteral(
        "SELECT (SELECT count(*) FROM SL_IV WHERE DocNo=?1), "
        "(SELECT count(*) FROM SL_IVDTL d JOIN SL_IV h ON h.DocKey=d.DocKey WHERE h.DocNo=?1), "
        "(SELECT count(*) FROM AR_IV a JOIN SL_IV h ON h.DocKey=a.DocKey WHERE h.DocNo=?1 AND a.DocNo=?1 "
        "AND a.DocAmt=h.DocAmt)"));
    st.bind(1, docNo);
    Stored s;
    if (st.step())
        s = {int(st.int64(0)), int(st.int64(1)), int(st.int64(2))};
    return s;
}

QString integrity(const QString& company)
{
    kd::kelvra::Db db(company, false);
    kd::kelvra::Stmt st(db, QStringLiteral("PRAGMA integrity_check"));
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out.join(u'\n');
}

int invoices(const QString& company)
{
    kd::kelvra::Db db(company, false);
    kd::kelvra::Stmt st(db, QStringLiteral("SELECT count(*) FROM SL_IV"));
    return st.step() ? int(st.int64(0)) : -1;
}

QStringList savedIn(const QStringList& lines)
{
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(QStringLiteral("saved ")))
            out << l.mid(6);
    return out;
}

QStringList outputLines(QProcess& p)
{
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void stop(QProcess& p)
{
    p.kill();
    p.waitForFinished();
}

} // namespace

// Two server objects of one process (the frame's and an import window's), kelvra-admin opening and
// closing the company in between, then a Save: kelvra-admin sees the document, and the write-ahead
// log the connection writes into is the one on disk, not one removed under it.
TEST_F(KelvraFixture, TwoServerObjectsKeepTheCompanyWholeWhileAnotherProcessOpensAndClosesIt)
{
    const Variant frame = bizApp();
    ASSERT_EQ(count(frame, QStringLiteral("SL_IV")), 2);
    const Variant window = bizApp();
    ASSERT_EQ(count(window, QStringLiteral("SL_IV")), 2);
    const ProcessRun first = runAdmin({QStringLiteral("show"), dbPath});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();

    Doc d = goodInvoice();
    d.docNo = QStringLiteral("SH-0001");
    post(window, d);
    const ProcessRun shown = runAdmin({QStringLiteral("show"), dbPath});
    EXPECT_EQ(shown.code, 0) << shown.err.toStdString();
    EXPECT_TRUE(shown.out.contains(QStringLiteral("SH-0001"))) << shown.out.toStdString();

    const QString wal = dbPath + QStringLiteral("-wal");
    struct stat onDisk {};
    ASSERT_EQ(::stat(QFile::encodeName(wal).constData(), &onDisk), 0) << "no write-ahead log on disk";
    int held = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const QByteArray entry = QFile::encodeName(fds.filePath(fd));
        const ssize_t n = ::readlink(entry.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QString link = QFile::decodeName(QByteArray(target, int(n)));
        if (!link.startsWith(wal))
            continue;
        // stat of the entry reaches the open file itself and opens nothing.
        struct stat open {};
        ASSERT_EQ(::stat(entry.constData(), &open), 0);
        EXPECT_EQ(link, wal);
        EXPECT_EQ(open.st_ino, onDisk.st_ino) << link.toStdString();
        EXPECT_EQ(open.st_dev, onDisk.st_dev);
        ++held;
    }
    EXPECT_GE(held, 1) << "the connection holds no write-ahead log";
}

// The same two server objects in a child that kelvra-admin meets in between; the child is killed
// with SIGKILL the moment its Save has returned: the document is in the company.
TEST_F(KelvraFixture, ADocumentSavedJustBeforeAKillIsInTheCompany)
{
    QProcess child;
    startChild(child, {QStringLiteral("post"), dbPath, QStringLiteral("SK"), QStringLiteral("1"), QStringLiteral("show"),
                       QStringLiteral("stay")});
    QStringList lines;
    const bool saved = waitForLine(child, QStringLiteral("saved SK-0001"), lines);
    stop(child);
    ASSERT_TRUE(saved) << lines.join(u'\n').toStdString() << child.readAllStandardError().toStdString();

    const Stored s = stored(dbPath, QStringLiteral("SK-0001"));
    EXPECT_TRUE(s.whole()) << s.headers << " headers, " << s.lines << " lines, " << s.ledgerRows << " ledger rows";
    EXPECT_TRUE(runAdmin({QStringLiteral("show"), dbPath}).out.contains(QStringLiteral("SK-0001")));
    EXPECT_EQ(integrity(dbPath), QStringLiteral("ok"));
}

// Two copies of the program post at once while a third process opens and closes the company
// without pause: every document whose Save returned is stored once, the company is sound, and no
// one meets an I/O error.
TEST_F(KelvraFixture, TwoPostersAndAReaderStoreEverySavedDocumentOnce)
{
    QProcess reader, a, b;
    startChild(reader, {QStringLiteral("open-close"), dbPath, QStringLiteral("60000")});
    startChild(a, {QStringLiteral("post"), dbPath, QStringLiteral("PA"), QStringLiteral("12")});
    startChild(b, {QStringLiteral("post"), dbPath, QStringLiteral("PB"), QStringLiteral("12")});
    QStringList saved;
    for (QProcess* p : {&a, &b}) {
        EXPECT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
        const QString err = QString::fromUtf8(p->readAllStandardError());
        EXPECT_FALSE(err.contains(QStringLiteral("I/O error"))) << err.toStdString();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        saved += savedIn(outputLines(*p));
    }
    EXPECT_EQ(reader.state(), QProcess::Running)
        << "the reader did not run beside the posters: " << reader.readAllStandardError().toStdString();
    stop(reader);

    EXPECT_EQ(saved.size(), 24);
    for (const QString& docNo : std::as_const(saved)) {
        const Stored s = stored(dbPath, docNo);
        EXPECT_TRUE(s.whole()) << docNo.toStdString() << ": " << s.headers << " headers, " << s.lines << " lines";
    }
    EXPECT_EQ(invoices(dbPath), 2 + int(saved.size()));
    EXPECT_EQ(integrity(dbPath), QStringLiteral("ok"));
}

// kill -9 of a poster in the middle of its run while another process opens and closes the company:
// every document whose Save returned is there and whole; only the one in flight may be missing.
TEST_F(KelvraFixture, AKilledPosterLosesNoSavedDocument)
{
    QProcess reader, poster;
    startChild(reader, {QStringLiteral("open-close"), dbPath, QStringLiteral("60000")});
    startChild(poster, {QStringLiteral("post"), dbPath, QStringLiteral("PK"), QStringLiteral("500")});
    QStringList lines;
    const bool reached = waitForLine(poster, QStringLiteral("saved PK-0010"), lines);
    stop(poster);
    stop(reader);
    ASSERT_TRUE(reached) << lines.join(u'\n').toStdString() << poster.readAllStandardError().toStdString();
    lines += outputLines(poster);
    const QStringList saved = savedIn(lines);
    ASSERT_GE(saved.size(), 10);
    ASSERT_LT(saved.size(), 500) << "the poster ended before the kill";

    for (const QString& docNo : saved) {
        const Stored s = stored(dbPath, docNo);
        EXPECT_TRUE(s.whole()) << docNo.toStdString() << ": " << s.headers << " headers, " << s.lines << " lines";
    }
    const QString inFlight = QStringLiteral("PK-%1").arg(saved.size() + 1, 4, 10, QChar(u'0'));
    const Stored s = stored(dbPath, inFlight);
    EXPECT_TRUE(s.headers == 0 ? s.lines == 0 && s.ledgerRows == 0 : s.whole()) << "the document in flight is half there";
    EXPECT_EQ(invoices(dbPath), 2 + int(saved.size()) + s.headers);
    EXPECT_EQ(integrity(dbPath), QStringLiteral("ok"));
}

// A write that the file system refuses (here a file-size limit) is reported with the company's
// name, what SQLite was doing and the system's reason; the document is not stored.
TEST_F(KelvraFixture, AnIoErrorNamesTheCompanyFileAndWhatFailed)
{
    const ProcessRun run = runChild({QStringLiteral("save-over-limit"), dbPath, QStringLiteral("8192")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed().toStdString(),
              QStringLiteral("error: The company database \"%1\": disk I/O error while writing (SQLITE_IOERR_WRITE, "
                             "code 778; File too large)")
                  .arg(dbPath)
                  .toStdString());
    EXPECT_EQ(stored(dbPath, QStringLiteral("BIG-0001")).headers, 0);
    EXPECT_EQ(integrity(dbPath), QStringLiteral("ok"));
}

// The program's file readers and writer, pointed at the open company, its -wal or its -shm (a
// batch file picked by mistake, say), refuse it without a descriptor of their own: the process's
// locks on each file stay as they were, and nothing takes the company's place.
TEST_F(KelvraFixture, ReadersAndWriterLeaveTheOpenCompanyAndItsLocksAlone)
{
    kd::kelvra::Db db(dbPath, false);
    db.exec(QStringLiteral("BEGIN; SELECT count(*) FROM ST_ITEM;"));   // a read holds its locks until COMMIT
    auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const kd::FileError& e) {
            return e.text();
        }
        return QStringLiteral("<no FileError>");
    };
    for (const QString& path : {dbPath, dbPath + QStringLiteral("-wal"), dbPath + QStringLiteral("-shm")}) {
        const int held = locksOn(path);
        ASSERT_GE(held, 0) << path.toStdString();
        const QString name = QStringLiteral("\"%1\". The program has it open as a database").arg(path);
        EXPECT_EQ(message([&] { readFileWhole(path); }), QStringLiteral("Cannot open file ") + name);
        EXPECT_EQ(message([&] { readFileStart(path, 100); }), QStringLiteral("Cannot open file ") + name);
        EXPECT_EQ(message([&] { writeFileWhole(path, "not a company"); }), QStringLiteral("Cannot write file ") + name);
        EXPECT_EQ(locksOn(path), held) << path.toStdString();
    }
    EXPECT_GT(locksOn(dbPath), 0);
    EXPECT_GT(locksOn(dbPath + QStringLiteral("-shm")), 0);
    db.exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(integrity(dbPath), QStringLiteral("ok"));
}
