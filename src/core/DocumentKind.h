#pragma once

#include <QString>

namespace kd {

// The two kinds of sales document the program imports and the accounting system stores: the
// business object that saves one, the customer-ledger table that records it, and what each says of
// itself. Loading, verification, posting and the server all take their names from here.
struct DocumentKind {
    QString caption;       // the Sales command and the import window's caption
    QString bizType;       // business object: "SL_IV", "SL_CN"
    QString ledgerTable;   // customer ledger: "AR_IV", "AR_CN"
    QString description;   // the header's description when posted
    QString serverName;    // how the server names the kind in its messages

    bool isInvoice() const { return bizType == invoice().bizType; }
    // Only a credit note sends its lines' reasons.
    bool sendsReasons() const { return bizType == creditNote().bizType; }
    // The header's description when posted: an invoice's, and a credit note's for any other kind.
    const QString& postedDescription() const
    {
        return isInvoice() ? invoice().description : creditNote().description;
    }

    static const DocumentKind& invoice()
    {
        static const DocumentKind k{QStringLiteral("Invoice..."), QStringLiteral("SL_IV"), QStringLiteral("AR_IV"),
                                    QStringLiteral("Sales"), QStringLiteral("Invoice")};
        return k;
    }
    static const DocumentKind& creditNote()
    {
        static const DocumentKind k{QStringLiteral("Credit Note..."), QStringLiteral("SL_CN"), QStringLiteral("AR_CN"),
                                    QStringLiteral("Sales Returned"), QStringLiteral("Credit note")};
        return k;
    }
    // The kind whose business object is named so (letters of any case); null for any other name.
    static const DocumentKind* byBizType(const QString& name)
    {
        for (const DocumentKind* k : {&invoice(), &creditNote()})
            if (name.compare(k->bizType, Qt::CaseInsensitive) == 0)
                return k;
        return nullptr;
    }
};

} // namespace kd
