// Get File on any pair of files, through the import window as the user runs it: both layouts, both
// window types. The first byte picks them (bit 0: bar-separated, bit 1: credit note); the header
// file's bytes follow, then a zero byte, then the detail file's. Whatever the files hold, the load
// leaves both datasets browsing (no record left in edit or insert) and shows at most one message;
// nothing crashes. What each seed loads, or the refusal it shows, is in corpus/load.outcomes.
//
// The program runs once, offscreen, on a company of its own made in the init hook, with one
// invoice and one credit-note window open for every input.

#include "app/Application.h"
#include "app/Startup.h"
#include "app/fmMain.h"
#include "app/fmSLIV.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "kelvra/DemoData.h"
#include "kelvra/Session.h"
#include "support/ExAppUtils.h"
#include "ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QTemporaryDir* world = nullptr;
kd::ScriptedDialogs* dialogs = nullptr;
kd::TfmSLIV* invoiceWindow = nullptr;
kd::TfmSLIV* creditNoteWindow = nullptr;
kd::TfmSLIV* lastWindow = nullptr;   // the window of the latest input

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

// The options file the windows read: the units of measure.
void writeOptions(const QString& path)
{
    kd::ClientDataSet ds;
    ds.fieldDefs() = kd::OptionFields();
    ds.createDataSet();
    ds.append();
    ds.fieldByName(QStringLiteral("SEQ"))->setAsInteger(1);
    ds.fieldByName(QStringLiteral("TYPE"))->setAsString(QStringLiteral("String"));
    ds.fieldByName(QStringLiteral("DESCRIPTION"))->setAsString(QStringLiteral("UOMList"));
    ds.fieldByName(QStringLiteral("CONTENT"))->setAsBytes(QByteArrayLiteral("CTN\r\nPCS"));
    ds.post();
    kd::SaveDataSetAsXMLFile(&ds, path);
}

kd::TfmSLIV* openWindow(bool invoice)
{
    invoice ? kd::fmMain->dxbbSL_IVClick() : kd::fmMain->dxbb_SLCNClick();
    auto* w = qobject_cast<kd::TfmSLIV*>(kd::fmMain->childWindows().last()->widget());
    if (!w)
        std::abort();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    static char* appArgv[] = {(*argc > 0 ? (*argv)[0] : const_cast<char*>("fuzz_load")), nullptr};
    new QApplication(appArgc, appArgv);

    world = new QTemporaryDir();
    if (!world->isValid())
        std::abort();
    const QString prog = world->filePath(QStringLiteral("prog"));
    const QString home = world->filePath(QStringLiteral("home"));
    const QString company = world->filePath(QStringLiteral("company.db"));
    QDir().mkpath(prog + QStringLiteral("/Common"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    // The program folder holds a link to this program, which stands for the program's own file.
    if (!QFile::link(QCoreApplication::applicationFilePath(), prog + QStringLiteral("/KelvraDovanTxtImp")))
        std::abort();
    kd::setProgramFilePath(prog + QStringLiteral("/KelvraDovanTxtImp"));
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("KELVRA_SESSION_FILE", world->filePath(QStringLiteral("session.ini")).toUtf8());
    kd::kelvra::createCompany(company, true);
    kd::kelvra::writeSession({company, QStringLiteral("ADMIN")});
    writeOptions(prog + QStringLiteral("/Common/KelvraDovanTxtImpOptions"));
    QDir::setCurrent(prog);

    kd::Regional r;
    r.decimalSeparator = u'.';
    r.thousandSeparator = u',';
    r.shortDateFormat = QStringLiteral("dd/MM/yyyy");
    kd::Regional::setCurrent(r);

    auto scripted = std::make_unique<kd::ScriptedDialogs>();
    dialogs = scripted.get();
    kd::Dialogs::setInstance(std::move(scripted));
    kd::CreateStartupObjects();
    if (!kd::fmMain || kd::applicationTerminated())
        std::abort();
    invoiceWindow = openWindow(true);
    creditNoteWindow = openWindow(false);
    return 0;
}

extern "C" void kdFuzzTeardown()
{
    // The program's own exit: the windows, the frame and the data module go, then the application.
    kd::DestroyStartupObjects();
    invoiceWindow = creditNoteWindow = lastWindow = nullptr;
    delete qApp;
    delete world;
    world = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool bar = data[0] & 1;
    const bool invoice = !(data[0] & 2);
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf('\0');
    const QByteArray header = split < 0 ? rest : rest.left(split);
    const QByteArray detail = split < 0 ? QByteArray() : rest.mid(split + 1);

    // The header file's extension chooses the layout.
    const QString ext = bar ? QStringLiteral(".csv") : QStringLiteral(".txt");
    const QString h = world->filePath(QStringLiteral("header") + ext);
    const QString d = world->filePath(QStringLiteral("detail") + ext);
    writeFile(h, header);
    writeFile(d, detail);
    dialogs->files = {h, d};
    dialogs->shown.clear();
    dialogs->fileTitles.clear();
    kd::TfmSLIV* w = invoice ? invoiceWindow : creditNoteWindow;
    w->findChild<QPushButton*>(QStringLiteral("btnGetFile"))->click();
    if (w->cdsMain->state() != kd::ClientDataSet::State::Browse
        || w->cdsDetail->state() != kd::ClientDataSet::State::Browse) {
        std::fprintf(stderr, "Get File left a dataset out of browse mode\n");
        std::abort();
    }
    if (dialogs->shown.size() > 1) {
        std::fprintf(stderr, "Get File showed %d messages\n", int(dialogs->shown.size()));
        std::abort();
    }
    lastWindow = w;
    return 0;
}

// The records loaded (every document's lines), then the message shown, if any; the world's folder
// reads "<folder>".
std::string kdFuzzOutcome()
{
    lastWindow->UnLinkData();
    const int lines = lastWindow->cdsDetail->recordCount();
    lastWindow->LinkData();
    QString out = QStringLiteral("%1 headers, %2 lines").arg(lastWindow->cdsMain->recordCount()).arg(lines);
    for (const kd::ScriptedDialogs::Shown& shown : dialogs->shown)
        out += QStringLiteral("; ") + QString(shown.text).replace(world->path(), QStringLiteral("<folder>"));
    return out.toStdString();
}
