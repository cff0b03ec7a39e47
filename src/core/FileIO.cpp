#include "core/FileIO.h"

#include "core/Errors.h"

#include <QFile>
#include <QSaveFile>

namespace kd {

void writeFileWhole(const QString& fileName, const QByteArray& bytes)
{
    // No direct write when the rename is not possible: the old file must stay whole.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    auto fail = [&file, &fileName] {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
    };
    if (file.write(bytes) != bytes.size())
        fail();
    // A small write stays in the device's buffer, and commit() does not report when writing that
    // buffer out fails: flush it here, where a failure can still be seen.
    if (!file.flush())
        fail();
    if (!file.commit())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

QByteArray readFileWhole(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    return bytes;
}

} // namespace kd
