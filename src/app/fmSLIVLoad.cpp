// Get File: the import window reads the firm's header and detail files and fills its datasets from
// the records DovanFormat makes of their lines.
//
// The calls, in order: btnGetFileClick asks for the header file (its name sets AFType; a cancelled
// detail dialog puts the old value back) and the detail file, reads both into lSLM and lSLD and
// unlinks the lines from the headers; LoadFilesProc, inside the frame's ShowWait, disables Verify and
// Post, calls ClearData, holds the grids and calls CuttingData, which makes a DovanFormat for the
// batch and stores a header record per header line, then a line record per detail line; afterwards,
// also after a failure, btnGetFileClick drops a half-stored record, releases the grids, links the
// lines again, frees the lists, makes the first header current and enables Verify when there is a
// document.

#include "app/fmSLIV.h"

#include "app/DovanFormat.h"
#include "app/ImportFields.h"
#include "app/fmMain.h"
#include "core/Decimal.h"
#include "core/Regional.h"
#include "core/Text.h"
#include "data/ClientDataSet.h"
#include "widgets/Dialogs.h"

#include <QPushButton>
#include <QScopeGuard>

namespace kd {

namespace {

namespace F = ImportField;

const QString HeaderFilter = QStringLiteral(
    "Dovan Vesk Soft-Drink Files (*.lst, *.txt)|*.lst;*.txt|Dovan Vesk Online Files (*.csv)|*.csv|All Files (*.*)|*.*");
const QString OnlineFirstFilter = QStringLiteral(
    "Dovan Vesk Online Files (*.csv)|*.csv|Dovan Vesk Soft-Drink Files (*.lst, *.txt)|*.lst;*.txt|All Files (*.*)|*.*");

} // namespace

// ---------------------------------------------------------------------------------------------

QString TfmSLIV::ValueOfBarStr(const QString& AStr, int AIndex) { return DovanFormat::ValueOfBarStr(AStr, AIndex); }

long double TfmSLIV::RoundToDigit(long double AValue, short ADigit) { return DovanFormat::RoundToDigit(AValue, ADigit); }

Layout TfmSLIV::LayoutOfFileName(const QString& AFileName) { return DovanFormat::LayoutOfFileName(AFileName); }

QStringList TfmSLIV::ReadTextLines(const QString& AFileName) { return DovanFormat::ReadTextLines(AFileName); }

// ---------------------------------------------------------------------------------------------

void TfmSLIV::btnGetFileClick()
{
    RunLock run(*this);
    if (!run.taken())
        return;
    Dialogs& dialogs = Dialogs::instance();
    const QString headerFile =
        dialogs.openFile(this, QStringLiteral("Select the Header file..."), HeaderFilter, QStringLiteral("."),
                         QStringLiteral("lst"));
    if (headerFile.isEmpty())
        return;
    const Layout previousType = AFType;
    AFType = LayoutOfFileName(headerFile);
    const QString detailFile =
        dialogs.openFile(this, QStringLiteral("Select the Detail file..."),
                         AFType == Layout::BarSeparated ? OnlineFirstFilter : HeaderFilter, QStringLiteral("."),
                         QStringLiteral("csv"));
    if (detailFile.isEmpty()) {
        // The batch on screen stays, so does the layout verification reads for it.
        AFType = previousType;
        return;
    }

    const auto lists = qScopeGuard([this] {
        lSLM.reset();
        lSLD.reset();
    });
    lSLM = std::make_unique<QStringList>(ReadTextLines(headerFile));
    lSLD = std::make_unique<QStringList>(ReadTextLines(detailFile));
    FHeaderFileName = headerFile;
    FDetailFileName = detailFile;

    UnLinkData();
    const auto finish = qScopeGuard([this] {
        // A record the failing line left half-filled is dropped: it must not go on to be posted.
        if (cdsMain->active() && cdsMain->state() != ClientDataSet::State::Browse)
            cdsMain->cancel();
        if (cdsDetail->active() && cdsDetail->state() != ClientDataSet::State::Browse)
            cdsDetail->cancel();
        if (FMainControlsOff) {
            FMainControlsOff = false;
            cdsMain->enableControls();
        }
        if (FDetailControlsOff) {
            FDetailControlsOff = false;
            cdsDetail->enableControls();
        }
        LinkData();
        lSLM.reset();
        lSLD.reset();
        if (cdsMain->active())
            cdsMain->first();
        btnVerify->setEnabled(cdsMain->active() && cdsMain->recordCount() > 0);
    });
    m_owner.ShowWait([this] { LoadFilesProc(); });
}

void TfmSLIV::LoadFilesProc()
{
    btnVerify->setEnabled(false);
    btnPost->setEnabled(false);
    ClearData();
    cdsMain->disableControls();
    FMainControlsOff = true;
    cdsDetail->disableControls();
    FDetailControlsOff = true;
    CuttingData();
}

void TfmSLIV::ClearData()
{
    cdsMain->emptyDataSet();
    cdsDetail->emptyDataSet();
}

void TfmSLIV::CuttingData()
{
    const QStringList& header = *lSLM;
    const QStringList& detail = *lSLD;
    DovanFormat format(AFType, FKind, Regional::current());
    // The title rows go unread.
    const qsizetype firstHeader = format.firstDataLine(header);
    const qsizetype firstDetail = format.firstDataLine(detail);

    ClientDataSet& m = *cdsMain;
    Field* mChecked = m.fieldByName(F::Checked);
    Field* mDocDate = m.fieldByName(F::DocDate);
    Field* mDocNo = m.fieldByName(F::DocNo);
    Field* mDocAmt = m.fieldByName(F::DocAmt);
    Field* mCode = m.fieldByName(F::Code);
    Field* mCompany = m.fieldByName(F::CompanyName);
    Field* mDelivery = m.fieldByName(F::DeliveryTerm);
    for (qsizetype i = firstHeader; i < header.size(); ++i) {
        const std::optional<HeaderRecord> r = format.readHeader(header[i], FHeaderFileName, int(i + 1));
        if (!r)
            continue;
        m.append();
        mChecked->setAsString(QStringLiteral("T"));
        mDocDate->setValue(r->docDate.value());
        // A blank number is no number: null, so that it is never found as an existing document.
        if (r->docNo.isEmpty())
            mDocNo->clear();
        else
            mDocNo->setAsString(r->docNo);
        mDocAmt->setAsBcd(r->docAmt.value());
        if (r->code)
            mCode->setAsString(*r->code);
        mCompany->setAsString(r->outlet);
        if (r->deliveryTerm)
            mDelivery->setAsString(*r->deliveryTerm);
        // A customer code the file leaves empty is the outlet id, as both fields hold them.
        if (r->code && trimmedView(mCode->asString()).isEmpty())
            mCode->setAsString(mCompany->asString());
        m.post();
    }

    ClientDataSet& d = *cdsDetail;
    Field* dChecked = d.fieldByName(F::Checked);
    Field* dDocNo = d.fieldByName(F::DocNo);
    Field* dRemark1 = d.fieldByName(F::Remark1);
    Field* dQty = d.fieldByName(F::Qty);
    Field* dRemark2 = d.fieldByName(F::Remark2);
    Field* dPrice = d.fieldByName(F::UnitPrice);
    Field* dDisc = d.fieldByName(F::Disc);
    Field* dTax = d.fieldByName(F::Tax);
    Field* dAmount = d.fieldByName(F::Amount);
    Field* dTaxAmt = d.fieldByName(F::TaxAmt);
    Field* dWithTax = d.fieldByName(F::AmountWithTax);
    Field* dReason = d.fieldByName(F::Description2);
    for (qsizetype i = firstDetail; i < detail.size(); ++i) {
        const std::optional<LineRecord> r = format.readLine(detail[i], FDetailFileName, int(i + 1));
        if (!r)
            continue;
        d.append();
        dChecked->setAsString(QStringLiteral("T"));
        dDocNo->setAsString(r->docNo);
        dRemark1->setAsString(r->itemCode);
        dQty->setAsBcd(r->qty.value());
        dRemark2->setAsString(r->unit);
        dPrice->setAsBcd(r->unitPrice.value());
        dTax->setAsString(r->taxCode);
        dAmount->setAsCurrency(r->amount.value());
        dTaxAmt->setAsCurrency(r->taxAmount.value());
        // The sum and the discount are made from the values as the fields hold them.
        dWithTax->setAsBcd(dAmount->asBcd() + dTaxAmt->asBcd());
        dDisc->setAsString(format.discountText(dQty->asBcd(), dPrice->asBcd(), dAmount->asBcd()));
        if (r->reason)
            dReason->setAsString(*r->reason);
        d.post();
    }
}

} // namespace kd
