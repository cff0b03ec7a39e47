/*
 * Trims, upper-cases and splits text by fixed rules that ignore the locale: only the ASCII letters
 * a to z change case, and only code points at or below the space count as blanks.
 */
#include "core/Text.h"

namespace kd {

QStringView trimmedView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString upperAZ(QString s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'a' && c <= u'z')
            s[i] = QChar(char16_t(c - 32));
    }
    return s;
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start).toString());
            // A CR directly followed by LF is one break, so "a\r\nb" gives "a" and "b" with no
            // empty line between them.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start).toString());
    return lines;
}

} // namespace kd
