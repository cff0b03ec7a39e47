// The frame's record checks of a verification, over BizApp.
#include "app/ServerCalls.h"
#include "app/fmMain.h"

namespace kd {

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
    return queryHasRows(BizApp, sql, runAnswers);
}

bool TfmMain::VerifyStock(const QString& lItemCode, const QString& lUOM)
{
    return queryHasRows(BizApp, QStringLiteral("SELECT UOM FROM ST_ITEM_UOM WHERE CODE=%1 AND UOM=%2")
                                    .arg(quotedSql(lItemCode), quotedSql(lUOM)),
                        runAnswers);
}

} // namespace kd
