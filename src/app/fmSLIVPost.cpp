// The import window's Post command: every checked document becomes an invoice or a credit note
// of the accounting system, one New, header, lines and Save at a time.
#include "app/fmSLIV.h"

#include "app/Application.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "automation/Dispatch.h"
#include "data/ClientDataSet.h"
#include "widgets/Dialogs.h"
#include "widgets/Editors.h"
#include "core/Text.h"

#include <QApplication>
#include <QProgressBar>

#include <cstdint>

namespace kd {

namespace {

// Blanks and control characters count as empty.
bool isBlankText(const QString& s) { return trimmedView(s).isEmpty(); }

// One server field found by name and given a value through one property.
void putField(const Variant& dataSet, const QString& field, const QString& property, const Variant& value)
{
    olePut(oleCall(dataSet, QStringLiteral("FindField"), {Variant(field)}), property, value);
}

} // namespace

void TfmSLIV::btnPostClick()
{
    // The window's datasets are this run's own until it ends.
    RunLock lock(*this);
    if (!lock.taken())
        return;
    int i = 0;
    m_owner.ShowWait([this, &i] { PostDocumentsProc(i); });
}

void TfmSLIV::PostDocumentsProc(int& i)
{
    // The grids leave the run's records alone and show them once it has ended.
    const ViewHold hold(*this);
    {
        QList<Variant> args{Variant(lBizType)};
        BizObject = oleCallRef(oleGet(ComServer, QStringLiteral("BizObjects")), QStringLiteral("Find"), args);
    }
    const Variant lMainDataSet =
        oleCall(oleGet(BizObject, QStringLiteral("DataSets")), QStringLiteral("Find"), {Variant(QStringLiteral("MainDataSet"))});
    const Variant lDetailDataSet =
        oleCall(oleGet(BizObject, QStringLiteral("DataSets")), QStringLiteral("Find"), {Variant(QStringLiteral("cdsDocDetail"))});

    const Variant minusOne(std::int8_t(-1));
    auto hideProgress = [] {
        if (fmProgressBar)
            fmProgressBar->hide();
    };
    if (fmProgressBar)
        fmProgressBar->show();
    try {
        cdsMain->first();
        while (!cdsMain->eof()) {
            ++i;
            if (fmProgressBar) {
                fmProgressBar->setWindowTitle(QStringLiteral("Posting Document No :- ")
                                              + cdsMain->fieldByName(QStringLiteral("DOCNO"))->asString());
                fmProgressBar->gOverall->setMaximum(cdsMain->recordCount());
                fmProgressBar->gOverall->setValue(i);
            }
            QApplication::processEvents();

            const bool checked = cdsMain->fieldByName(QStringLiteral("Checked"))->asString() == u"T";
            // A document of amount 0 goes only when verification found no deemed-supply line in it.
            const bool send = checked
                              && (cdsMain->fieldByName(QStringLiteral("DOCAMT"))->asCurrency() != Currency()
                                  || cdsMain->fieldByName(QStringLiteral("HADDS"))->asString() == u"F");
            if (send) {
                oleCall(BizObject, QStringLiteral("New"));

                const QString docNo = cdsMain->fieldByName(QStringLiteral("DOCNO"))->asString();
                putField(lMainDataSet, QStringLiteral("DocKey"), QStringLiteral("Value"), minusOne);
                putField(lMainDataSet, QStringLiteral("DocNo"), QStringLiteral("AsString"),
                         Variant(ReadSwitch(QStringLiteral("DocNoAsDocNo")) == 0 ? QStringLiteral("<<New>>") : docNo));
                putField(lMainDataSet, QStringLiteral("DocDate"), QStringLiteral("Value"),
                         cdsMain->fieldByName(QStringLiteral("DOCDATE"))->value());
                putField(lMainDataSet, QStringLiteral("Code"), QStringLiteral("AsString"),
                         Variant(cdsMain->fieldByName(QStringLiteral("CODE"))->asString()));
                putField(lMainDataSet, QStringLiteral("DELIVERYTERM"), QStringLiteral("AsString"),
                         Variant(cdsMain->fieldByName(QStringLiteral("DELIVERYTERM"))->asString()));
                const QString project = edProject ? edProject->value() : QString();
                if (!isBlankText(project))
                    putField(lMainDataSet, QStringLiteral("Project"), QStringLiteral("AsString"), Variant(project));
                if (ReadSwitch(QStringLiteral("DocNoAsDocNo")) == 0)
                    putField(lMainDataSet, QStringLiteral("DocNoEx"), QStringLiteral("AsString"), Variant(docNo));
                putField(lMainDataSet, QStringLiteral("Description"), QStringLiteral("AsString"),
                         Variant(lBizType == u"SL_IV" ? QStringLiteral("Sales") : QStringLiteral("Sales Returned")));

                cdsDetail->first();
                while (!cdsDetail->eof()) {
                    // Deemed-supply lines stay out of the accounting system.
                    if (cdsDetail->fieldByName(QStringLiteral("TAX"))->asString() != u"DS") {
                        oleCall(lDetailDataSet, QStringLiteral("Append"));
                        putField(lDetailDataSet, QStringLiteral("DtlKey"), QStringLiteral("Value"), minusOne);
                        putField(lDetailDataSet, QStringLiteral("DocKey"), QStringLiteral("Value"), minusOne);
                        putField(lDetailDataSet, QStringLiteral("ItemCode"), QStringLiteral("AsString"),
                                 Variant(cdsDetail->fieldByName(QStringLiteral("ITEMCODE"))->asString()));
                        const QString lineProject = edProject ? edProject->value() : QString();
                        if (!isBlankText(lineProject))
                            putField(lDetailDataSet, QStringLiteral("Project"), QStringLiteral("AsString"),
                                     Variant(lineProject));
                        const QString location = edLocation ? edLocation->value() : QString();
                        if (!isBlankText(location))
                            putField(lDetailDataSet, QStringLiteral("Location"), QStringLiteral("AsString"),
                                     Variant(location));
                        if (lBizType == u"SL_CN")
                            putField(lDetailDataSet, QStringLiteral("Description2"), QStringLiteral("AsString"),
                                     Variant(cdsDetail->fieldByName(QStringLiteral("DESCRIPTION2"))->asString()));
                        putField(lDetailDataSet, QStringLiteral("Qty"), QStringLiteral("Value"),
                                 Variant(cdsDetail->fieldByName(QStringLiteral("QTY"))->asCurrency()));
                        putField(lDetailDataSet, QStringLiteral("UOM"), QStringLiteral("AsString"),
                                 Variant(cdsDetail->fieldByName(QStringLiteral("UOM"))->asString()));
                        putField(lDetailDataSet, QStringLiteral("UnitPrice"), QStringLiteral("Value"),
                                 Variant(cdsDetail->fieldByName(QStringLiteral("UNITPRICE"))->asCurrency()));
                        putField(lDetailDataSet, QStringLiteral("Disc"), QStringLiteral("AsString"),
                                 Variant(cdsDetail->fieldByName(QStringLiteral("DISC"))->asString()));
                        putField(lDetailDataSet, QStringLiteral("Tax"), QStringLiteral("AsString"),
                                 Variant(cdsDetail->fieldByName(QStringLiteral("TAX"))->asString()));
                        putField(lDetailDataSet, QStringLiteral("TaxInclusive"), QStringLiteral("AsFloat"),
                                 Variant(std::int32_t(0)));
                        putField(lDetailDataSet, QStringLiteral("Amount"), QStringLiteral("Value"),
                                 Variant(cdsDetail->fieldByName(QStringLiteral("AMOUNT"))->asCurrency()));
                        oleCall(lDetailDataSet, QStringLiteral("Post"));
                    }
                    cdsDetail->next();
                }
                oleCall(BizObject, QStringLiteral("Save"));
                // Stored: unchecked at once, so that posting again after a later failure, or after
                // "Done", does not store it a second time.
                cdsMain->edit();
                cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
                cdsMain->fieldByName(QStringLiteral("Status"))->setAsString(QStringLiteral("Posted\r\n"));
                cdsMain->post();
            }
            cdsMain->next();
        }
        // Over the progress window, which stays until the message is closed.
        QWidget* over = fmProgressBar && fmProgressBar->isVisible() ? static_cast<QWidget*>(fmProgressBar) : this;
        Dialogs::instance().message(over, applicationTitle(), QStringLiteral("Done"), Dialogs::Icon::Information,
                                    int(Dialogs::Button::Ok));
    } catch (...) {
        hideProgress();
        throw;
    }
    hideProgress();
}

} // namespace kd
