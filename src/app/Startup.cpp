// The program's start-up, in this order: the application title and icon, the error report, the frame
// window fmMain and its start-up work (TfmMain::FormCreate), the data module dmKelvra and its load
// of the lookup lists (TdmKelvra::DataModuleCreate), the hidden progress window fmProgressBar, and
// then the message loop, unless the start-up asked the application to end. At the end the frame
// goes, and with it its import windows, the lookup views, the progress window and the data module.

#include "app/Startup.h"

#include "app/Application.h"
#include "app/dmKelvra.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "app/fmSLIV.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace kd {

void ProgramSeams::createImportWindow(TfmMain& owner, const DocumentKind& kind) { TfmSLIV::create(owner, kind); }

void ProgramSeams::showOptions(const QString& optionPath) { ShowOptions(optionPath); }

void ProgramSeams::showAbout(const QString& historyFile) { ShowAbout(historyFile); }

bool ProgramSeams::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

KeyLockState ProgramSeams::keyLockState() { return readKeyLockState(); }

void CreateStartupObjects(std::unique_ptr<FrameSeams> seams)
{
    setApplicationTitle(QStringLiteral("Kelvra Dovan Text Import"));
    QApplication::setWindowIcon(applicationIcon());
    installErrorReport();
    if (!seams)
        seams = std::make_unique<ProgramSeams>();

    fmMain = new TfmMain(std::move(seams));
    guarded([] { fmMain->FormCreate(); });

    dmKelvra = fmMain->createDataModule();
    guarded([] { dmKelvra->DataModuleCreate(dmKelvra); });

    fmProgressBar = fmMain->createProgressBar();
}

void DestroyStartupObjects()
{
    delete fmMain;
    fmMain = nullptr;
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
