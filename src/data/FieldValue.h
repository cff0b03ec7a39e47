#pragma once

#include "data/DataPacket.h"

namespace kd::detail {

// The value as a field of this definition keeps it: Null for Null/Empty, text cut to the width, BCD at
// the field's scale, dates at midnight, date-times as wall-clock UTC. Fails as the conversion fails.
Variant coerceValue(const FieldDef& def, const Variant& v);

// The text a grid shows for a stored value ("" for Null).
QString displayTextOf(const FieldDef& def, const Variant& v);

// Field type names as the packet writes them.
QString packetTypeName(FieldType type);

} // namespace kd::detail
