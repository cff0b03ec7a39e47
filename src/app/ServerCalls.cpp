#include "app/ServerCalls.h"

#include "automation/Dispatch.h"

namespace kd {

DataPacketPtr executeSql(const Variant& server, const QString& sql)
{
    QList<Variant> args{Variant(sql)};
    return variantPacket(oleCallRef(oleGet(server, QStringLiteral("DBManager")), QStringLiteral("Execute"), args));
}


QString quotedSql(const QString& value)
{
    QString text = value;
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

} // namespace kd
