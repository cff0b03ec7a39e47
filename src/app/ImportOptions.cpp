/*
 * Reads switches and the unit list from the window's options file on each call, converting a
 * switch to a number or splitting the unit list into lines.
 */
#include "app/ImportOptions.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "core/Variant.h"
#include "support/ExAppUtils.h"

namespace kd {

double ImportOptions::number(const QString& key) const
{
    const Variant v = ReadOption(m_path, key);
    try {
        // Text that is no number raises FormatError here; it is rethrown as ConvertError naming
        // the variant's actual type.
        return v.toDouble();
    } catch (const FormatError&) {
        // An absent switch (the empty text) is no number either.
        throw ConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                               .arg(Variant::typeName(v.type()), Variant::typeName(Variant::Type::Double)));
    }
}

QStringList ImportOptions::uomList() const
{
    return splitLines(ReadOption(m_path, QStringLiteral("UOMList")).toStringOrEmpty());
}

} // namespace kd
