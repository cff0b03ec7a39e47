#pragma once

#include <QString>

namespace kd::kelvra {

// Which company database is open and who is logged in: the server's own session file.
struct Session {
    QString database;   // path of the company database
    QString user;

    bool isSet() const { return !database.trimmed().isEmpty() && !user.trimmed().isEmpty(); }
};

// KELVRA_SESSION_FILE when set, else <GenericConfigLocation>/Kelvra/session.ini.
QString sessionFilePath();
// The session in the file; empty when there is no file. FileError naming the file when it is no
// regular file or cannot be read; only the file's first 64 KB are read.
Session readSession();
// Writes the file (and its folder); FileError when it cannot.
void writeSession(const Session& session);
// Removes the file; true when there was one.
bool clearSession();

} // namespace kd::kelvra
