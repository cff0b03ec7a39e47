#pragma once

#include <QString>
#include <stdexcept>

namespace kd {

// Base of every error the program raises. The text is what the user reads in the error report.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// "Could not convert variant of type (%s) into type (%s)" and other conversion failures.
class ConvertError : public Error {
public:
    using Error::Error;
};

// Invalid numbers, dates and other text that does not parse.
class FormatError : public Error {
public:
    using Error::Error;
};

// Dataset state, field and cursor errors.
class DataSetError : public Error {
public:
    using Error::Error;
};

// A file that cannot be opened, read or written; the text names the file and the reason.
class FileError : public Error {
public:
    using Error::Error;
};

// An error of an automation server or of late binding; the text is the server's description.
class OleError : public Error {
public:
    using Error::Error;
};

} // namespace kd
