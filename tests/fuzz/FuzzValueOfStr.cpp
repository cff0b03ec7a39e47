// The field picker on any text: the first byte picks the index (its high bit makes it negative),
// the second the delimiter, the rest is the text (UTF-8).

#include "core/Errors.h"
#include "support/ExAppUtils.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int index = int(int8_t(data[0]));
    const QChar delimiter = QChar(data[1]);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    try {
        const QString item = kd::ValueOfStr(text, index, delimiter);
        // An item holds no more than the text it came from.
        if (item.size() > text.size())
            std::abort();
    } catch (const kd::Error&) {
        if (index >= 0)
            std::abort();   // only a negative index is refused
    }
    return 0;
}
