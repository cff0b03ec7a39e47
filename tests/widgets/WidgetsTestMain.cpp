#include "core/Regional.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Fixed regional settings, so the figures do not depend on the machine's locale.
    kd::Regional r;
    r.decimalSeparator = u'.';
    r.thousandSeparator = u',';
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    kd::Regional::setCurrent(r);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
