#pragma once

// The switches and the unit list that verification and posting follow, read from the window's
// options file. Every question reads its option afresh through ReadOption, at the moment it is
// asked, so a change to the options file counts from the next question on; nothing is kept.

#include <QString>
#include <QStringList>

namespace kd {

class ImportOptions {
public:
    explicit ImportOptions(QString optionPath) : m_path(std::move(optionPath)) {}

    // A switch as a number. An absent switch (the empty text) or one that is not a number raises
    // ConvertError, as a variant's conversion to Double does.
    double number(const QString& key) const;

    // "DocNoAsDocNo" not 0: the firm's document number is the accounting system's DocNo.
    bool docNoAsDocNo() const { return number(QStringLiteral("DocNoAsDocNo")) != 0; }
    // "OutletIDAsCompCode" not 0: the outlet id is the customer code.
    bool outletIdAsCompCode() const { return number(QStringLiteral("OutletIDAsCompCode")) != 0; }
    // "DovanCodeAsItemCode" not 0: the firm's item code is the item code.
    bool dovanCodeAsItemCode() const { return number(QStringLiteral("DovanCodeAsItemCode")) != 0; }
    // "DovanCodeAsItemCode" exactly 1: the firm's item code is also checked against the items.
    bool checksDovanItemCode() const { return number(QStringLiteral("DovanCodeAsItemCode")) == 1; }
    // "DovanUOMAsUOM" not 0: the firm's unit is the line's unit.
    bool dovanUomAsUom() const { return number(QStringLiteral("DovanUOMAsUOM")) != 0; }
    // "UOMList": unit names in order of preference, one a line, as they stand.
    QStringList uomList() const;

private:
    QString m_path;
};

} // namespace kd
