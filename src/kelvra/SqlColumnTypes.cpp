// The field a column's declared type gives, and the fields of a table of the company.

#include "kelvra/Sql.h"

#include "core/Errors.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kd::kelvra {

// Matches the declared type against a pattern, upper-cases the base name and reads up to two
// numbers, then picks a type by base name. For example, "VARCHAR(20)" gives String of size 20 with
// known true, and "DECIMAL(5,7)" throws.
FieldDef fieldForDeclType(const QString& name, const QString& declType, bool* known)
{
    // The base is letters and spaces, matched lazily so trailing blanks drop out, with an optional
    // "(n)" or "(n,m)" after it. Text with anything else after the parentheses does not match, so
    // it is treated as unknown.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([A-Za-z][A-Za-z ]*?)\s*(?:\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\))?\s*$)"));
    FieldDef f;
    f.name = name;
    bool ok = true;
    const auto m = re.match(declType);
    const QString base = m.hasMatch() ? m.captured(1).toUpper() : QString();
    // Returns -1 when the number is absent. A digit run too long for int becomes INT_MAX, so a
    // DECIMAL precision clamps to MaxPrecision instead of failing.
    auto number = [&](int group) {
        if (m.captured(group).isEmpty())
            return -1;
        bool ok = false;
        const int v = m.captured(group).toInt(&ok);
        return ok ? v : std::numeric_limits<int>::max();
    };
    const int n1 = number(2);
    const int n2 = number(3);
    if (base.isEmpty()) {
        ok = false;
    } else if (base.contains(u"CHAR")) {
        f.type = FieldType::String;
        f.size = n1 > 0 ? n1 : -1;          // no width: from the values
        ok = n1 > 0;
    } else if (base == u"INTEGER" || base == u"INT" || base == u"MEDIUMINT") {
        f.type = FieldType::Integer;
    } else if (base == u"SMALLINT" || base == u"TINYINT") {
        f.type = FieldType::SmallInt;
    } else if (base == u"BIGINT") {
        f.type = FieldType::LargeInt;
    } else if (base == u"DECIMAL" || base == u"NUMERIC") {
        f.type = FieldType::Bcd;
        // DECIMAL(18,2) gives size 18 and scale 2; NUMERIC with no numbers gives MaxPrecision and
        // scale 0.
        f.size = n1 > 0 ? qMin(n1, int(Decimal::MaxPrecision)) : Decimal::MaxPrecision;
        f.scale = n2 >= 0 ? n2 : 0;
        // Amounts are kept as integer units of the scale: a scale beyond the precision has no
        // exact value to give.
        if (f.scale > f.size)
            throw OleError(QStringLiteral("Column %1: the type %2 is out of range (precision 1 to %3, scale at most "
                                          "the precision)")
                               .arg(name, declType.trimmed(), QString::number(int(Decimal::MaxPrecision))));
    } else if (base == u"DATE") {
        f.type = FieldType::Date;
    } else if (base == u"TIMESTAMP" || base == u"DATETIME") {
        f.type = FieldType::DateTime;
    } else if (base == u"BLOB") {
        f.type = FieldType::Blob;
    } else if (base.contains(u"TEXT") || base == u"CLOB" || base == u"MEMO") {
        f.type = FieldType::Memo;
    } else if (base == u"DOUBLE" || base == u"DOUBLE PRECISION" || base == u"FLOAT" || base == u"REAL") {
        f.type = FieldType::Float;
    } else if (base == u"BOOLEAN") {
        f.type = FieldType::Boolean;
    } else {
        ok = false;
    }
    // A String with no width stays a String of size -1, which lets executeQuery size it from the
    // values. Every other unknown type becomes Blob.
    if (!ok && f.type != FieldType::String) {
        f.type = FieldType::Blob;
        f.size = -1;
    }
    if (known)
        *known = ok;
    return f;
}

QList<FieldDef> tableFields(Db& db, const QString& table)
{
    QList<FieldDef> out;
    // An unknown table yields no rows rather than an error, hence the check below. Each field's
    // known flag is discarded here.
    Stmt st(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step())
        out.append(fieldForDeclType(st.text(0), st.text(1)));
    if (out.isEmpty())
        throw OleError(QStringLiteral("Table %1 not found").arg(table));
    return out;
}

} // namespace kd::kelvra
