#pragma once

// Other processes on a company: kelvra-admin, and this test program started again in a role of
// its own (a second copy of the program posting, a reader that opens and closes the company, a
// digest of the company's files). Everything a test must not do beside its own open connection
// (read the company's files, be killed in the middle of a save) happens in such a process.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kelvratest {

struct ProcessRun {
    int code = -1;
    QString out, err;
};

// Runs kelvra-admin (built beside the test program) to its end; the environment is inherited.
ProcessRun runAdmin(const QStringList& args);
// Runs this program in the role to its end.
ProcessRun runChild(const QStringList& role);
// Starts this program in the role; standard input is closed.
void startChild(QProcess& process, const QStringList& role);
// Reads the child's standard output line by line until a line equal to `line` arrives (true), or
// the child ends or 30 seconds pass (false). Every line read is appended to `lines`.
bool waitForLine(QProcess& process, const QString& line, QStringList& lines);

// The child's side: argv after "--child". Roles:
//   digest <folder>                     each entry "name size sha1" (the -shm by name and size)
//   post <company> <prefix> <count> [show] [stay]
//                                       two server objects on the company, as the program's frame
//                                       and an import window hold them; with "show", kelvra-admin
//                                       shows the company once both are open; then posts <count>
//                                       invoices <prefix>-0001..., printing "saved <number>" as
//                                       each Save returns; with "stay", waits to be killed
//   open-close <company> <ms>           opens, reads and closes the company again and again
//   save-over-limit <company> <bytes>   posts one invoice with no file allowed to grow beyond
//                                       <bytes>; prints the error
int runChildRole(const QStringList& args);

} // namespace kelvratest
