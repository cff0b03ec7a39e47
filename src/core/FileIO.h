#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace kd {

// Every file the program or the server writes goes through here: the bytes go to a temporary file
// beside the target, are flushed and checked, and only then replace the target. A write that fails
// at any point (a full disk, a size limit) raises FileError naming the file and the system's reason
// and leaves the old file whole, with no temporary file left behind. A file the process already has
// open (a company database or one of its companions) is not replaced: "Cannot write file "X". The
// program has it open as a database".
void writeFileWhole(const QString& fileName, const QByteArray& bytes);

// No batch or options file comes near this: a day's batch of 5,000 documents is some 14 MB.
inline constexpr qint64 kReadSizeLimit = qint64(64) * 1024 * 1024;

// The whole file, or FileError naming the file and the reason. Only a regular file is read: a
// folder, a device or a pipe is refused before anything waits on it, and a file larger than
// sizeLimit is refused unread. A file that grows, shrinks, is rewritten or is replaced while it is
// read raises: The file "<name>" changed while it was read. A file the process already has open is
// not opened a second time (closing that descriptor would drop the process's SQLite locks on it):
// "Cannot open file "X". The program has it open as a database".
QByteArray readFileWhole(const QString& fileName, qint64 sizeLimit = kReadSizeLimit);

// At most maxBytes from the start of a regular file; the rest is not read. FileError as above.
QByteArray readFileStart(const QString& fileName, qint64 maxBytes);

// For tests of a file that changes under a read: called with the file's name once in every
// readFileWhole, after its first bytes were read and before the read goes on. Empty by default.
void setFileReadHook(std::function<void(const QString& fileName)> hook);

} // namespace kd
