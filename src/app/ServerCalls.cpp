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
    QString text = value;
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

} // namespace kd
