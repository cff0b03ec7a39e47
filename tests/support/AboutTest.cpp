// The about box, its machine details and the history text.

#include "OddPaths.h"
#include "TestUtil.h"

#include "core/Regional.h"
#include "support/ExAppUtils.h"
#include "support/fmAbout.h"
#include "widgets/Metrics.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <netinet/in.h>

using namespace kdtest;

namespace {

TEST(ShortenMiddle, KeepsHeadAndTail)
{
    const QString t41 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmno";
    const QString t39 = t41.left(39);
    struct Case {
        QString text;
        int maximum;
        QString expected;
    };
    // From the cases: text at or under the maximum is unchanged; longer text keeps a head and a
    // tail around "...". For 39 characters and maximum 38 that is 17 + 3 + 18 = 38. Maximum 39
    // gives the same 38 characters. Maximum 4 gives no head and one tail character, and a maximum
    // of 3, 0 or below gives just "...".
    const QList<Case> cases = {
        {t41.left(38), 38, t41.left(38)},
        {t39, 38, t39.left(17) + "..." + t39.right(18)},
        {t41, 38, t41.left(17) + "..." + t41.right(18)},
        {t41, 39, t41.left(17) + "..." + t41.right(18)},   // odd maximum: one less
        {"abcdef", 4, "...f"},
        {"abcdef", 3, "..."},
        {"abcdef", 0, "..."},
        {"abcdef", -5, "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kd::ShortenMiddle(c.text, c.maximum), c.expected) << c.text << " " << c.maximum;
    // With an even maximum, the result fills it exactly.
    EXPECT_EQ(kd::ShortenMiddle(t41, 38).size(), 38);
}

TEST(SystemCaptions, OperatingSystem)
{
    // Arguments are the family's name, the family, major, minor, build and an extra text. For
    // family 2, the extra text follows the build after a colon inside the parentheses.
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(2), 2, 10, 0, 19045, ""), "Windows NT 10.0 (Build 19045)");
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(2), 2, 6, 1, 7601, "Service Pack 1"),
              "Windows NT 6.1 (Build 7601: Service Pack 1)");
    // For family 1 only 2222 is shown as the build; the bits OR-ed above it do not appear.
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(1), 1, 4, 10, 0x040A0000 | 2222, ""), "Windows 95 4.10 (Build 2222)");
    // Family 3 shows name, major and minor only; the build and the extra text are dropped.
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(3), 3, 5, 2, 99, "x"), "Windows 5.2");
    // The running kernel: its name and "<major>.<minor> (Build n".
    const QString os = kd::OSVersionCaption();
    // The real caption differs by machine, so only its shape is checked; the pattern stops before
    // the closing parenthesis, so any extra text after the build passes.
    EXPECT_TRUE(os.contains(QRegularExpression("^\\S+ \\d+\\.\\d+ \\(Build \\d+"))) << os;
}

TEST(SystemCaptions, MemoryAndSerial)
{
    // The separator is process-wide state; EXPECT rather than ASSERT lets a failure still reach
    // the restore below.
    const kd::Regional saved = kd::Regional::current();
    kd::Regional r;
    r.thousandSeparator = u',';
    kd::Regional::setCurrent(r);
    // 8589934592 bytes / 1024 = 8388608 KB, grouped by the current separator.
    EXPECT_EQ(kd::PhysicalMemoryText(8589934592ULL), "8,388,608 KB");
    // 1023 bytes make 0 KB, and a zero shows no digits at all.
    EXPECT_EQ(kd::PhysicalMemoryText(1023), " KB");
    // 2047 bytes show as 1 KB: the division truncates.
    EXPECT_EQ(kd::PhysicalMemoryText(2047), "1 KB");
    r.thousandSeparator = u'.';
    kd::Regional::setCurrent(r);
    EXPECT_EQ(kd::PhysicalMemoryText(1024ULL * 1234567), "1.234.567 KB");
    kd::Regional::setCurrent(saved);
    EXPECT_GT(kd::TotalPhysicalMemory(), 0u);

    // The serial prints as two groups of four upper-case hex digits, with leading zeros kept.
    EXPECT_EQ(kd::VolumeSerialText(0x1A2B3C4D), "Serial No : 1A2B-3C4D");
    EXPECT_EQ(kd::VolumeSerialText(0x00AB0001), "Serial No : 00AB-0001");
    EXPECT_EQ(kd::VolumeSerialText(0), "Serial No : 0000-0000");
    // A path that names no volume gives serial 0.
    EXPECT_EQ(kd::VolumeSerialNumber("/no/such/volume"), 0u);
}

