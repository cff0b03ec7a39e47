// The program's exit with import windows open: the frame frees its windows while it is still whole.
// Under the sanitizer build the same run shows any access to a half-destroyed frame.

#include "TestCompany.h"

#include "app/WindowList.h"
#include "app/fmMain.h"
#include "app/fmSLIV.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

using namespace kd;

class TeardownTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        writeOptions(programOptionsPath(), {{QStringLiteral("UOMList"), QStringLiteral("CTN\r\nPCS")}});
        start();
        ASSERT_TRUE(fmMain);
    }
};

TEST_F(TeardownTest, ExitWithTwoImportWindowsFreesThemWhileTheFrameIsWhole)
{
    TfmMain* frame = fmMain;
    frame->dxbbSL_IVClick();
    frame->dxbb_SLCNClick();
    ASSERT_EQ(frame->childWindows().size(), 2);
    ASSERT_EQ(frame->dxBarListWindows->count(), 2);

    // What each window finds of the frame as it goes: the frame is whole until its destructor's body
    // has run (the program's frame pointer is cleared there, last).
    QStringList seen;
    QList<QPointer<TfmSLIV>> windows;
    for (QMdiSubWindow* sub : frame->childWindows()) {
        auto* w = qobject_cast<TfmSLIV*>(sub->widget());
        ASSERT_TRUE(w);
        windows << w;
        QObject::connect(w, &QObject::destroyed, [&seen, frame] {
            seen << (fmMain == frame ? QStringLiteral("whole, %1 listed").arg(frame->dxBarListWindows->count())
                                     : QStringLiteral("half-destroyed"));
        });
    }
    int lateActivations = 0;
    QObject::connect(frame->mdiArea(), &QMdiArea::subWindowActivated, frame->mdiArea(), [&lateActivations, frame] {
        if (fmMain != frame)
            ++lateActivations;
    });

    stop();

    // The window's own entry is gone before its QObject part is: each finds only the others listed.
    EXPECT_EQ(seen.join(QStringLiteral("; ")).toStdString(), "whole, 1 listed; whole, 0 listed");
    EXPECT_EQ(lateActivations, 0);
    for (const auto& w : windows)
        EXPECT_TRUE(w.isNull());
    EXPECT_EQ(fmMain, nullptr);
}
