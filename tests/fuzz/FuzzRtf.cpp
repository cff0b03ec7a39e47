// The about box's RTF reader on any bytes: some plain text, never a crash. What each seed reads as is
// in corpus/rtf.outcomes.

#include "support/ExAppUtils.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

namespace {
QString lastText;   // the plain text of the latest input
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray rtf(reinterpret_cast<const char*>(data), qsizetype(size));
    lastText = kd::RtfToPlainText(rtf);
    return 0;
}

std::string kdFuzzOutcome() { return lastText.toStdString(); }
