#pragma once

#include <QByteArray>
#include <QString>

namespace kd {

// Every file the program or the server writes goes through here: the bytes go to a temporary file
// beside the target, are flushed and checked, and only then replace the target. A write that fails
// at any point (a full disk, a size limit) raises FileError naming the file and leaves the old file
// whole, with no temporary file left behind.
void writeFileWhole(const QString& fileName, const QByteArray& bytes);

// The whole file, or FileError naming the file and the reason.
QByteArray readFileWhole(const QString& fileName);

} // namespace kd
