// Verification over the import window's datasets; the order of its steps and queries is set out in
// DocumentVerifier.h. Per checked document: existing-document check, customer mapping, customer
// check, Status; then per line: item mapping, item check, ITEMCODE, unit mapping, UOM, unit check,
// STATUS, post; then HADDS and post.
#include "app/DocumentVerifier.h"

#include "app/ImportFields.h"
#include "app/ImportOptions.h"
#include "core/Errors.h"
#include "core/Text.h"
#include "data/ClientDataSet.h"

namespace kd {

namespace F = ImportField;

namespace {

const QString kDocumentExists = QStringLiteral("Document Already Existed");
const QString kNoCompany = QStringLiteral("No Company Code Found");
const QString kNoItem = QStringLiteral("No Item Code Found");
const QString kInvalidUom = QStringLiteral("Invalid UOM");
const QString kOk = QStringLiteral("Ok");

// Each finding followed by a line break.
QString findingsText(const QStringList& list)
{
    QString text;
    for (const QString& s : list)
        text += s + QStringLiteral("\r\n");
    return text;
}

QString text(ClientDataSet& ds, const QString& field) { return ds.fieldByName(field)->asString(); }

} // namespace

DocumentVerifier::DocumentVerifier(ClientDataSet& documents, ClientDataSet& lines, VerifyLookups& lookups,
                                   const ImportOptions& options, const QString& ledgerTable, bool mapsCustomers,
                                   QStringList& documentFindings, QStringList& lineFindings)
    : m_documents(documents), m_lines(lines), m_lookups(lookups),
      m_options(options), m_ledgerTable(ledgerTable), m_mapsCustomers(mapsCustomers),
      m_documentFindings(documentFindings), m_lineFindings(lineFindings)
{
}

void DocumentVerifier::run(int& i, const RunProgress& progress)
{
    m_documents.first();
    while (!m_documents.eof()) {
        ++i;
        progress(text(m_documents, F::DocNo), i, m_documents.recordCount());
        if (text(m_documents, F::Checked) == u"T")
            verifyDocument();
        m_documentFindings.clear();
        m_lineFindings.clear();
        m_documents.next();
    }
}

void DocumentVerifier::settle(ClientDataSet& documents, ClientDataSet& lines)
{
    for (ClientDataSet* ds : {&lines, &documents}) {
        if (!ds->active())
            continue;
        try {
            ds->checkBrowseMode();
        } catch (const Error&) {
            ds->cancel();
        }
    }
    if (documents.active())
        documents.first();
}

void DocumentVerifier::verifyDocument()
{
    checkExistingDocument();
    if (m_mapsCustomers)
        mapCustomer();
    checkCustomer();
    writeDocumentStatus();
    // The lines; the document stays in edit mode so that they can uncheck it.
    const bool hadDS = verifyLines();
    m_documents.edit();
    m_documents.fieldByName(F::HadDS)->setAsString(hadDS ? QStringLiteral("T") : QStringLiteral("F"));
    m_documents.post();
}

// A document of the same number in the customer ledger of this document type.
void DocumentVerifier::checkExistingDocument()
{
    const QString keyColumn = m_options.docNoAsDocNo() ? QStringLiteral("DocNo") : QStringLiteral("DocNoEx");
    if (m_lookups.DocumentExists(m_ledgerTable, keyColumn, m_documents.fieldByName(F::DocNo)->value()))
        m_documentFindings.append(kDocumentExists);
}

void DocumentVerifier::mapCustomer()
{
    const QString outlet = text(m_documents, F::CompanyName);
    const QString code = m_options.outletIdAsCompCode()
                             ? outlet
                             : m_lookups.GetCode(outlet, QStringLiteral("AR_Customer"), QStringLiteral("Remark"));
    m_documents.edit();
    m_documents.fieldByName(F::Code)->setAsString(code);
}

// On the code as the document stores it.
void DocumentVerifier::checkCustomer()
{
    m_documents.edit();
    const QString code = text(m_documents, F::Code);
    if (!m_lookups.VerifyRecord(QStringLiteral("AR_Customer"), QStringLiteral("Code"), QString(), Variant(code))) {
        m_documentFindings.append(kNoCompany);
        m_documents.fieldByName(F::Checked)->setAsString(QStringLiteral("F"));
    }
}

// Final before the lines are looked at: their findings never reach it.
void DocumentVerifier::writeDocumentStatus()
{
    if (trimmedText(findingsText(m_documentFindings)).isEmpty())
        m_documentFindings.append(kOk);
    m_documents.fieldByName(F::Status)->setAsString(findingsText(m_documentFindings));
}

bool DocumentVerifier::verifyLines()
{
    bool hadDS = false;
    m_lines.first();
    while (!m_lines.eof()) {
        if (text(m_lines, F::Tax) == u"DS")
            hadDS = true;
        verifyLine();
        m_lines.post();
        m_lineFindings.clear();
        m_lines.next();
    }
    return hadDS;
}

void DocumentVerifier::verifyLine()
{
    const QString firmCode = text(m_lines, F::Remark1);
    const QString itemCode = m_options.dovanCodeAsItemCode()
                                 ? firmCode
                                 : m_lookups.GetCode(firmCode, QStringLiteral("ST_Item"), QStringLiteral("NOTE"));
    if (trimmedText(itemCode).isEmpty()) {
        // The line keeps the item code and unit it held.
        m_lineFindings.append(kNoItem);
        m_lines.edit();
        m_lines.fieldByName(F::Status)->setAsString(findingsText(m_lineFindings));
        uncheckDocument();
        return;
    }
    if (m_options.checksDovanItemCode()
        && !m_lookups.VerifyRecord(QStringLiteral("ST_ITEM"), QStringLiteral("Code"), QString(), Variant(itemCode))) {
        m_lineFindings.append(kNoItem);
        m_lines.edit();
        uncheckDocument();
    }
    m_lines.edit();
    m_lines.fieldByName(F::ItemCode)->setAsString(itemCode);
    const QString firmUnit = text(m_lines, F::Remark2);
    const QString unit =
        m_options.dovanUomAsUom() ? firmUnit : m_lookups.GetUOM(itemCode, firmUnit);
    m_lines.fieldByName(F::Uom)->setAsString(unit);

    // The unit as the line stores it, against the item code as mapped.
    if (!m_lookups.VerifyStock(itemCode, text(m_lines, F::Uom))) {
        m_lineFindings.append(kInvalidUom);
        m_lines.edit();
        uncheckDocument();
    }
    if (m_lineFindings.isEmpty())
        m_lineFindings.append(kOk);
    m_lines.fieldByName(F::Status)->setAsString(findingsText(m_lineFindings));
}

void DocumentVerifier::uncheckDocument()
{
    m_documents.edit();
    m_documents.fieldByName(F::Checked)->setAsString(QStringLiteral("F"));
}

} // namespace kd
