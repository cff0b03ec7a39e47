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

    QString out;
    QByteArray pendingBytes;   // \'hh bytes, decoded together so that runs convert as one text
    auto flushBytes = [&] {
        if (!pendingBytes.isEmpty()) {
            out += fromAnsi(pendingBytes);
            pendingBytes.clear();
        }
    };
    QList<Group> stack{Group{}};
    int skip = 0;   // characters still to skip after a \uN
    const int n = int(rtf.size());
    int i = start;
    while (i < n) {
        const char c = rtf[i];
        Group& g = stack.last();
        if (c == '{') {
            flushBytes();
            const Group inner = g;
            stack.append(inner);
            ++i;
            // "{\*\dest ...}" is an optional destination: never shown.
            if (i + 1 < n && rtf[i] == '\\' && rtf[i + 1] == '*')
                stack.last().hidden = true;
            continue;
        }
        if (c == '}') {
            flushBytes();
            if (stack.size() > 1)
                stack.removeLast();
            skip = 0;
            ++i;
            continue;
        }
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char s = rtf[i];
            if (std::isalpha(static_cast<unsigned char>(s))) {
                int j = i;
                while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
                    ++j;
                const QByteArray word = rtf.mid(i, j - i);
                int k = j;
                if (k < n && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
                    ++k;
                    while (k < n && std::isdigit(static_cast<unsigned char>(rtf[k])))
                        ++k;
                }
                const QByteArray param = rtf.mid(j, k - j);
                const bool hasParam = !param.isEmpty() && param != "-";
                const int value = hasParam ? param.toInt() : 0;
                if (k < n && rtf[k] == ' ')
                    ++k;   // the blank that ends a control word belongs to it
                i = k;
                if (hiddenDestinations().count(word)) {
                    g.hidden = true;
                    continue;
                }
                if (g.hidden)
                    continue;
                flushBytes();
                if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") {
                    flushBytes();
                    out += u'\n';
                } else if (word == "tab" || word == "cell") {
                    flushBytes();
                    out += u'\t';
                } else if (word == "uc") {
                    g.unicodeSkip = std::max(0, value);
                } else if (word == "u" && hasParam) {
                    flushBytes();
                    out += QChar(char16_t(value < 0 ? value + 65536 : value));
                    skip = g.unicodeSkip;
                } else if (word == "emdash") {
                    out += QChar(0x2014);
                } else if (word == "endash") {
                    out += QChar(0x2013);
                } else if (word == "bullet") {
                    out += QChar(0x2022);
                } else if (word == "lquote") {
                    out += QChar(0x2018);
                } else if (word == "rquote") {
                    out += QChar(0x2019);
                } else if (word == "ldblquote") {
                    out += QChar(0x201C);
                } else if (word == "rdblquote") {
                    out += QChar(0x201D);
                }
                continue;
            }
            // Control symbols.
            ++i;
            if (s == '\'') {
                const QByteArray hex = rtf.mid(i, 2);
                i += int(hex.size());
                if (g.hidden)
                    continue;
                if (skip > 0) {
                    --skip;
                    continue;
                }
                bool ok = false;
                const int byte = hex.toInt(&ok, 16);
                if (ok)
                    pendingBytes += char(byte);
                continue;
            }
            if (g.hidden)
                continue;
            if (s == '\\' || s == '{' || s == '}') {
                if (skip > 0) {
                    --skip;
                    continue;
                }
                flushBytes();
                out += QLatin1Char(s);
            } else if (s == '~') {
                flushBytes();
                out += QChar(0x00A0);
            } else if (s == '_') {
                flushBytes();
                out += u'-';
            } else if (s == '\r' || s == '\n') {
                flushBytes();
                out += u'\n';   // "\<newline>" is a paragraph mark
            }
            continue;
        }
        ++i;
        if (c == '\r' || c == '\n' || g.hidden)
            continue;   // line breaks of the file are not text
        if (skip > 0) {
            --skip;
            continue;
        }
        pendingBytes += c;
    }
    flushBytes();
    // The last paragraph mark ends the text; it adds no empty line.
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace kd
