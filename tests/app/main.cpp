/*
 * Starts a QApplication and runs every registered gtest, with scripted dialogs installed first.
 */
#include "ScriptedDialogs.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // A platform set outside is kept; otherwise offscreen, which needs no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // No test may reach a real dialog.
    kd::Dialogs::setInstance(std::make_unique<kd::ScriptedDialogs>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
