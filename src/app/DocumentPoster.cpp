// Posting over the import window's datasets; the order of its calls is set out in DocumentPoster.h.
// Per document that goes: New, the header fields, then per line Append, the line fields and Post,
// then Save, and the document unchecked and marked "Posted".
#include "app/DocumentPoster.h"

#include "app/ImportFields.h"
#include "app/ImportOptions.h"
#include "core/Decimal.h"
#include "core/DocumentKind.h"
#include "core/Text.h"
#include "data/ClientDataSet.h"

#include <cstdint>

namespace kd {

namespace F = ImportField;

namespace {

// The key of a record the server has yet to number.
const Variant kNewKey(std::int8_t(-1));

// Blanks and control characters count as empty.
bool isBlankText(const QString& s) { return trimmedView(s).isEmpty(); }

Variant money(const Field* field) { return Variant(field->asCurrency()); }

} // namespace

DocumentPoster::DocumentPoster(const ServerBizObject& bizObject, ClientDataSet& documents, ClientDataSet& lines,
                               const DocumentKind& kind, const ImportOptions& options, TextSource project,
                               TextSource location)
    : m_bizObject(bizObject),
      m_header(bizObject.dataSet(QStringLiteral("MainDataSet"))),
      m_detail(bizObject.dataSet(QStringLiteral("cdsDocDetail"))),
      m_documents(documents),
      m_lines(lines),
      m_options(options),
      m_project(std::move(project)),
      m_location(std::move(location)),
      m_description(kind.postedDescription()),
      m_sendsReasons(kind.sendsReasons()),
      m_checked(documents.fieldByName(F::Checked)),
      m_status(documents.fieldByName(F::Status)),
      m_docNo(documents.fieldByName(F::DocNo)),
      m_docAmt(documents.fieldByName(F::DocAmt)),
      m_hadDs(documents.fieldByName(F::HadDS)),
      m_docDate(documents.fieldByName(F::DocDate)),
      m_code(documents.fieldByName(F::Code)),
      m_deliveryTerm(documents.fieldByName(F::DeliveryTerm)),
      m_tax(lines.fieldByName(F::Tax)),
      m_itemCode(lines.fieldByName(F::ItemCode)),
      m_description2(m_sendsReasons ? lines.fieldByName(F::Description2) : nullptr),
      m_qty(lines.fieldByName(F::Qty)),
      m_uom(lines.fieldByName(F::Uom)),
      m_unitPrice(lines.fieldByName(F::UnitPrice)),
      m_disc(lines.fieldByName(F::Disc)),
      m_amount(lines.fieldByName(F::Amount))
{
}

void DocumentPoster::run(int& i, const RunProgress& progress)
{
    m_documents.first();
    while (!m_documents.eof()) {
        ++i;
        progress(m_docNo->asString(), i, m_documents.recordCount());
        if (goes())
            postDocument();
        m_documents.next();
    }
}

// Checked; and a document of amount 0 only when verification found no deemed-supply line in it.
bool DocumentPoster::goes()
{
    return m_checked->asString() == u"T" && (m_docAmt->asCurrency() != Currency() || m_hadDs->asString() == u"F");
}

void DocumentPoster::postDocument()
{
    m_bizObject.New();
    fillHeader();
    m_lines.first();
    while (!m_lines.eof()) {
        // Deemed-supply lines stay out of the accounting system.
        if (m_tax->asString() != u"DS")
            addLine();
        m_lines.next();
    }
    m_bizObject.Save();
    markPosted();
}

void DocumentPoster::fillHeader()
{
    const QString docNo = m_docNo->asString();
    m_header.field(QStringLiteral("DocKey")).setValue(kNewKey);
    // The switch is read before the field is found, as each value is.
    const QString number = m_options.docNoAsDocNo() ? docNo : QStringLiteral("<<New>>");
    m_header.field(QStringLiteral("DocNo")).setAsString(number);
    m_header.field(QStringLiteral("DocDate")).setValue(m_docDate->value());
    m_header.field(QStringLiteral("Code")).setAsString(m_code->asString());
    m_header.field(QStringLiteral("DELIVERYTERM")).setAsString(m_deliveryTerm->asString());
    const QString project = m_project();
    if (!isBlankText(project))
        m_header.field(QStringLiteral("Project")).setAsString(project);
    if (!m_options.docNoAsDocNo())
        m_header.field(QStringLiteral("DocNoEx")).setAsString(docNo);
    m_header.field(QStringLiteral("Description")).setAsString(m_description);
}

void DocumentPoster::addLine()
{
    m_detail.Append();
    m_detail.field(QStringLiteral("DtlKey")).setValue(kNewKey);
    m_detail.field(QStringLiteral("DocKey")).setValue(kNewKey);
    m_detail.field(QStringLiteral("ItemCode")).setAsString(m_itemCode->asString());
    const QString project = m_project();
    if (!isBlankText(project))
        m_detail.field(QStringLiteral("Project")).setAsString(project);
    const QString location = m_location();
    if (!isBlankText(location))
        m_detail.field(QStringLiteral("Location")).setAsString(location);
    if (m_sendsReasons)
        m_detail.field(QStringLiteral("Description2")).setAsString(m_description2->asString());
    m_detail.field(QStringLiteral("Qty")).setValue(money(m_qty));
    m_detail.field(QStringLiteral("UOM")).setAsString(m_uom->asString());
    m_detail.field(QStringLiteral("UnitPrice")).setValue(money(m_unitPrice));
    m_detail.field(QStringLiteral("Disc")).setAsString(m_disc->asString());
    m_detail.field(QStringLiteral("Tax")).setAsString(m_tax->asString());
    m_detail.field(QStringLiteral("TaxInclusive")).setAsFloat(Variant(std::int32_t(0)));
    m_detail.field(QStringLiteral("Amount")).setValue(money(m_amount));
    m_detail.Post();
}

// Stored: unchecked at once, so that posting again after a later failure, or after "Done", does not
// store it a second time.
void DocumentPoster::markPosted()
{
    m_documents.edit();
    m_checked->setAsString(QStringLiteral("F"));
    m_status->setAsString(QStringLiteral("Posted\r\n"));
    m_documents.post();
}

} // namespace kd
