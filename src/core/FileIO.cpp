#include "core/FileIO.h"

#include "core/Errors.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kd {

namespace {

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Qt's device reports "Unknown error" where the system said why (a size limit, a full disk): the
// system's reason wins whenever the failing call left one.
QString writeReason(const QSaveFile& file, int err)
{
    return err != 0 ? systemReason(err) : file.errorString();
}

std::function<void(const QString&)>& readHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

QString sizeText(qint64 bytes)
{
    const qint64 mb = 1024 * 1024;
    return bytes % mb == 0 ? QStringLiteral("%1 MB").arg(bytes / mb) : QStringLiteral("%1 bytes").arg(bytes);
}

FileError openError(const QString& fileName, const QString& reason)
{
    return FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, reason));
}

FileError notRegular(const QString& fileName)
{
    return openError(fileName, QStringLiteral("It is not a regular file"));
}

FileError changedWhileRead(const QString& fileName)
{
    return FileError(QStringLiteral("The file \"%1\" changed while it was read").arg(fileName));
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when a descriptor of this process already refers to the file: SQLite's, when the file is a
// company database, its -wal, -shm or journal. Closing a descriptor of our own on such a file drops
// every lock the process holds on it, so it is neither read nor replaced here.
bool openInProcess(const struct stat& file)
{
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return false;
    const int own = ::dirfd(fds);
    bool found = false;
    while (const dirent* e = ::readdir(fds)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const int fd = std::atoi(e->d_name);
        struct stat st{};
        if (fd != own && ::fstat(fd, &st) == 0 && sameFile(st, file)) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

FileError heldAsDatabase(const QString& fileName, const char* action)
{
    return FileError(QStringLiteral("Cannot %1 file \"%2\". The program has it open as a database")
                         .arg(QLatin1String(action), fileName));
}

bool sameContent(const struct stat& a, const struct stat& b)
{
    return sameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
           && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Reads a regular file from its start. whole: the file must hold exactly the bytes it held when it
// was opened, and not more than limit; otherwise at most limit bytes are read.
QByteArray readRegularFile(const QString& fileName, qint64 limit, bool whole)
{
    const QByteArray path = QFile::encodeName(fileName);
    // The kind is judged before the open: opening a pipe would wait for a writer.
    struct stat before{};
    if (::stat(path.constData(), &before) != 0)
        throw openError(fileName, systemReason(errno));
    if (!S_ISREG(before.st_mode))
        throw notRegular(fileName);
    if (openInProcess(before))
        throw heldAsDatabase(fileName, "open");
    if (whole && before.st_size > limit)
        throw FileError(QStringLiteral("Cannot read file \"%1\". It is larger than the limit of %2")
                            .arg(fileName, sizeText(limit)));
    // Non-blocking, so that a pipe put in the file's place since the stat does not wait either.
    Descriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0)
        throw openError(fileName, systemReason(errno));
    struct stat opened{};
    if (::fstat(file.fd(), &opened) != 0)
        throw openError(fileName, systemReason(errno));
    if (!S_ISREG(opened.st_mode))
        throw notRegular(fileName);
    if (!sameContent(before, opened))
        throw changedWhileRead(fileName);

    // A whole read asks for one byte more than the file holds, so that a file that grew shows.
    const qint64 wanted = whole ? qint64(opened.st_size) + 1 : qMin(limit, qint64(opened.st_size) + 1);
    const qint64 chunk = qint64(1) << 20;
    QByteArray bytes(wanted, Qt::Uninitialized);
    qint64 total = 0;
    bool first = true;
    while (total < wanted) {
        const ssize_t n = ::read(file.fd(), bytes.data() + total, size_t(qMin(wanted - total, chunk)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, systemReason(errno)));
        }
        if (n == 0)
            break;
        total += n;
        if (first && whole) {
            first = false;
            if (readHook())
                readHook()(fileName);
        }
    }
    bytes.resize(total);
    if (!whole)
        return bytes;

    // The same file, of the same size and the same last change, still under its name.
    struct stat after{}, named{};
    if (total != qint64(opened.st_size) || ::fstat(file.fd(), &after) != 0 || !sameContent(opened, after)
        || ::stat(path.constData(), &named) != 0 || !sameFile(opened, named))
        throw changedWhileRead(fileName);
    return bytes;
}

} // namespace

void writeFileWhole(const QString& fileName, const QByteArray& bytes)
{
    // A database of the program's keeps working on the file it opened: putting another in its
    // place would lose everything written from then on.
    struct stat target{};
    if (::stat(QFile::encodeName(fileName).constData(), &target) == 0 && openInProcess(target))
        throw heldAsDatabase(fileName, "write");
    // No direct write when the rename is not possible: the old file must stay whole.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    auto fail = [&file, &fileName] {
        const QString reason = writeReason(file, errno);
        file.cancelWriting();
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
    };
    errno = 0;
    if (file.write(bytes) != bytes.size())
        fail();
    // A small write stays in the device's buffer, and commit() does not report when writing that
    // buffer out fails: flush it here, where a failure can still be seen.
    errno = 0;
    if (!file.flush())
        fail();
    errno = 0;
    if (!file.commit())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, writeReason(file, errno)));
}

QByteArray readFileWhole(const QString& fileName, qint64 sizeLimit)
{
    return readRegularFile(fileName, sizeLimit, true);
}

QByteArray readFileStart(const QString& fileName, qint64 maxBytes)
{
    return readRegularFile(fileName, maxBytes, false);
}

void setFileReadHook(std::function<void(const QString& fileName)> hook)
{
    readHook() = std::move(hook);
}

} // namespace kd
