// The frame's start-up (FormCreate): the options file's location, the names and captions, the server
// object and its login test, the company profile and the caption, and the database copy of the
// options.

#include "app/fmMain.h"

#include "app/Application.h"
#include "app/KelvraComLookup.h"
#include "app/ServerCalls.h"
#include "app/dmKelvra.h"
#include "app/fmProgressBar.h"
#include "app/WindowList.h"
#include "automation/Dispatch.h"
#include "core/DocumentKind.h"
#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"
#include "widgets/Dialogs.h"
#include "widgets/Metrics.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QCloseEvent>
#include <QUrl>

namespace kd {

namespace {

const QString OptionsName = QStringLiteral("KelvraDovanTxtImpOptions");
const QString UserFolderProduct = QStringLiteral("KelvraDovanImp");

QString variantText(const Field* field)
{
    // A Null or missing profile value joins as the empty text: a blank remark is ordinary data.
    return field ? field->value().toStringOrEmpty() : QString();
}

} // namespace

// ---------------------------------------------------------------- start-up

void TfmMain::FormCreate()
{
    updateCommandVisibility();

    // The options file: the program folder's "Common" folder when the current directory's
    // "Common" folder passes the probe, else a per-user folder under Documents.
    const QString programOptions = programFolder() + QStringLiteral("Common/") + OptionsName;
    sOptionPath = programOptions;
    if (!CheckCommonOptionsWritable(OptionsName)) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString pellar = documents + QStringLiteral("/Pellar");
        const QString utilities = pellar + QStringLiteral("/Utilities");
        const QString product = utilities + u'/' + UserFolderProduct;
        const QString folder = product + QStringLiteral("/Common");
        if (!QFileInfo(folder).isDir()) {
            // Each step may fail or find its folder there already; the probe was the only check.
            // The Documents folder itself may be missing on Linux: it is made along the way.
            QDir dir;
            dir.mkpath(pellar);
            dir.mkdir(utilities);
            dir.mkdir(product);
            dir.mkdir(folder);
        }
        sOptionPath = folder + u'/' + OptionsName;
        // A per-user copy that is there already is never overwritten; only a regular file is
        // copied (copying a pipe would wait for a writer).
        if (!QFileInfo::exists(sOptionPath) && QFileInfo(programOptions).isFile())
            QFile::copy(programOptions, sOptionPath);
    }

    // The product name from the version record, the profile dataset, the warning's blink restarted,
    // and the captions that name the program and its version.
    AProdName = GetVersionInfoValue(QStringLiteral("InternalName"), programFilePath());
    cdsProfile = std::make_unique<ClientDataSet>();
    cdsProfile->setObjectName(QStringLiteral("cdsProfile"));
    lTime = 60;
    Timer1Tag = 0;
    Timer1->start();
    dxbb_About->setText(QStringLiteral("&About %1...").arg(applicationTitle()));
    edApplicationMessage->setText(applicationTitle());
    dxbs_Version->setText(GetVersionCaption(programFilePath()));

    // The accounting server; without a login the program ends, saying nothing of its own.
    // A company database that does not open is the server's to explain: its reason reaches the
    // error report, and the program ends as it does without a login.
    BizApp = createOleObject(QStringLiteral("Kelvra.BizApp"));
    bool login = false;
    try {
        login = oleGet(BizApp, QStringLiteral("IsLogin")).toBool();
    } catch (...) {
        applicationTerminate();
        throw;
    }
    if (!login) {
        applicationTerminate();
        return;
    }

    // The company profile, from the older table when the newer one is not there.
    try {
        cdsProfile->setData(executeSql(BizApp, QStringLiteral("SELECT * FROM SY_PROFILE")));
    } catch (const std::exception&) {
        cdsProfile->setData(executeSql(BizApp, QStringLiteral("SELECT * FROM PROFILE")));
    }

    // The frame caption: the company name and remark of the first profile row.
    QString company, remark;
    if (cdsProfile->active() && !cdsProfile->isEmpty()) {
        cdsProfile->first();
        company = variantText(cdsProfile->findField(QStringLiteral("CompanyName")));
        remark = variantText(cdsProfile->findField(QStringLiteral("Remark")));
    }
    setWindowTitle(applicationTitle() + QStringLiteral(" - ") + company + QStringLiteral(" [Remark: ") + remark +
                   u']');

    // The database copy of the options replaces the local file.
    LoadOptionsFromDB();
}

} // namespace kd
