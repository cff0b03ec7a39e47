// The about box, its machine details and the history text.

#include "TestUtil.h"

#include "core/Regional.h"
#include "support/ExAppUtils.h"
#include "support/fmAbout.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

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
    EXPECT_EQ(kd::ShortenMiddle(t41, 38).size(), 38);
}

TEST(SystemCaptions, OperatingSystem)
{
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(2), 2, 10, 0, 19045, ""), "Windows NT 10.0 (Build 19045)");
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(2), 2, 6, 1, 7601, "Service Pack 1"),
              "Windows NT 6.1 (Build 7601: Service Pack 1)");
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(1), 1, 4, 10, 0x040A0000 | 2222, ""), "Windows 95 4.10 (Build 2222)");
    EXPECT_EQ(kd::FormatOSVersion(kd::OSFamilyName(3), 3, 5, 2, 99, "x"), "Windows 5.2");
    // The running kernel: its name and "<major>.<minor> (Build n".
    const QString os = kd::OSVersionCaption();
    EXPECT_TRUE(os.contains(QRegularExpression("^\\S+ \\d+\\.\\d+ \\(Build \\d+"))) << os;
}

TEST(SystemCaptions, MemoryAndSerial)
{
    const kd::Regional saved = kd::Regional::current();
    kd::Regional r;
    r.thousandSeparator = u',';
    kd::Regional::setCurrent(r);
    EXPECT_EQ(kd::PhysicalMemoryText(8589934592ULL), "8,388,608 KB");
    EXPECT_EQ(kd::PhysicalMemoryText(1023), " KB");
    EXPECT_EQ(kd::PhysicalMemoryText(2047), "1 KB");
    r.thousandSeparator = u'.';
    kd::Regional::setCurrent(r);
    EXPECT_EQ(kd::PhysicalMemoryText(1024ULL * 1234567), "1.234.567 KB");
    kd::Regional::setCurrent(saved);
    EXPECT_GT(kd::TotalPhysicalMemory(), 0u);

    EXPECT_EQ(kd::VolumeSerialText(0x1A2B3C4D), "Serial No : 1A2B-3C4D");
    EXPECT_EQ(kd::VolumeSerialText(0x00AB0001), "Serial No : 00AB-0001");
    EXPECT_EQ(kd::VolumeSerialText(0), "Serial No : 0000-0000");
    EXPECT_EQ(kd::VolumeSerialNumber("/no/such/volume"), 0u);
}

TEST(SystemCaptions, LocalAddressIsDottedIPv4OrEmpty)
{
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
    for (const char* name : {"lbMemAvailable", "PhysMem", "OS", "Panel1", "lbAppName", "AppImg", "lbAbout", "Label1",
                             "edHistory", "Panel2", "lbUserName", "lbCompanyName", "lbProductID", "edIPAdd", "BtnOk"})
        EXPECT_NE(box.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(box.size(), QSize(410, 292));
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(box.lbAppName->text(), title.left(17) + "..." + title.right(18));
    EXPECT_EQ(box.lbAppName->toolTip(), title);
    EXPECT_EQ(box.edHistory->toolTip(), title + " History");
    EXPECT_TRUE(box.edHistory->isReadOnly());
    EXPECT_EQ(box.lbUserName->text(), "");   // this build's record has no "CreatedBy"
    EXPECT_EQ(box.lbCompanyName->text(), KD_TEST_COMPANY_NAME);
    EXPECT_EQ(box.lbAbout->text(), kd::GetVersionCaption());
    EXPECT_EQ(box.lbProductID->text(), kd::VolumeSerialText(kd::VolumeSerialNumber("/")));
    EXPECT_EQ(box.PhysMem->text(), kd::PhysicalMemoryText(kd::TotalPhysicalMemory()));
    EXPECT_EQ(box.PhysMem->geometry().right() + 1, 267);   // right-aligned at its edge
    EXPECT_EQ(box.OS->text(), kd::OSVersionCaption());
    EXPECT_EQ(box.edIPAdd->text(), kd::GetLocalIPAddress());
    EXPECT_EQ(box.BtnOk->text(), "&Ok");
}

TEST_F(AboutBox, HistoryPathIsBesideTheProgram)
{
    const QString folder = QFileInfo(kd::ProgramFilePath()).absolutePath();
    EXPECT_EQ(kd::TfmAbout::HistoryPath("Common\\History.rtf"), folder + "/Common/History.rtf");
}

// The history shows as plain text; a missing file fails before the box is shown.
TEST_F(AboutBox, ShowAboutLoadsTheHistory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeBytes(dir.filePath("History.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Tahoma;}}First release\\par Second\\par}");
    const QString relative =
        QDir(QFileInfo(kd::ProgramFilePath()).absolutePath()).relativeFilePath(dir.filePath("History.rtf"));

    QString shown;
    bool wasVisible = false;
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

    EXPECT_THROW(kd::ShowAbout(relative + ".missing"), kd::FileError);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<kd::TfmAbout*>(w), nullptr);
}

} // namespace
