// The import window's Verify command: maps the firm's customer, item and unit codes to the
// accounting system's, checks them, and writes the findings into the documents and lines.
#include "app/fmSLIV.h"

#include "app/ServerCalls.h"
#include "app/fmMain.h"
#include "app/fmProgressBar.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>

namespace kd {

namespace {

const QString kDocumentExists = QStringLiteral("Document Already Existed");
const QString kNoCompany = QStringLiteral("No Company Code Found");
const QString kNoItem = QStringLiteral("No Item Code Found");
const QString kInvalidUom = QStringLiteral("Invalid UOM");
const QString kOk = QStringLiteral("Ok");

// The escape character of the code mappings' LIKE patterns.
constexpr QChar LikeEscape = u'\\';

// Each finding followed by a line break.
QString findingsText(const QStringList& list)
{
    QString text;
    for (const QString& s : list)
        text += s + QStringLiteral("\r\n");
    return text;
}

// The first row's value of a column, or an empty text when the query gave no row. The rows are
// held in a dataset of their own that is released on return, also when the query fails.
bool firstValue(const Variant& server, const QString& sql, const QString& column, QString& value)
{
    ClientDataSet rows;
    rows.setData(executeSql(server, sql));
    if (rows.isEmpty())
        return false;
    rows.first();
    value = rows.fieldByName(column)->asString();
    return true;
}

} // namespace

double TfmSLIV::ReadSwitch(const QString& AKey) const
{
    const Variant v = ReadOption(sOptionPath, AKey);
    try {
        return v.toDouble();
    } catch (const FormatError&) {
        // An absent switch (the empty text) is no number either.
        throw ConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                               .arg(Variant::typeName(v.type()), Variant::typeName(Variant::Type::Double)));
    }
}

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
    QString code;
    if (!firstValue(ComServer, sql, QStringLiteral("Code"), code))
        return QString();
    return trimmedText(code);
}

