// The data-packet reader on any bytes: a packet or DataSetError, never a crash. A packet it reads
// is written again and read back.

#include "core/Errors.h"
#include "data/DataPacket.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    kd::DataPacketPtr packet;
    try {
        packet = kd::packetFromXml(xml);
    } catch (const kd::Error&) {
        return 0;
    }
    // The writer's own form must always read back, with the same shape.
    const kd::DataPacketPtr again = kd::packetFromXml(kd::packetToXml(*packet));
    if (again->fields.size() != packet->fields.size() || again->rows.size() != packet->rows.size())
        std::abort();
    return 0;
}
