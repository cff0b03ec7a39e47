// Version information: the record that the build writes into the ELF section ".kdversion" of a program
// file (see VersionRecord.cpp.in), read back from the file on disk.
//
// Record layout, a run of zero-terminated UTF-8 strings:
//   "KDVERSION1", then tables: <table id> { <name> <value> } "" , and an empty table id at the end.
// The string entries live in table "040904E4" (U.S. English, code page 1252).

#include "support/ExAppUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <elf.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <optional>

namespace kd {

namespace {

const char kSectionName[] = ".kdversion";
const char kMagic[] = "KDVERSION1";
const char kStringTable[] = "040904E4";
const qint64 kMaxSectionSize = 1 << 20;
const qint64 kMaxNameTableSize = 16 << 20;

bool readAt(QFile& file, quint64 offset, void* buffer, quint64 size)
{
    const quint64 fileSize = quint64(file.size());
    if (offset > fileSize || size > fileSize - offset)
        return false;
    if (!file.seek(qint64(offset)))
        return false;
    return file.read(static_cast<char*>(buffer), qint64(size)) == qint64(size);
}

// The contents of the named section of a 64-bit ELF file of this machine's byte order; nothing when the
// file cannot be read, is no such ELF file, or has no such section.
std::optional<QByteArray> readElfSection(const QString& fileName, const char* sectionName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Elf64_Ehdr header;
    if (!readAt(file, 0, &header, sizeof header))
        return std::nullopt;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const unsigned char byteOrder = ELFDATA2LSB;
#else
    const unsigned char byteOrder = ELFDATA2MSB;
#endif
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != byteOrder || header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;

    auto sectionHeader = [&](quint64 index, Elf64_Shdr& section) {
        return readAt(file, header.e_shoff + index * sizeof(Elf64_Shdr), &section, sizeof section);
    };
    quint64 count = header.e_shnum;
    quint64 namesIndex = header.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {
        // Many sections: the real values sit in the first section header.
        Elf64_Shdr first;
        if (!sectionHeader(0, first))
            return std::nullopt;
        if (count == 0)
            count = first.sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first.sh_link;
    }
    if (count > quint64(file.size()) / sizeof(Elf64_Shdr) || namesIndex >= count)
        return std::nullopt;

    Elf64_Shdr namesHeader;
    if (!sectionHeader(namesIndex, namesHeader) || namesHeader.sh_type == SHT_NOBITS ||
        namesHeader.sh_size > quint64(kMaxNameTableSize))
        return std::nullopt;
    QByteArray names(qsizetype(namesHeader.sh_size), '\0');
    if (!readAt(file, namesHeader.sh_offset, names.data(), namesHeader.sh_size))
        return std::nullopt;

    for (quint64 i = 0; i < count; ++i) {
        Elf64_Shdr section;
        if (!sectionHeader(i, section))
            return std::nullopt;
        if (section.sh_name >= quint64(names.size()) || section.sh_type == SHT_NOBITS)
            continue;
        const qsizetype nameEnd = names.indexOf('\0', qsizetype(section.sh_name));
        if (nameEnd < 0 || names.mid(qsizetype(section.sh_name), nameEnd - qsizetype(section.sh_name)) != sectionName)
            continue;
        if (section.sh_size > quint64(kMaxSectionSize))
            return std::nullopt;
        QByteArray contents(qsizetype(section.sh_size), '\0');
        if (!readAt(file, section.sh_offset, contents.data(), section.sh_size))
            return std::nullopt;
        return contents;
    }
    return std::nullopt;
}

struct VersionRecord {
    QHash<QString, QHash<QString, QString>> tables;   // table id -> entry name -> text
};

// Nothing when the file carries no record. A record that cannot be parsed is a record without tables.
std::optional<VersionRecord> readVersionRecord(const QString& fileName)
{
    const QString path = fileName.isEmpty() ? ProgramFilePath() : fileName;
    const std::optional<QByteArray> section = readElfSection(path, kSectionName);
    if (!section || section->isEmpty())
        return std::nullopt;

    VersionRecord record;
    const QByteArray& bytes = *section;
    qsizetype pos = 0;
    auto next = [&](QString& text) {
        const qsizetype end = bytes.indexOf('\0', pos);
        if (end < 0)
            return false;
        text = QString::fromUtf8(bytes.constData() + pos, end - pos);
        pos = end + 1;
        return true;
    };
    QString magic;
    if (!next(magic) || magic != QLatin1String(kMagic))
        return record;
    QHash<QString, QHash<QString, QString>> tables;
    for (;;) {
        QString table;
        if (!next(table))
            return record;
        if (table.isEmpty())
            break;
        for (;;) {
            QString name, value;
            if (!next(name))
                return record;
            if (name.isEmpty())
                break;
            if (!next(value))
                return record;
            if (!tables[table].contains(name))
                tables[table].insert(name, value);
        }
    }
    record.tables = tables;
    return record;
}

QString stringEntry(const VersionRecord& record, const QString& key)
{
    return record.tables.value(QLatin1String(kStringTable)).value(key);
}

// A piece of the version text: a valid decimal integer gives its value, anything else the value of the
// digits it begins with, or 0.
int versionPiece(const QString& piece)
{
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    if (ok && !piece.isEmpty() && !piece.front().isSpace() && !piece.back().isSpace())
        return value;
    qint64 digits = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            break;
        digits = digits * 10 + (c.unicode() - '0');
        if (digits > INT_MAX)
            return 0;
    }
    return int(digits);
}

// Cuts the text before the next "." off `rest`; without a "." the whole rest is the piece.
QString takePiece(QString& rest)
{
    const qsizetype dot = rest.indexOf(u'.');
    QString piece;
    if (dot < 0) {
        piece = rest;
        rest.clear();
    } else {
        piece = rest.left(dot);
        rest = rest.mid(dot + 1);
    }
    return piece;
}

} // namespace

QString ProgramFilePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return length > 0 ? QFile::decodeName(QByteArray(buffer, length)) : QString();
}

QString GetVersionInfoValue(const QString& key, const QString& fileName)
{
    const std::optional<VersionRecord> record = readVersionRecord(fileName);
    return record ? stringEntry(*record, key) : QString();
}

void GetFileVersionParts(const QString& fileName, int& major, int& minor, int& release, int& build)
{
    const std::optional<VersionRecord> record = readVersionRecord(fileName);
    if (!record)
        return;
    major = minor = release = build = 0;
    QString rest = stringEntry(*record, QStringLiteral("FileVersion"));
    if (rest.isEmpty())
        return;
    major = versionPiece(takePiece(rest));
    minor = versionPiece(takePiece(rest));
    release = versionPiece(takePiece(rest));
    build = versionPiece(rest);   // the whole rest: "1.2.3.4.5" gives 4 here
}

QString GetVersionCaption(const QString& fileName)
{
    int major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionParts(fileName, major, minor, release, build);
    return QStringLiteral("Version %1.%2.%3 (%4)").arg(major).arg(minor).arg(release).arg(build);
}

} // namespace kd
