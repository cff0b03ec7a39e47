// The import window's Verify command. btnVerifyClick takes the window's run lock and hands
// VerifyDocumentsProc to the frame's ShowWait. The run holds the grids, makes the findings lists
// lSLM and lSLD, shows the progress window, and lets DocumentVerifier examine the documents in
// order (the frame's BizApp answers the record checks, the window's ComServer the code mappings);
// per document the progress window shows its number and pending messages are let through once.
// At the end, also after a failure: the lists are released, the datasets settle on the first
// document, the progress window hides and Post is enabled.
#include "app/fmSLIV.h"

#include "app/DocumentVerifier.h"
#include "app/ImportOptions.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

namespace kd {

QString TfmSLIV::GetCode(const QString& ACode, const QString& ATable, const QString& AFld)
{
    return DocumentVerifier::codeContaining(ComServer, ACode, ATable, AFld);
}

QString TfmSLIV::GetUOM(const QString& ACode, const QString& AType)
{
    return DocumentVerifier::preferredUnit(ComServer, ImportOptions(sOptionPath), ACode, AType);
}

RunProgress TfmSLIV::runProgress(const QString& caption) const
{
    return [this, caption](const QString& docNo, int position, int count) {
        if (TfmProgressBar* bar = progressBar()) {
            bar->setWindowTitle(caption + docNo);
            bar->gOverall->setMaximum(count);
            bar->gOverall->setValue(position);
        }
        QApplication::processEvents();
    };
}

void TfmSLIV::btnVerifyClick()
{
    // A second run, a load or a posting of this window waits for this one to end.
    RunLock lock(*this);
    if (!lock.taken())
        return;
    int i = 0;
    m_owner.ShowWait([this, &i] { VerifyDocumentsProc(i); });
}

void TfmSLIV::VerifyDocumentsProc(int& i)
{
    // The grids leave the run's records alone and show them once it has ended.
    const ViewHold hold(*this);
    lSLM = std::make_unique<QStringList>();
    lSLD = std::make_unique<QStringList>();

    // The closing steps run also when a step fails; they raise nothing of their own.
    const auto finish = qScopeGuard([this] {
        lSLM.reset();
        lSLD.reset();
        DocumentVerifier::settle(*cdsMain, *cdsDetail);
        if (progressBar())
            progressBar()->hide();
        btnPost->setEnabled(true);
    });

    // The customer is mapped in the fixed-width layout only.
    const bool mapsCustomers = AFType == Layout::FixedWidth;
    const ImportOptions options(sOptionPath);
    DocumentVerifier verifier(*cdsMain, *cdsDetail, m_owner.BizApp, ComServer, options, FKind.ledgerTable, mapsCustomers,
                              *lSLM, *lSLD);
    if (progressBar())
        progressBar()->show();
    verifier.run(i, runProgress(QStringLiteral("Verifying Document No :- ")));
}

} // namespace kd
