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
// A finding of a customer, item or unit that is not found unchecks the document. The record checks
// go to the record server (the frame's BizApp), the code and unit mappings to the lookup server
// (the window's ComServer). The switches are read afresh where each is needed.

#include "app/RunProgress.h"
#include "core/Variant.h"

#include <QString>
#include <QStringList>

namespace kd {

class ClientDataSet;
class ImportOptions;

class DocumentVerifier {
public:
    // documentFindings and lineFindings hold the findings of the current document and line while
    // the run goes on; the run leaves them empty after each document.
    DocumentVerifier(ClientDataSet& documents, ClientDataSet& lines, const Variant& recordServer,
                     const Variant& lookupServer, const ImportOptions& options, const QString& ledgerTable,
                     bool mapsCustomers, QStringList& documentFindings, QStringList& lineFindings);

    // Examines every document from the first to the last; i counts the documents passed. A failing
    // query or switch ends the run there; what was written before stays.
    void run(int& i, const RunProgress& progress);

    // The closing step of a run, also after a failure: both datasets back in browse mode (a pending
    // change posted, or dropped when it cannot be posted), the documents on their first record.
    static void settle(ClientDataSet& documents, ClientDataSet& lines);

    // The Code of the first row of table whose column contains code as it stands ('%', '_' and '\'
    // match only themselves); the column and the code are compared upper-cased unless the column is
    // "NOTE". Empty when no row does, and for a blank code (no query).
    static QString codeContaining(const Variant& server, const QString& code, const QString& table,
                                  const QString& column);
    // The first unit of "UOMList" (blank lines skipped) that the item has, as stored; firmUnit when
    // it has none of them.
    static QString preferredUnit(const Variant& server, const ImportOptions& options, const QString& itemCode,
                                 const QString& firmUnit);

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
    const Variant& m_recordServer;
    const Variant& m_lookupServer;
    const ImportOptions& m_options;
    const QString m_ledgerTable;
    const bool m_mapsCustomers;
    QStringList& m_documentFindings;
    QStringList& m_lineFindings;
};

} // namespace kd
