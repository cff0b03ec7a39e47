// The filter of a dataset: the one form it takes (a field, or upper() of a field, equal to a
// quoted text), which records pass it, and switching it on and off.

#include "data/ClientDataSetImpl.h"

#include "core/CodePage.h"
#include "core/Text.h"

#include <QRegularExpression>
#include <tuple>

namespace kd {

bool ClientDataSet::Impl::passesFilter(const Rec* r) const
{
    // With the filter off or its field unresolved (filterField -1), every record passes.
    if (!filterOn)
        return true;
    if (filterField < 0)
        return true;
    const Variant& v = r->v[filterField];
    QString text;
    // A Null or Empty value compares as empty text; bytes are decoded with the ANSI code page.
    if (!v.isEmptyOrNull())
        text = (v.type() == Variant::Type::Bytes) ? fromAnsi(v.toBytes()) : v.toString();
    // Only the record's text is upper-cased; filterValue is compared exactly as written in the
    // expression.
    if (filterUpper)
        text = upperAZ(text);
    return text == filterValue;
}

void ClientDataSet::setFilter(const QString& expression)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(?:(upper)\s*\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*\)|([A-Za-z_][A-Za-z0-9_]*))\s*=\s*'((?:[^']|'')*)'\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString fieldName, value;
    bool upper = false;
    // A blank expression is accepted and stores an empty field name and value.
    if (!expression.trimmed().isEmpty()) {
        const auto m = re.match(expression);
        if (!m.hasMatch())
            throw DataSetError(QStringLiteral("Invalid filter expression: %1").arg(expression));
        upper = !m.captured(1).isEmpty();
        fieldName = upper ? m.captured(2) : m.captured(3);
        // Name='O''Brien' gives the value O'Brien.
        value = m.captured(4).replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    // The old settings are kept so that resolveOrUndo can restore them when the field is unknown
    // or posting the pending edit fails.
    const auto keep = std::make_tuple(d->filterText, d->filterUpper, d->filterFieldName, d->filterValue, d->filterField);
    d->filterText = expression;
    d->filterUpper = upper;
    d->filterFieldName = fieldName;
    d->filterValue = value;
    // While the dataset is closed or the filter is off, the expression is only stored; it takes
    // effect when the filter is next applied.
    if (d->active && d->filterOn) {
        d->resolveOrUndo([&] {
            std::tie(d->filterText, d->filterUpper, d->filterFieldName, d->filterValue, d->filterField) = keep;
        });
        d->reset(true);
        d->scrolled();
        d->notifyDetails();
    }
}

QString ClientDataSet::filter() const
{
    return d->filterText;
}

void ClientDataSet::setFiltered(bool on)
{
    if (d->filterOn == on)
        return;
    d->filterOn = on;
    if (!d->active) {
        d->filterField = -1;
        return;
    }
    // When the field cannot be resolved, the flag goes back to its old value and the error reaches
    // the caller.
    d->resolveOrUndo([&] { d->filterOn = !on; });
    d->reset(true);
    d->scrolled();
    d->notifyDetails();
}

bool ClientDataSet::filtered() const
{
    return d->filterOn;
}

} // namespace kd
