// The import window's Verify command. btnVerifyClick takes the window's run lock and hands
// VerifyDocumentsProc to the frame's ShowWait. The run holds the grids, makes the findings lists
// lSLM and lSLD, shows the progress window, and lets DocumentVerifier examine the documents in
// order (the frame's BizApp answers the record checks, the window's ComServer the code mappings;
// each question once in the run);
// per document the progress window shows its number and pending messages are let through once.
// At the end, also after a failure: the lists are released, the datasets settle on the first
// document, the progress window hides and Post is enabled.
#include "app/fmSLIV.h"

#include "app/DocumentVerifier.h"
#include "app/ImportOptions.h"
#include "app/ServerCalls.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "core/Text.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>

namespace kd {

namespace {

// The escape character of the code mappings' LIKE patterns.
constexpr QChar LikeEscape = u'\\';

// The run's look-ups: the code and unit mappings are the window's, the record checks the frame's.
class WindowLookups final : public VerifyLookups {
public:
    WindowLookups(TfmSLIV& window, TfmMain& frame) : m_window(window), m_frame(frame) {}
    QString GetCode(const QString& ACode, const QString& ATable, const QString& AFld) override
    {
        return m_window.GetCode(ACode, ATable, AFld);
    }
    QString GetUOM(const QString& ACode, const QString& AType) override { return m_window.GetUOM(ACode, AType); }
    bool VerifyRecord(const QString& lBizObj, const QString& lKeyField, const QString& lSQL,
                      const Variant& lKeyValue) override
    {
        return m_frame.VerifyRecord(lBizObj, lKeyField, lSQL, lKeyValue);
    }
    bool DocumentExists(const QString& lBizObj, const QString& lKeyField, const Variant& lKeyValue) override
    {
        const QueryAnswers::Use afresh(m_frame.runAnswers, nullptr);
        return m_frame.VerifyRecord(lBizObj, lKeyField, QString(), lKeyValue);
    }
    bool VerifyStock(const QString& lItemCode, const QString& lUOM) override
    {
        return m_frame.VerifyStock(lItemCode, lUOM);
    }

private:
    TfmSLIV& m_window;
    TfmMain& m_frame;
};

} // namespace

QString TfmSLIV::GetCode(const QString& ACode, const QString& ATable, const QString& AFld)
{
    // A blank code would match every row: it maps to nothing.
    if (trimmedText(ACode).isEmpty())
        return QString();
    // The code is searched for as it stands: its own '%', '_' and escape characters are escaped.
    QString literal;
    for (QChar c : ACode) {
        if (c == u'%' || c == u'_' || c == LikeEscape)
            literal += LikeEscape;
        literal += c;
    }
    QString pattern = QStringLiteral("%") + literal + QStringLiteral("%");
    QString expression = AFld;
    if (AFld != u"NOTE") {
        expression = QStringLiteral("Upper(") + AFld + QStringLiteral(")");
        pattern = upperAZ(pattern);
    }
    // The firm's code enters only inside the quoted pattern.
    const QString sql = QStringLiteral("SELECT Code FROM ") + ATable
                        + QStringLiteral(" WHERE %1 LIKE %2 ESCAPE %3 ")
                              .arg(expression, quotedSql(pattern), quotedSql(QString(LikeEscape)));
    QString found;
    if (!queryFirstValue(ComServer, sql, QStringLiteral("Code"), found, runAnswers))
        return QString();
    return trimmedText(found);
}

QString TfmSLIV::GetUOM(const QString& ACode, const QString& AType)
{
    // The list as the options file holds it now.
    for (const QString& unit : ImportOptions(sOptionPath).uomList()) {
        // A blank line would be contained in every unit.
        if (trimmedText(unit).isEmpty())
            continue;
        const QString sql = QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=") + quotedSql(ACode)
                            + QStringLiteral(" AND UOM CONTAINING ") + quotedSql(unit);
        QString uom;
        if (queryFirstValue(ComServer, sql, QStringLiteral("UOM"), uom, runAnswers))
            return uom;
    }
    return AType;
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
    // Each question is asked once in the run; its answer serves the run's later askings.
    QueryAnswers answers;
    const QueryAnswers::Use windowAnswers(runAnswers, &answers);
    const QueryAnswers::Use frameAnswers(m_owner.runAnswers, &answers);
    WindowLookups lookups(*this, m_owner);
    DocumentVerifier verifier(*cdsMain, *cdsDetail, lookups, options, FKind.ledgerTable, mapsCustomers, *lSLM, *lSLD);
    if (progressBar())
        progressBar()->show();
    verifier.run(i, runProgress(QStringLiteral("Verifying Document No :- ")));
}

} // namespace kd
