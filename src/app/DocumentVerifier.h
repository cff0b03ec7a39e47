#pragma once

// Verification of the documents of an import window, over its two datasets: the documents and, through
// their master/detail link, the lines of the current document. For each document, in order, the
// run reports progress; a checked document then gets, in this order,
//   1. the existing-document check in the customer ledger (no query for a null number),
//   2. the customer mapping (fixed-width layout only): the outlet id itself, or the customer whose
//      remark contains it,
//   3. the customer check on the code as the document stores it, and its findings as Status,
//   4. for each line: the item mapping, the item check, the unit mapping and the unit check, and
//      the line's findings as STATUS,
//   5. HADDS, and the document is posted.
// A finding of a customer, item or unit that is not found unchecks the document. The four look-ups
// come through VerifyLookups: the code and unit mappings are the import window's (over its
// ComServer), the record checks the frame's (over BizApp). The switches are read afresh where each
// is needed.

#include "app/RunProgress.h"
#include "core/Variant.h"

#include <QString>
#include <QStringList>

namespace kd {

class ClientDataSet;
class ImportOptions;

// The questions a verification asks of the accounting system; every SQL text of the run is built by
// one of them.
class VerifyLookups {
public:
    virtual ~VerifyLookups() = default;
    // The Code of the first row of ATable whose AFld contains ACode as it stands; empty when none
    // does, and for a blank code (no query).
    virtual QString GetCode(const QString& ACode, const QString& ATable, const QString& AFld) = 0;
    // The first unit of "UOMList" that the item has, as stored; AType when it has none of them.
    virtual QString GetUOM(const QString& ACode, const QString& AType) = 0;
    // True when lBizObj has a row whose lKeyField equals lKeyValue (lSQL empty) or that meets the
    // condition lSQL; a null key value answers false and sends no query.
    virtual bool VerifyRecord(const QString& lBizObj, const QString& lKeyField, const QString& lSQL,
                              const Variant& lKeyValue) = 0;
    // VerifyRecord for a document of this number in the ledger, always asked of the server: a
    // posting in another window, or by a colleague, can change the answer while the run goes on.
    virtual bool DocumentExists(const QString& lBizObj, const QString& lKeyField, const Variant& lKeyValue) = 0;
    // True when the item has exactly this unit.
    virtual bool VerifyStock(const QString& lItemCode, const QString& lUOM) = 0;
};

class DocumentVerifier {
public:
    // documentFindings and lineFindings hold the findings of the current document and line while
    // the run goes on; the run leaves them empty after each document.
    DocumentVerifier(ClientDataSet& documents, ClientDataSet& lines, VerifyLookups& lookups,
                     const ImportOptions& options, const QString& ledgerTable, bool mapsCustomers,
                     QStringList& documentFindings, QStringList& lineFindings);

    // Examines every document from the first to the last; i counts the documents passed. A failing
    // query or switch ends the run there; what was written before stays.
    void run(int& i, const RunProgress& progress);

    // The closing step of a run, also after a failure: both datasets back in browse mode (a pending
    // change posted, or dropped when it cannot be posted), the documents on their first record.
    static void settle(ClientDataSet& documents, ClientDataSet& lines);

private:
    void verifyDocument();
    void checkExistingDocument();
    void mapCustomer();
    void checkCustomer();
    void writeDocumentStatus();
    bool verifyLines();          // true when a line has tax code "DS"
    void verifyLine();
    void uncheckDocument();

    ClientDataSet& m_documents;
    ClientDataSet& m_lines;
    VerifyLookups& m_lookups;
    const ImportOptions& m_options;
    const QString m_ledgerTable;
    const bool m_mapsCustomers;
    QStringList& m_documentFindings;
    QStringList& m_lineFindings;
};

} // namespace kd
