#pragma once

#include "core/Variant.h"
#include "data/DataPacket.h"

#include <QString>

namespace kd {

// Runs one read-only SQL statement through an accounting server object: reads its DBManager anew
// and calls Execute with the text by reference. The rows come back as a data packet.
DataPacketPtr executeSql(const Variant& server, const QString& sql);

// A value as a string literal of the accounting database's SQL: in single quotes, every single
// quote inside doubled.
QString quotedSql(const QString& value);

} // namespace kd
