#pragma once

// The record checks of a verification, each a query on the server object it is given (the frame's
// BizApp, through TfmMain::VerifyRecord and VerifyStock, or handed to a run).

#include "core/Variant.h"

#include <QString>

namespace kd {

// True when table lBizObj has a row whose lKeyField equals lKeyValue (lSQL empty), or a row that
// matches the condition lSQL. A null key value answers false and sends no query.
bool recordExists(const Variant& server, const QString& lBizObj, const QString& lKeyField, const QString& lSQL,
                  const Variant& lKeyValue);

// True when the item has exactly that unit.
bool itemHasUnit(const Variant& server, const QString& lItemCode, const QString& lUOM);

} // namespace kd
