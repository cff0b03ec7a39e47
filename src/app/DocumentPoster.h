#pragma once

// Posting of an import window's checked documents through a business object of the accounting
// server ("SL_IV" or "SL_CN"), over the window's two datasets. Made with the business object, it
// finds the header dataset "MainDataSet", then the line dataset "cdsDocDetail". The run then takes
// the documents in order; for each it reports progress, and a document that goes is stored as
//   New; the header fields DocKey, DocNo, DocDate, Code, DELIVERYTERM, Project, DocNoEx,
//   Description; for each line that is not "DS": Append, DtlKey, DocKey, ItemCode, Project,
//   Location, Description2, Qty, UOM, UnitPrice, Disc, Tax, TaxInclusive, Amount, Post; Save;
// each field found by name and given its value through one property, the optional ones only when
// they apply. A stored document is then unchecked and marked "Posted" at once. "DocNoAsDocNo" is
// read afresh at each of its two uses per document; the project and location at each use.

#include "app/RunProgress.h"
#include "app/ServerObjects.h"

#include <QString>
#include <functional>

namespace kd {

class ClientDataSet;
class Field;
class ImportOptions;
struct DocumentKind;

class DocumentPoster {
public:
    // The texts of the window's project and location edits, asked for at each use.
    using TextSource = std::function<QString()>;

    DocumentPoster(const ServerBizObject& bizObject, ClientDataSet& documents, ClientDataSet& lines,
                   const DocumentKind& kind, const ImportOptions& options, TextSource project, TextSource location);

    // Posts every document that goes, from the first to the last; i counts the documents passed. A
    // failure ends the run there: documents saved before it stay stored and unchecked.
    void run(int& i, const RunProgress& progress);

private:
    bool goes();
    void postDocument();
    void fillHeader();
    void addLine();
    void markPosted();

    ServerBizObject m_bizObject;
    ServerDataSet m_header;
    ServerDataSet m_detail;
    ClientDataSet& m_documents;
    ClientDataSet& m_lines;
    const ImportOptions& m_options;
    TextSource m_project;
    TextSource m_location;
    QString m_description;     // the header's description for this kind of document
    bool m_sendsReasons;       // credit notes carry each line's reason
    // The fields read and written, found once for the run: the run owns the window's datasets,
    // so their fields stay as they are until it ends.
    Field* m_checked;
    Field* m_status;
    Field* m_docNo;
    Field* m_docAmt;
    Field* m_hadDs;
    Field* m_docDate;
    Field* m_code;
    Field* m_deliveryTerm;
    Field* m_tax;
    Field* m_itemCode;
    Field* m_description2;     // credit notes only
    Field* m_qty;
    Field* m_uom;
    Field* m_unitPrice;
    Field* m_disc;
    Field* m_amount;
};

} // namespace kd