QString TfmSLIV::GetUOM(const QString& ACode, const QString& AType)
{
    const QStringList units = splitLines(ReadOption(sOptionPath, QStringLiteral("UOMList")).toStringOrEmpty());
    for (const QString& unit : units) {
        // A blank line would be contained in every unit.
        if (trimmedText(unit).isEmpty())
            continue;
        const QString sql = QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=") + quotedSql(ACode)
                            + QStringLiteral(" AND UOM CONTAINING ") + quotedSql(unit);
        QString uom;
        if (firstValue(ComServer, sql, QStringLiteral("UOM"), uom))
            return uom;
    }
    return AType;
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

    // The closing steps run also when a step fails; a failure of their own does not hide the
    // error that ended the run.
    auto finish = [this] {
        lSLM.reset();
        lSLD.reset();
        for (ClientDataSet* ds : {cdsDetail, cdsMain}) {
            if (!ds->active())
                continue;
            try {
                ds->checkBrowseMode();
            } catch (const Error&) {
                ds->cancel();
            }
        }
        if (cdsMain->active())
            cdsMain->first();
        if (fmProgressBar)
            fmProgressBar->hide();
        btnPost->setEnabled(true);
    };

    try {
        if (fmProgressBar)
            fmProgressBar->show();
        cdsMain->first();
        while (!cdsMain->eof()) {
            ++i;
            QString lDS = QStringLiteral("F");
            if (fmProgressBar) {
                fmProgressBar->setWindowTitle(QStringLiteral("Verifying Document No :- ")
                                              + cdsMain->fieldByName(QStringLiteral("DOCNO"))->asString());
                fmProgressBar->gOverall->setMaximum(cdsMain->recordCount());
                fmProgressBar->gOverall->setValue(i);
            }
            QApplication::processEvents();

            if (cdsMain->fieldByName(QStringLiteral("Checked"))->asString() == u"T") {
                // Existing document in the customer ledger of this document type.
                const QString keyColumn =
                    ReadSwitch(QStringLiteral("DocNoAsDocNo")) != 0 ? QStringLiteral("DocNo") : QStringLiteral("DocNoEx");
                if (m_owner.VerifyRecord(vBizType, keyColumn, QString(),
                                         cdsMain->fieldByName(QStringLiteral("DOCNO"))->value()))
                    lSLM->append(kDocumentExists);

                // Customer mapping (fixed-width layout only).
                if (AFType == Layout::FixedWidth) {
                    const QString outlet = cdsMain->fieldByName(QStringLiteral("COMPANYNAME"))->asString();
                    const QString code = ReadSwitch(QStringLiteral("OutletIDAsCompCode")) != 0
                                             ? outlet
                                             : GetCode(outlet, QStringLiteral("AR_Customer"), QStringLiteral("Remark"));
                    cdsMain->edit();
                    cdsMain->fieldByName(QStringLiteral("CODE"))->setAsString(code);
                }

                // Customer check, on the code as the record stores it.
                cdsMain->edit();
                const QString code = cdsMain->fieldByName(QStringLiteral("CODE"))->asString();
                if (!m_owner.VerifyRecord(QStringLiteral("AR_Customer"), QStringLiteral("Code"), QString(), Variant(code))) {
                    lSLM->append(kNoCompany);
                    cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
                }

                if (trimmedText(findingsText(*lSLM)).isEmpty())
                    lSLM->append(kOk);
                cdsMain->fieldByName(QStringLiteral("Status"))->setAsString(findingsText(*lSLM));

                // The lines; the document stays in edit mode so that they can uncheck it.
                cdsDetail->first();
                while (!cdsDetail->eof()) {
                    if (cdsDetail->fieldByName(QStringLiteral("TAX"))->asString() == u"DS")
                        lDS = QStringLiteral("T");
                    const QString firmCode = cdsDetail->fieldByName(QStringLiteral("REMARK1"))->asString();
                    const QString itemCode = ReadSwitch(QStringLiteral("DovanCodeAsItemCode")) != 0
                                                 ? firmCode
                                                 : GetCode(firmCode, QStringLiteral("ST_Item"), QStringLiteral("NOTE"));
                    if (trimmedText(itemCode).isEmpty()) {
                        lSLD->append(kNoItem);
                        cdsDetail->edit();
                        cdsDetail->fieldByName(QStringLiteral("STATUS"))->setAsString(findingsText(*lSLD));
                        cdsMain->edit();
                        cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
                    } else {
                        if (ReadSwitch(QStringLiteral("DovanCodeAsItemCode")) == 1
                            && !m_owner.VerifyRecord(QStringLiteral("ST_ITEM"), QStringLiteral("Code"), QString(),
                                                     Variant(itemCode))) {
                            lSLD->append(kNoItem);
                            cdsDetail->edit();
                            cdsMain->edit();
                            cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
                        }
                        cdsDetail->edit();
                        cdsDetail->fieldByName(QStringLiteral("ITEMCODE"))->setAsString(itemCode);
                        const QString firmUnit = cdsDetail->fieldByName(QStringLiteral("REMARK2"))->asString();
                        const QString unit =
                            ReadSwitch(QStringLiteral("DovanUOMAsUOM")) != 0 ? firmUnit : GetUOM(itemCode, firmUnit);
                        cdsDetail->fieldByName(QStringLiteral("UOM"))->setAsString(unit);

                        // The unit as the line stores it, against the item code as mapped.
                        const QString storedUnit = cdsDetail->fieldByName(QStringLiteral("UOM"))->asString();
                        if (!m_owner.VerifyStock(itemCode, storedUnit)) {
                            lSLD->append(kInvalidUom);
                            cdsDetail->edit();
                            cdsMain->edit();
                            cdsMain->fieldByName(QStringLiteral("Checked"))->setAsString(QStringLiteral("F"));
                        }
                        if (lSLD->isEmpty())
                            lSLD->append(kOk);
                        cdsDetail->fieldByName(QStringLiteral("STATUS"))->setAsString(findingsText(*lSLD));
                    }
                    cdsDetail->post();
                    lSLD->clear();
                    cdsDetail->next();
                }

                cdsMain->edit();
                cdsMain->fieldByName(QStringLiteral("HADDS"))->setAsString(lDS);
                cdsMain->post();
            }
            lSLM->clear();
            lSLD->clear();
            cdsMain->next();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace kd
