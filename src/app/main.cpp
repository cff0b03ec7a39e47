// Kelvra Dovan Text Import: imports the client firm's sales text files into the Kelvra accounting
// system through its automation server.

#include "app/Startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return kd::RunProgram();
}
