// Machine details shown by the about box, the title shortener and the history file's text.

#include "support/ExAppUtils.h"

#include "core/CodePage.h"
#include "core/Regional.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace kd {

// ---- operating system

QString OSFamilyName(int family)
{
    switch (family) {
    case 1: return QStringLiteral("Windows 95");
    case 2: return QStringLiteral("Windows NT");
    default: return QStringLiteral("Windows");
    }
}

QString FormatOSVersion(const QString& name, int family, int major, int minor, int build, const QString& servicePack)
{
    if (family != 1 && family != 2)
        return QStringLiteral("%1 %2.%3").arg(name).arg(major).arg(minor);
    if (family == 1)
        build &= 0xFFFF;
    if (servicePack.isEmpty())
        return QStringLiteral("%1 %2.%3 (Build %4)").arg(name).arg(major).arg(minor).arg(build);
    return QStringLiteral("%1 %2.%3 (Build %4: %5)").arg(name).arg(major).arg(minor).arg(build).arg(servicePack);
}

QString OSVersionCaption()
{
    struct utsname u {};
    if (::uname(&u) != 0)
        return FormatOSVersion(QStringLiteral("Linux"), 2, 0, 0, 0, QString());
    // A release reads "6.1.0-13-amd64": major, minor and the third number as the build; what follows
    // the numbers takes the place of the service-pack text.
    const QString release = QString::fromLocal8Bit(u.release);
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?[-.+_~]?(.*)$"));
    const QRegularExpressionMatch m = re.match(release);
    int major = 0, minor = 0, build = 0;
    QString rest = release;
    if (m.hasMatch()) {
        major = m.captured(1).toInt();
        minor = m.captured(2).toInt();
        build = m.captured(3).toInt();
        rest = m.captured(4);
    }
    return FormatOSVersion(QString::fromLocal8Bit(u.sysname), 2, major, minor, build, rest.trimmed());
}

void SetOSVersionCaption(QLabel* label)
{
    label->setText(OSVersionCaption());
}

// ---- memory

QString PhysicalMemoryText(quint64 totalBytes)
{
    const quint64 kb = totalBytes >> 10;
    return Regional::current().formatNumber(QStringLiteral("#,###"), double(kb)) + QStringLiteral(" KB");
}

quint64 TotalPhysicalMemory()
{
    struct sysinfo si {};
    if (::sysinfo(&si) != 0)
        return 0;
    return quint64(si.totalram) * quint64(si.mem_unit ? si.mem_unit : 1);
}

void SetPhysicalMemoryCaption(QLabel* label)
{
    label->setText(PhysicalMemoryText(TotalPhysicalMemory()));
}

// ---- volume serial

QString VolumeSerialText(quint32 serial)
{
    auto half = [](quint32 v) { return QString::number(v, 16).toUpper().rightJustified(4, u'0'); };
    return QStringLiteral("Serial No : ") + half(serial >> 16) + u'-' + half(serial & 0xFFFF);
}

quint32 VolumeSerialNumber(const QString& rootPath)
{
    struct statvfs st {};
    if (::statvfs(rootPath.toLocal8Bit().constData(), &st) != 0)
        return 0;
    // f_fsid stands for the volume serial; its low 32 bits fill the 32-bit number.
    return quint32(st.f_fsid & 0xFFFFFFFFu);
}

void SetVolumeSerialCaption(const QString& rootPath, QLabel* label)
{
    label->setText(VolumeSerialText(VolumeSerialNumber(rootPath)));
}

// ---- network address

QString FirstInterfaceIPv4(const ::ifaddrs* list)
{
    for (const ::ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        // 127.0.0.0/8 is this machine itself, whichever interface carries it.
        if ((ntohl(sin->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text))
            return QString::fromLatin1(text);
    }
    return {};
}

namespace {

// The first IPv4 address the host name resolves to.
QString HostNameIPv4()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host) != 0)
        return {};
    host[sizeof host - 1] = '\0';
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return {};
    QString result;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (::inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text))
            result = QString::fromLatin1(text);
        break;   // only the first address is shown
    }
    ::freeaddrinfo(list);
    return result;
}

} // namespace

QString GetLocalIPAddress()
{
    // A Linux host name usually resolves to a loopback address (127.0.1.1 on Debian), not to the
    // network adapter's address as it does on Windows; the interfaces are asked first, and the host
    // name only when no interface has an address of the network.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        const QString address = FirstInterfaceIPv4(list);
        ::freeifaddrs(list);
        if (!address.isEmpty())
            return address;
    }
    return HostNameIPv4();
}

// ---- title

QString ShortenMiddle(const QString& text, int maximum)
{
    const int length = int(text.size());
    if (maximum >= length)
        return text;
    const int half = maximum / 2;   // C++ division drops the fraction towards zero
    const int head = std::max(0, half - 2);
    const int tail = std::max(0, half - 1);
    return text.left(head) + QStringLiteral("...") + text.right(tail);
}

// ---- history file

