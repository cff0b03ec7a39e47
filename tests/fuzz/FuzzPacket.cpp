// The data-packet reader on any bytes: a packet or DataSetError, never a crash. A packet it reads
// is written again and read back unchanged: every field's definition and every value, of the same
// type.

#include "core/Errors.h"
#include "data/DataPacket.h"

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool sameValue(const kd::Variant& a, const kd::Variant& b)
{
    if (a.type() != b.type())
        return false;
    if (a.type() == kd::Variant::Type::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}

[[noreturn]] void differs(const char* what, int row, int field)
{
    std::fprintf(stderr, "the packet read back differs: %s (row %d, field %d)\n", what, row, field);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    kd::DataPacketPtr packet;
    try {
        packet = kd::packetFromXml(xml);
    } catch (const kd::Error&) {
        return 0;
    }
    // The writer's own form must always read back as it was.
    const kd::DataPacketPtr again = kd::packetFromXml(kd::packetToXml(*packet));
    if (again->fields.size() != packet->fields.size())
        differs("the number of fields", -1, -1);
    for (int f = 0; f < packet->fields.size(); ++f) {
        const kd::FieldDef& a = packet->fields[f];
        const kd::FieldDef& b = again->fields[f];
        if (a.name != b.name)
            differs("a field name", -1, f);
        if (a.type != b.type)
            differs("a field type", -1, f);
        if (a.size != b.size || a.scale != b.scale)
            differs("a field's width or scale", -1, f);
        if (a.required != b.required)
            differs("a field's required mark", -1, f);
    }
    if (again->rows.size() != packet->rows.size())
        differs("the number of rows", -1, -1);
    for (int r = 0; r < packet->rows.size(); ++r) {
        if (again->rows[r].size() != packet->rows[r].size())
            differs("the number of values", r, -1);
        for (int f = 0; f < packet->rows[r].size(); ++f)
            if (!sameValue(packet->rows[r][f], again->rows[r][f]))
                differs("a value", r, f);
    }
    return 0;
}
