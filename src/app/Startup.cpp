#include "app/Startup.h"

#include "app/Application.h"
#include "app/KelvraComLookup.h"
#include "app/dmKelvra.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "widgets/Dialogs.h"

#include <QApplication>

namespace kd {

void CreateStartupObjects()
{
    setApplicationTitle(QStringLiteral("Kelvra Dovan Text Import"));
    installErrorReport();

    fmMain = new TfmMain();
    guarded([] { fmMain->FormCreate(); });

    dmKelvra = new TdmKelvra();
    guarded([] { dmKelvra->DataModuleCreate(dmKelvra); });

    fmProgressBar = new TfmProgressBar(fmMain);
    fmProgressBar->hide();
}

void DestroyStartupObjects()
{
    ReleaseKelvraComLookup();
    delete fmProgressBar;
    fmProgressBar = nullptr;
    delete fmMain;
    fmMain = nullptr;
    delete dmKelvra;
    dmKelvra = nullptr;
}

int RunProgram()
{
    resetApplicationTerminated();
    CreateStartupObjects();
    int result = 0;
    if (!applicationTerminated()) {
        fmMain->showMaximized();
        result = QApplication::exec();
    }
    DestroyStartupObjects();
    return result;
}

} // namespace kd