namespace {

// Destinations whose text is not part of the document's body.
const std::set<QByteArray>& hiddenDestinations()
{
    static const std::set<QByteArray> names = {
        "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "object", "listtable", "listoverridetable",
        "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles",
        "datastore", "filetbl", "revtbl", "pgdsctbl", "fldinst", "bkmkstart", "bkmkend", "field_inst"};
    return names;
}

struct Group {
    bool hidden = false;
    int unicodeSkip = 1;
};

// The character a control word stands for; none (0) for a word that writes nothing.
char16_t wordCharacter(const QByteArray& word)
{
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row")
        return u'\n';
    if (word == "tab" || word == "cell")
        return u'\t';
    static const std::pair<const char*, char16_t> named[] = {
        {"emdash", 0x2014}, {"endash", 0x2013},    {"bullet", 0x2022},   {"lquote", 0x2018},
        {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
    for (const auto& [name, character] : named)
        if (word == name)
            return character;
    return 0;
}

// Reads an RTF document's body text: groups, control words and symbols, \'hh bytes in the ANSI
// code page, \uN characters with the \ucN characters after them skipped.
class RtfReader {
public:
    RtfReader(const QByteArray& rtf, int start) : m_rtf(rtf), m_n(int(rtf.size())), m_i(start) {}

    QString read()
    {
        while (m_i < m_n) {
            const char c = m_rtf[m_i];
            if (c == '{') {
                openGroup();
            } else if (c == '}') {
                closeGroup();
            } else if (c == '\\') {
                ++m_i;
                if (m_i >= m_n)
                    break;
                if (std::isalpha(static_cast<unsigned char>(m_rtf[m_i])))
                    controlWord();
                else
                    controlSymbol(m_rtf[m_i++]);
            } else {
                ++m_i;
                plainByte(c);
            }
        }
        flushBytes();
        // The last paragraph mark ends the text; it adds no empty line.
        while (m_out.endsWith(u'\n'))
            m_out.chop(1);
        return m_out;
    }

private:
    Group& group() { return m_stack.last(); }

    // \'hh bytes are decoded together, so that runs convert as one text.
    void flushBytes()
    {
        if (!m_pendingBytes.isEmpty()) {
            m_out += fromAnsi(m_pendingBytes);
            m_pendingBytes.clear();
        }
    }
    // True when this character is one of those still to skip after a \uN.
    bool skipped()
    {
        if (m_skip <= 0)
            return false;
        --m_skip;
        return true;
    }

    void openGroup()
    {
        flushBytes();
        const Group inner = group();
        m_stack.append(inner);
        ++m_i;
        // "{\*\dest ...}" is an optional destination: never shown.
        if (m_i + 1 < m_n && m_rtf[m_i] == '\\' && m_rtf[m_i + 1] == '*')
            group().hidden = true;
    }
    void closeGroup()
    {
        flushBytes();
        if (m_stack.size() > 1)
            m_stack.removeLast();
        m_skip = 0;
        ++m_i;
    }

    // A control word (letters), its optional number and the blank that ends it.
    void controlWord()
    {
        int j = m_i;
        while (j < m_n && std::isalpha(static_cast<unsigned char>(m_rtf[j])))
            ++j;
        const QByteArray word = m_rtf.mid(m_i, j - m_i);
        int k = j;
        if (k < m_n && (m_rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(m_rtf[k])))) {
            ++k;
            while (k < m_n && std::isdigit(static_cast<unsigned char>(m_rtf[k])))
                ++k;
        }
        const QByteArray param = m_rtf.mid(j, k - j);
        const bool hasParam = !param.isEmpty() && param != "-";
        const int value = hasParam ? param.toInt() : 0;
        if (k < m_n && m_rtf[k] == ' ')
            ++k;   // the blank that ends a control word belongs to it
        m_i = k;
        Group& g = group();
        if (hiddenDestinations().count(word)) {
            g.hidden = true;
            return;
        }
        if (g.hidden)
            return;
        flushBytes();
        if (word == "uc") {
            g.unicodeSkip = std::max(0, value);
        } else if (word == "u" && hasParam) {
            m_out += QChar(char16_t(value < 0 ? value + 65536 : value));
            m_skip = g.unicodeSkip;
        } else if (const char16_t c = wordCharacter(word)) {
            m_out += QChar(c);
        }
    }

    // A control symbol: a backslash and one character that is not a letter (already read).
    void controlSymbol(char s)
    {
        if (s == '\'') {
            const QByteArray hex = m_rtf.mid(m_i, 2);
            m_i += int(hex.size());
            if (group().hidden || skipped())
                return;
            bool ok = false;
            const int byte = hex.toInt(&ok, 16);
            if (ok)
                m_pendingBytes += char(byte);
            return;
        }
        if (group().hidden)
            return;
        if (s == '\\' || s == '{' || s == '}') {
            if (skipped())
                return;
            flushBytes();
            m_out += QLatin1Char(s);
        } else if (s == '~') {
            flushBytes();
            m_out += QChar(0x00A0);
        } else if (s == '_') {
            flushBytes();
            m_out += u'-';
        } else if (s == '\r' || s == '\n') {
            flushBytes();
            m_out += u'\n';   // "\<newline>" is a paragraph mark
        }
    }

    void plainByte(char c)
    {
        if (c == '\r' || c == '\n' || group().hidden)
            return;   // line breaks of the file are not text
        if (skipped())
            return;
        m_pendingBytes += c;
    }

    const QByteArray& m_rtf;
    const int m_n;
    int m_i;
    QString m_out;
    QByteArray m_pendingBytes;
    QList<Group> m_stack{Group{}};
    int m_skip = 0;   // characters still to skip after a \uN
};

} // namespace

QString RtfToPlainText(const QByteArray& rtf)
{
    int start = 0;
    while (start < rtf.size() && (rtf[start] == ' ' || rtf[start] == '\r' || rtf[start] == '\n' || rtf[start] == '\t'))
        ++start;
    if (!rtf.mid(start, 5).startsWith("{\\rtf")) {
        // Not RTF: show the file's text as it is (UTF-8 when it decodes cleanly, else the ANSI code page).
        QString s = QString::fromUtf8(rtf);
        if (s.contains(QChar::ReplacementCharacter))
            s = fromAnsi(rtf);
        return s;
    }
    return RtfReader(rtf, start).read();
}

} // namespace kd
