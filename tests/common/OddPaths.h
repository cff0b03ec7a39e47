#pragma once

// Paths that no reader of the program may wait on or read whole: a folder, a named pipe, and a
// sparse file one byte over the readers' size limit (its bytes never written).

#include "core/FileIO.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include <sys/stat.h>

inline ::testing::AssertionResult makeOddPaths(const QString& folder, const QString& fifo, const QString& large)
{
    if (!QDir().mkdir(folder))
        return ::testing::AssertionFailure() << "cannot make the folder " << folder.toStdString();
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        return ::testing::AssertionFailure() << "cannot make the pipe " << fifo.toStdString();
    QFile f(large);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(kd::kReadSizeLimit + 1))
        return ::testing::AssertionFailure() << "cannot make the large file " << large.toStdString();
    return ::testing::AssertionSuccess();
}
