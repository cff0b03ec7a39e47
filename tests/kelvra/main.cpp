#include "Processes.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The program's own folder is on the plugin path once the application object exists: the
    // server plugin is found in its "automation" folder there.
    QCoreApplication app(argc, argv);
    // Started again by a test as another process on its company.
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return kelvratest::runChildRole(app.arguments().mid(2));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
