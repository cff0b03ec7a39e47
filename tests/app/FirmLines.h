#pragma once

#include <QString>
#include <initializer_list>
#include <utility>

// A fixed-width line of the firm's files: each text at its 1-based column, blanks between.
inline QString fixedLine(std::initializer_list<std::pair<int, QString>> columns)
{
    QString s;
    for (const auto& [start, text] : columns) {
        const int end = start - 1 + int(text.size());
        if (s.size() < end)
            s = s.leftJustified(end, u' ');
        s.replace(start - 1, text.size(), text);
    }
    return s;
}
