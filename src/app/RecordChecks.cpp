#include "app/fmMain.h"

#include "app/ServerCalls.h"
#include "data/ClientDataSet.h"

namespace kd {

namespace {

// The rows of a query as a dataset of their own, released on return also when the query fails.
bool hasRows(const Variant& server, const QString& sql)
{
    ClientDataSet rows;
    rows.setData(executeSql(server, sql));
    return !rows.isEmpty();
}

} // namespace

bool TfmMain::VerifyRecord(const QString& lBizObj, const QString& lKeyField, const QString& lSQL,
                           const Variant& lKeyValue)
{
    if (lKeyValue.isNull())
        return false;
    // Table and column names are the program's own; only the key value comes from outside.
    const QString sql = lSQL.isEmpty()
                            ? QStringLiteral("SELECT %1 FROM %2 WHERE %3=%4")
                                  .arg(lKeyField, lBizObj, lKeyField, quotedSql(lKeyValue.toString()))
                            : QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(lKeyField, lBizObj, lSQL);
    return hasRows(BizApp, sql);
}

bool TfmMain::VerifyStock(const QString& lItemCode, const QString& lUOM)
{
    return hasRows(BizApp, QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=%1 AND UOM=%2")
                               .arg(quotedSql(lItemCode), quotedSql(lUOM)));
}

} // namespace kd
