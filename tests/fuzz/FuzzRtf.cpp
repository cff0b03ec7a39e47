// The about box's RTF reader on any bytes: some plain text, never a crash.

#include "support/ExAppUtils.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)kd::RtfToPlainText(rtf);
    return 0;
}