// The interfaces' first IPv4 address that is not this machine's own (loopback by flag or by number).
TEST(SystemCaptions, InterfaceAddressSkipsLoopbackAndOtherFamilies)
{
    struct Entry {
        const char* name;
        int family;
        const char* address;
        unsigned flags;
    };
    const auto first = [](const QList<Entry>& entries) {
        // The three vectors are sized once and never resized, so the ifa_next and ifa_addr
        // pointers into them stay valid until FirstInterfaceIPv4 returns.
        std::vector<sockaddr_in> addrs(entries.size());
        std::vector<sockaddr> other(entries.size());
        std::vector<ifaddrs> list(entries.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const Entry& e = entries[int(i)];
            list[i] = {};
            // ifa_name is char*, while the names are string literals that are only read.
            list[i].ifa_name = const_cast<char*>(e.name);
            list[i].ifa_flags = e.flags;
            list[i].ifa_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
            if (e.family == AF_INET) {
                addrs[i] = {};
                addrs[i].sin_family = AF_INET;
                inet_pton(AF_INET, e.address, &addrs[i].sin_addr);
                list[i].ifa_addr = reinterpret_cast<sockaddr*>(&addrs[i]);
            } else if (e.family != AF_UNSPEC) {
                other[i] = {};
                other[i].sa_family = sa_family_t(e.family);
                list[i].ifa_addr = &other[i];
            }
        }
        // An empty list passes a null head, as an interface query with no entries would.
        return kd::FirstInterfaceIPv4(list.empty() ? nullptr : list.data());
    };
    const unsigned up = IFF_UP;
    // The loopback, IPv6 and address-less entries are skipped, and list order decides between eth0
    // and the later wlan0.
    EXPECT_EQ(first({{"lo", AF_INET, "127.0.0.1", up | IFF_LOOPBACK},
                      {"eth0", AF_INET6, "", up},
                      {"eth0", AF_UNSPEC, "", up},   // no address at all
                      {"eth0", AF_INET, "192.168.1.20", up},
                      {"wlan0", AF_INET, "10.0.0.7", up}}),
              "192.168.1.20");
    // A 127/8 address on an interface without the loopback flag is still this machine's own.
    EXPECT_EQ(first({{"dummy0", AF_INET, "127.0.1.1", up}, {"eth1", AF_INET, "172.16.5.4", up}}), "172.16.5.4");
    // No usable address gives an empty string, for a list of only loopback as for an empty list.
    EXPECT_EQ(first({{"lo", AF_INET, "127.0.0.1", up | IFF_LOOPBACK}}), "");
    EXPECT_EQ(first({}), "");
}

TEST(SystemCaptions, LocalAddressIsDottedIPv4OrEmpty)
{
    // The result depends on this machine; an empty string passes, since a machine may have no such
    // address.
    const QString ip = kd::GetLocalIPAddress();
    if (!ip.isEmpty()) {
        EXPECT_TRUE(ip.contains(QRegularExpression("^\\d{1,3}(\\.\\d{1,3}){3}$"))) << ip;
    }
}

TEST(RtfText, StripsControlWordsAndHiddenGroups)
{
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n"
        "{\\*\\generator Writer;}\\pard\\b Version 3.5\\b0\\par\r\n"
        "- Caf\\'e9 \\{fixed\\} \\\\ path\\par\r\n"
        "\\tab Euro \\u8364?\\line end\\par\r\n}";
    EXPECT_EQ(kd::RtfToPlainText(rtf), QString("Version 3.5\n- Caf\u00e9 {fixed} \\ path\n\tEuro \u20ac\nend"));
    // Not RTF: the text as it is.
    EXPECT_EQ(kd::RtfToPlainText("plain\nhistory"), "plain\nhistory");
}

// The application name is process-wide, so SetUp saves it and TearDown puts it back; the
// 41-character title is long enough to be shortened in the caption.
class AboutBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedName = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(title);
    }
    void TearDown() override { QCoreApplication::setApplicationName(savedName); }

    QString savedName;
    const QString title = "Kelvra Dovan Text Import - Extended Title";   // 41 characters
};

