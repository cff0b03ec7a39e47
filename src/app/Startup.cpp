#include "app/Startup.h"

#include "app/Application.h"
#include "app/KelvraComLookup.h"
#include "app/dmKelvra.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "app/fmSLIV.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"

#include <QApplication>

namespace kd {

void CreateStartupObjects()
{
    setApplicationTitle(QStringLiteral("Kelvra Dovan Text Import"));
    QApplication::setWindowIcon(applicationIcon());
    installErrorReport();
    if (!TfmMain::createImportWindow)
        TfmMain::createImportWindow = [](TfmMain& owner) { TfmSLIV::create(owner); };
    if (!TfmMain::showOptions)
        TfmMain::showOptions = [](const QString& optionPath) { ShowOptions(optionPath); };
    if (!TfmMain::showAbout)
        TfmMain::showAbout = [](const QString& historyFile) { ShowAbout(historyFile); };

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
