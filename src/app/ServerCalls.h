#pragma once

#include "core/Variant.h"
#include "data/DataPacket.h"

#include <QString>

namespace kd {

// Runs one read-only SQL statement through an accounting server object: reads its DBManager anew
// and calls Execute with the text by reference. The rows come back as a data packet.
DataPacketPtr executeSql(const Variant& server, const QString& sql);

// The rows of a query are held in a dataset of their own that is released on return, also when
// the query fails.
// True when the query gave at least one row.
bool queryHasRows(const Variant& server, const QString& sql);
// The first row's value of a column as text; false (and value untouched) when no row came back.
bool queryFirstValue(const Variant& server, const QString& sql, const QString& column, QString& value);

// A value as a string literal of the accounting database's SQL: in single quotes, every single
// quote inside doubled. A NUL inside the value is joined in as char(0), in parentheses:
// 'AB' || char(0) || 'CD'.
QString quotedSql(const QString& value);

} // namespace kd
