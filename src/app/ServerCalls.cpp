#include "app/ServerCalls.h"

#include "automation/Dispatch.h"
#include "data/ClientDataSet.h"

namespace kd {

DataPacketPtr executeSql(const Variant& server, const QString& sql)
{
    QList<Variant> args{Variant(sql)};
    return variantPacket(oleCallRef(oleGet(server, QStringLiteral("DBManager")), QStringLiteral("Execute"), args));
}

bool queryHasRows(const Variant& server, const QString& sql)
{
    ClientDataSet rows;
    rows.setData(executeSql(server, sql));
    return !rows.isEmpty();
}

bool queryFirstValue(const Variant& server, const QString& sql, const QString& column, QString& value)
{
    ClientDataSet rows;
    rows.setData(executeSql(server, sql));
    if (rows.isEmpty())
        return false;
    rows.first();
    value = rows.fieldByName(column)->asString();
    return true;
}

QString quotedSql(const QString& value)
{
    auto literal = [](QStringView piece) {
        QString text = piece.toString();
        text.replace(u'\'', QStringLiteral("''"));
        return u'\'' + text + u'\'';
    };
    if (!value.contains(QChar(0)))
        return literal(value);
    // SQLite ends the statement's text at a NUL: a NUL of the value goes in as char(0), joined to
    // the pieces around it, so that the query still means what the value says.
    QStringList pieces;
    for (QStringView piece : QStringView(value).split(QChar(0)))
        pieces << literal(piece);
    return u'(' + pieces.join(QStringLiteral(" || char(0) || ")) + u')';
}

} // namespace kd
