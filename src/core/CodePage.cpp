#include "CodePage.h"

#include <array>
#include <iconv.h>

namespace kd {

namespace {

// Windows-1252 is a single-byte code page, so a table per direction, filled once through iconv,
// converts without a call per character. The five bytes the code page leaves undefined map to the
// C1 control of the same value, as Windows does, so that any byte string survives a round trip.
struct Tables {
    std::array<char16_t, 256> toUnicode{};
    std::array<unsigned char, 0x10000> fromUnicode{};   // 0 stands for "not in the code page"
};

Tables buildTables()
{
    Tables t;
    iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
    for (int b = 0; b < 256; ++b) {
        char16_t u = char16_t(b);
        if (cd != iconv_t(-1)) {
            char in = char(b);
            char out[8] = {};
            char* ip = &in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == sizeof out - 2)
                u = char16_t(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        t.toUnicode[b] = u;
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    for (int b = 255; b >= 1; --b)
        t.fromUnicode[t.toUnicode[b]] = static_cast<unsigned char>(b);
    return t;
}

const Tables& tables()
{
    static const Tables t = buildTables();
    return t;
}

} // namespace

QByteArray toAnsi(const QString& text)
{
    const Tables& t = tables();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0) {
            out.append('\0');
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;   // one character outside the code page
            out.append('?');
            continue;
        }
        const unsigned char b = t.fromUnicode[c];
        out.append(b ? char(b) : '?');
    }
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    const Tables& t = tables();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = QChar(t.toUnicode[static_cast<unsigned char>(bytes.at(i))]);
    return out;
}

} // namespace kd
