#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace kd {

// The program's small text rules, as the firm's files, the options and the database compare text.

// Blanks and control characters (everything up to and including the space) off both ends.
QStringView trimmedView(QStringView s);
inline QString trimmedText(QStringView s) { return trimmedView(s).toString(); }

// Upper case of the letters a to z only, as the database's Upper() and the option keys match.
QString upperAZ(QString s);

// A text cut into lines at CR LF, a lone LF or a lone CR; text after the last break is a last line,
// and a break at the very end adds no empty line. Lines are taken as they stand.
QStringList splitLines(QStringView text);

} // namespace kd
