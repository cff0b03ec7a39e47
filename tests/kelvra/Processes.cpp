/*
 * Lets tests run other processes against a company: the kelvra-admin tool, and this same program
 * started again with "--child" and a role. runAdmin and runChild start a QProcess reading standard
 * input from the null device and hand it to runToEnd, which waits up to a minute and collects the
 * exit code and output. startChild and waitForLine let a test keep a child running and follow its
 * standard output line by line. In the child, runChildRole picks a helper by the role and turns a
 * kd::Error escaping it into exit code 1; the helpers report through say, one flushed line at a
 * time.
 */
#include "Processes.h"

#include "Posting.h"

#include "core/Errors.h"
#include "kelvra/Server.h"
#include "kelvra/Sql.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace kelvratest {

namespace {

// Exit code -1 stands for both a child killed after the 60 second wait and a child that crashed,
// since exitCode carries no result unless the exit was normal. A killed child's error text is
// replaced by "did not finish", while its output so far is kept.
ProcessRun runToEnd(QProcess& p)
{
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits again after the kill so the process is gone before its output is read.
        p.waitForFinished();
        return {-1, QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("did not finish")};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    // The flush matters because the parent reads this output while the child is still running;
    // without it, output to a pipe stays in stdio's buffer and waitForLine sees nothing.
    std::fflush(stdout);
}

// Prints one line per entry of the folder, sorted by name, hidden and system entries included: the
// name, the size and, except for "-shm" files, the SHA-1 of the content or "<unreadable>". Two
// digests of a folder are equal only when names, sizes and hashed contents all match.
int digest(const QString& folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : files) {
        QString line = fi.fileName() + u' ' + QString::number(fi.size());
        // Readers mark the shared-memory index as they read.
        if (!fi.fileName().endsWith(QStringLiteral("-shm"))) {
            QFile f(fi.filePath());
            line += u' ';
            line += f.open(QIODevice::ReadOnly)
                        ? QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex())
                        : QStringLiteral("<unreadable>");
        }
        say(line);
    }
    return 0;
}

// Each call builds its own Db on the company, so two calls give two server objects with two Db
// instances on the same company.
Variant serverObject(const QString& company)
{
    return Variant(kd::kelvra::createBizApp(std::make_shared<kd::kelvra::Db>(company, false)));
}

// The count's result is discarded; only the read on the company through the object's DBManager
// matters.
void readCompany(const Variant& app)
{
    QList<Variant> args{Variant(QStringLiteral("SELECT count(*) FROM SL_IV"))};
    oleCallRef(oleGet(app, QStringLiteral("DBManager")), QStringLiteral("Execute"), args);
}

// Arguments are company, prefix and count, then "show" and "stay" anywhere after them. A count
// that is not a number reads as 0, and then nothing is posted.
int postInvoices(const QStringList& args)
{
    const QString company = args.value(0);
    const QString prefix = args.value(1);
    const int count = args.value(2).toInt();
    // The frame's object and an import window's, each reading the company before the next opens.
    const Variant frame = serverObject(company);
    readCompany(frame);
    const Variant window = serverObject(company);
    readCompany(window);
    if (args.contains(QStringLiteral("show"))) {
        // Runs while both server objects are open; a failure returns 1 before any invoice is
        // posted.
        const ProcessRun shown = runAdmin({QStringLiteral("show"), company});
        if (shown.code != 0) {
            say(QStringLiteral("show failed: ") + shown.err);
            return 1;
        }
    }
    for (int i = 1; i <= count; ++i) {
        Doc d = goodInvoice();
        // Number padded to four digits: prefix "A" and i = 7 give "A-0007"; from 10000 on, the
        // number just grows wider.
        d.docNo = QStringLiteral("%1-%2").arg(prefix).arg(i, 4, 10, QChar(u'0'));
        post(window, d);
        // Printed only after post returns, so a parent that sees "saved A-0007" knows that save
        // has finished.
        say(QStringLiteral("saved ") + d.docNo);
    }
    say(QStringLiteral("done"));
    // With "stay" this never ends: the process keeps both objects open until it is killed.
    while (args.contains(QStringLiteral("stay")))
        QThread::sleep(1);
    return 0;
}

// Each round opens a Db, runs one query and closes the Db when it leaves scope at the end of the
// body. The do-while runs at least one round, even for ms of 0 or less; the count of rounds is
// printed at the end.
int openAndClose(const QString& company, int ms)
{
    QElapsedTimer t;
    t.start();
    int rounds = 0;
    do {
        kd::kelvra::Db db(company, false);
        kd::kelvra::executeQuery(db, QStringLiteral("SELECT count(*) FROM SL_IV"));
        ++rounds;
    } while (t.elapsed() < ms);
    say(QStringLiteral("rounds %1").arg(rounds));
    return 0;
}

int saveOverLimit(const QString& company, qint64 bytes)
{
    // Opening and the first read happen before the file size limit is set, so only the save runs
    // under it.
    const Variant app = serverObject(company);
    readCompany(app);
    // A write beyond the limit fails with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both lowered, and an unprivileged process cannot raise the hard
    // limit again. A refused setrlimit returns 2, the same code as an unknown role.
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 2;
    Doc d = goodInvoice();
    d.docNo = QStringLiteral("BIG-0001");
    for (int i = 0; i < 6; ++i)
        d.lines += d.lines;     // 128 lines: more pages than the limit leaves room for
    try {
        post(app, d);
        say(QStringLiteral("saved"));
    } catch (const kd::Error& e) {
        say(QStringLiteral("error: ") + e.text());
    }
    return 0;
}

} // namespace

ProcessRun runAdmin(const QStringList& args)
{
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // The tool is looked for beside this program's own file; a read from standard input gets end
    // of file at once instead of waiting.
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kelvra-admin"), args);
    return runToEnd(p);
}

void startChild(QProcess& process, const QStringList& role)
{
    process.setStandardInputFile(QProcess::nullDevice());
    // "--child" comes first because main checks argv[1] for it before Google Test sees the
    // arguments.
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + role);
    process.waitForStarted();
}

ProcessRun runChild(const QStringList& role)
{
    QProcess p;
    startChild(p, role);
    return runToEnd(p);
}

bool waitForLine(QProcess& process, const QString& line, QStringList& lines)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
        // Lines already buffered are drained before the running state is checked, so lines a child
        // printed just before exiting are still seen.
        while (process.canReadLine()) {
            // Trimmed before the comparison, so a trailing "\r" or blank does not stop a match.
            lines << QString::fromUtf8(process.readLine()).trimmed();
            if (lines.last() == line)
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        // Waits at most 100 ms, so the 30 second limit and the process state are checked again at
        // least that often.
        process.waitForReadyRead(100);
    }
    return false;
}

// args is argv after "--child"; role names are compared exactly. An empty or unknown role returns
// 2, and a kd::Error from any role returns 1 with its text on standard error.
int runChildRole(const QStringList& args)
{
    const QString role = args.value(0);
    try {
        if (role == u"digest")
            return digest(args.value(1));
        if (role == u"post")
            return postInvoices(args.mid(1));
        if (role == u"open-close")
            return openAndClose(args.value(1), args.value(2).toInt());
        if (role == u"save-over-limit")
            return saveOverLimit(args.value(1), args.value(2).toLongLong());
    } catch (const kd::Error& e) {
        QTextStream(stderr) << role << ": " << e.text() << "\n";
        return 1;
    }
    QTextStream(stderr) << "unknown role " << role << "\n";
    return 2;
}

} // namespace kelvratest
