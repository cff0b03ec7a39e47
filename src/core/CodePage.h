#pragma once

#include <QByteArray>
#include <QString>

namespace kd {

// The system's ANSI code page: Windows-1252. Characters it lacks become '?'.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

} // namespace kd