TEST_F(AboutBox, CaptionsAreFilledWhenCreated)
{
    kd::TfmAbout box;
    // Found by object name, so renaming any of these widgets breaks lookups by name.
    for (const char* name : {"lbMemAvailable", "PhysMem", "OS", "Panel1", "lbAppName", "AppImg", "lbAbout", "Label1",
                             "edHistory", "Panel2", "lbUserName", "lbCompanyName", "lbProductID", "edIPAdd", "BtnOk"})
        EXPECT_NE(box.findChild<QWidget*>(name), nullptr) << name;
    // As designed for fonts 11 pixels high, grown with this machine's.
    const kd::DesignScale scale = kd::designScale(box.font());
    // designScale comes from the box's own font, so the expected size follows the machine's font
    // height.
    EXPECT_EQ(box.size(), scale.size(410, 292));
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    // The same 17 + "..." + 18 split that ShortenMiddle gives for a 38 maximum; the tooltip keeps
    // the full title.
    EXPECT_EQ(box.lbAppName->text(), title.left(17) + "..." + title.right(18));
    EXPECT_EQ(box.lbAppName->toolTip(), title);
    EXPECT_EQ(box.edHistory->toolTip(), title + " History");
    EXPECT_TRUE(box.edHistory->isReadOnly());
    EXPECT_EQ(box.lbUserName->text(), "");   // this build's record has no "CreatedBy"
    EXPECT_EQ(box.lbCompanyName->text(), KD_TEST_COMPANY_NAME);
    EXPECT_EQ(box.lbAbout->text(), kd::GetVersionCaption());
    // The product ID is the serial of the volume holding "/".
    EXPECT_EQ(box.lbProductID->text(), kd::VolumeSerialText(kd::VolumeSerialNumber("/")));
    EXPECT_EQ(box.PhysMem->text(), kd::PhysicalMemoryText(kd::TotalPhysicalMemory()));
    // right() is left + width - 1, so adding 1 gives the label's outer edge.
    EXPECT_EQ(box.PhysMem->geometry().right() + 1, scale.width(267));   // right-aligned at its edge
    EXPECT_EQ(box.OS->text(), kd::OSVersionCaption());
    EXPECT_EQ(box.edIPAdd->text(), kd::GetLocalIPAddress());
    EXPECT_EQ(box.BtnOk->text(), "&Ok");
}

// The rights notice under the title: the first word, five blanks with the sign standing over them,
// and the years.
TEST_F(AboutBox, RightsNoticeHasTheSignOverTheBlanks)
{
    kd::TfmAbout box;
    ASSERT_NE(box.lbCopyright, nullptr);
    ASSERT_NE(box.lbSymbol, nullptr);
    EXPECT_EQ(box.lbCopyright->objectName(), "lbCopyright");
    EXPECT_EQ(box.lbSymbol->objectName(), "lbSymbol");
    // Exactly five blanks between the word and two four-digit years.
    EXPECT_TRUE(box.lbCopyright->text().contains(QRegularExpression("^Copyright {5}\\d{4}-\\d{4}$")))
        << box.lbCopyright->text();
    EXPECT_EQ(box.lbSymbol->text(), QString(QChar(0x00A9)));
    EXPECT_EQ(box.lbCopyright->parentWidget(), box.Panel1);
    EXPECT_EQ(box.lbSymbol->parentWidget(), box.Panel1);

    // The sign lies between the end of the word and the start of the years, on the same line.
    const QFontMetrics fm(box.lbCopyright->font());
    const int left = box.lbCopyright->x();
    const int wordEnd = left + fm.horizontalAdvance("Copyright");
    const int yearsStart = left + fm.horizontalAdvance("Copyright     ");
    const QRect sign = box.lbSymbol->geometry();
    EXPECT_GE(sign.left(), wordEnd);
    EXPECT_LE(sign.right(), yearsStart);
    EXPECT_EQ(sign.top(), box.lbCopyright->y());
    // Between the title and the history.
    EXPECT_GE(box.lbCopyright->y(), box.lbAppName->geometry().bottom());
    EXPECT_LE(box.lbCopyright->geometry().bottom(), box.edHistory->y());
}

// AppImg shows the application's icon at 100 by 100.
TEST_F(AboutBox, ImageShowsTheApplicationIcon)
{
    // The global icon is restored right after construction, so the colour check passes only if the
    // box took the picture while being built.
    const QIcon saved = QApplication::windowIcon();
    QPixmap picture(256, 256);
    picture.fill(Qt::darkGreen);
    QApplication::setWindowIcon(QIcon(picture));
    kd::TfmAbout box;
    QApplication::setWindowIcon(saved);
    ASSERT_FALSE(box.AppImg->pixmap().isNull());
    EXPECT_EQ(box.AppImg->pixmap().size(), QSize(100, 100));
    EXPECT_EQ(box.AppImg->size(), QSize(100, 100));
    // The 256-pixel picture comes down to 100 by 100; the centre pixel shows it is the icon's
    // content and not just some pixmap of that size.
    EXPECT_EQ(box.AppImg->pixmap().toImage().pixelColor(50, 50), QColor(Qt::darkGreen));
}

TEST_F(AboutBox, HistoryPathIsBesideTheProgram)
{
    const QString folder = QFileInfo(kd::ProgramFilePath()).absolutePath();
    // The backslash in the relative name becomes a slash, and the path is resolved from the folder
    // of the program file.
    EXPECT_EQ(kd::TfmAbout::HistoryPath("Common\\History.rtf"), folder + "/Common/History.rtf");
}

// The history shows as plain text; a missing file fails before the box is shown.
TEST_F(AboutBox, ShowAboutLoadsTheHistory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeBytes(dir.filePath("History.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}First release\\par Second\\par}");
    // ShowAbout takes the path relative to the program's folder, so the temporary file is named
    // from there.
    const QString relative =
        QDir(QFileInfo(kd::ProgramFilePath()).absolutePath()).relativeFilePath(dir.filePath("History.rtf"));

    QString shown;
    bool wasVisible = false;
    // The zero timer fires inside ShowAbout's modal loop; it records the box and clicks Ok,
    // without which ShowAbout would not return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<kd::TfmAbout*>(QApplication::activeModalWidget())) {
            wasVisible = box->isVisible();
            shown = box->edHistory->toPlainText();
            box->BtnOk->click();
        }
    });
    kd::ShowAbout(relative);
    EXPECT_TRUE(wasVisible);
    EXPECT_EQ(shown, "First release\nSecond");

    // No timer is armed for this call, so it can only return by failing before any box is shown.
    EXPECT_THROW(kd::ShowAbout(relative + ".missing"), kd::FileError);
    // Neither call leaves an about box among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<kd::TfmAbout*>(w), nullptr);
}

// A history path that is no regular file, or a file above the limit, fails naming it before the box
// is shown; nothing waits on a pipe. An empty file is an empty history.
TEST_F(AboutBox, OddHistoryFilesFailNamingThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("folder"), fifo = dir.filePath("fifo"), large = dir.filePath("large"),
                  empty = dir.filePath("empty");
    ASSERT_TRUE(makeOddPaths(folder, fifo, large));
    writeBytes(empty, "");
    // The box reads the history beside the program: each path as the frame would name it from there.
    const QDir programFolder(QFileInfo(kd::ProgramFilePath()).absolutePath());
    // The expected messages name the path as HistoryPath builds it from the relative name, not the
    // absolute temporary path.
    auto named = [&](const QString& p) { return kd::TfmAbout::HistoryPath(programFolder.relativeFilePath(p)); };
    auto notRegular = [&](const QString& p) {
        return QString("Cannot open file \"%1\". It is not a regular file").arg(named(p));
    };
    const struct {
        QString path, expected;
    } cases[] = {
        {folder, notRegular(folder)},
        {fifo, notRegular(fifo)},
        {"/dev/zero", notRegular("/dev/zero")},
        {large, QString("Cannot read file \"%1\". It is larger than the limit of 64 MB").arg(named(large))},
        {empty, "<shown>: "},
    };
    for (const auto& c : cases) {
        // Stays "<no error>" only if ShowAbout neither throws nor brings up a modal about box.
        QString text = "<no error>";
        // A timer of this case only: after a refusal no box comes, and it goes with the case.
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<kd::TfmAbout*>(QApplication::activeModalWidget())) {
                text = "<shown>: " + box->edHistory->toPlainText();
                box->BtnOk->click();
            }
        });
        // Armed before the call so it fires inside the modal loop if a box comes up.
        closer.start(0);
        try {
            kd::ShowAbout(programFolder.relativeFilePath(c.path));
        } catch (const kd::FileError& e) {
            text = e.text();
        }
        EXPECT_EQ(text, c.expected) << c.path;
    }
}

} // namespace
