// The about box.

#include "support/fmAbout.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "support/ExAppUtils.h"
#include "widgets/Metrics.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

namespace kd {

namespace {

const QColor kFormColour(0, 7, 147);
const QColor kPanelColour(242, 253, 242);

// The rights notice: the first word, five blanks that the sign stands over, and the program's years.
const QString kCopyrightWord = QStringLiteral("Copyright");
const QString kCopyrightBlanks = QStringLiteral("     ");
const QString kCopyrightYears = QStringLiteral("2024-2026");

// Sets the size in pixels, not points, so text keeps the 11-pixel height the design coordinates
// assume whatever the screen's dots per inch.
QFont pixelFont(const QString& family, int pixels, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Copies the widget's palette, changes one role and sets it back, so the widget's other colours
// stay as they were.
void paint(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

// The box is drawn for fonts 11 pixels high; its places and sizes follow the font of this machine.
const DesignScale& boxScale()
{
    // Computed on the first call and kept for the rest of the program, so every later box uses the
    // same scale.
    static const DesignScale scale = designScale(pixelFont(QStringLiteral("Tahoma"), 11));
    return scale;
}

// `geometry` is in design units and passes through the box scale; the font set here overrides the
// dialog's Tahoma.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& geometry, const QColor& colour,
                  const QString& text = {})
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(pixelFont(QStringLiteral("Sans Serif"), 11));
    paint(l, QPalette::WindowText, colour);
    l->setGeometry(boxScale().rect(geometry));
    return l;
}

// Without autoFillBackground the Window colour set by paint would not be drawn, and the dark form
// colour would show through the panel.
QFrame* makePanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setGeometry(boxScale().rect(geometry));
    p->setAutoFillBackground(true);
    paint(p, QPalette::Window, kPanelColour);
    return p;
}

} // namespace

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("fmAbout"));
    // A popup with a border and no title bar.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    const DesignScale& scale = boxScale();
    // The 410 by 292 design size, scaled; the border and every child below are placed inside it.
    setFixedSize(scale.size(410, 292));
    setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    setAutoFillBackground(true);
    paint(this, QPalette::Window, kFormColour);
    auto* border = new QFrame(this);
    border->setObjectName(QStringLiteral("fmAboutBorder"));
    border->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border->setGeometry(rect());

    lbMemAvailable = makeLabel(this, "lbMemAvailable", QRect(18, 259, 145, 13), Qt::white,
                               QStringLiteral("Memory Available to Windows:"));
    PhysMem = makeLabel(this, "PhysMem", QRect(200, 259, 67, 13), Qt::white, QStringLiteral("PhysMem"));
    PhysMem->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    OS = makeLabel(this, "OS", QRect(18, 242, 20, 13), Qt::white, QStringLiteral("OS"));

    Panel1 = makePanel(this, "Panel1", QRect(9, 5, 392, 230));
    lbAppName = makeLabel(Panel1, "lbAppName", QRect(121, 5, 260, 18), palette().color(QPalette::Link));
    lbAppName->setFont(pixelFont(QStringLiteral("Comic Sans MS"), 13, true));
    // Under the title, above the history: the rights notice, its sign over the five blanks.
    lbCopyright = makeLabel(Panel1, "lbCopyright", QRect(121, 25, 259, 13), Qt::black,
                            kCopyrightWord + kCopyrightBlanks + kCopyrightYears);
    // Created after lbCopyright so that, as the later sibling, it draws on top; the block below
    // moves it from this starting place.
    lbSymbol = makeLabel(Panel1, "lbSymbol", QRect(121, 25, 10, 13), Qt::black, QString(QChar(0x00A9)));
    {
        const QFontMetrics fm(lbCopyright->font());
        const int blanksLeft = lbCopyright->x() + lbCopyright->contentsRect().left() + fm.horizontalAdvance(kCopyrightWord);
        const int sign = fm.horizontalAdvance(lbSymbol->text());
        lbSymbol->setGeometry(blanksLeft + (fm.horizontalAdvance(kCopyrightBlanks) - sign) / 2, lbCopyright->y(),
                              sign, lbCopyright->height());
    }
    AppImg = new QLabel(Panel1);
    AppImg->setObjectName(QStringLiteral("AppImg"));
    // The icon shows at its own size: 100 by 100.
    AppImg->setGeometry(scale.width(10), scale.height(11), 100, 100);
    AppImg->setAlignment(Qt::AlignCenter);
    AppImg->setAttribute(Qt::WA_TranslucentBackground);
    lbAbout = makeLabel(Panel1, "lbAbout", QRect(0, 175, 121, 13), Qt::black);
    lbAbout->setAlignment(Qt::AlignCenter);
    Label1 = makeLabel(Panel1, "Label1", QRect(0, 191, 121, 13), Qt::black, QStringLiteral("Your IP Address"));
    Label1->setAlignment(Qt::AlignCenter);

    edHistory = new QTextEdit(Panel1);
    edHistory->setObjectName(QStringLiteral("edHistory"));
    edHistory->setGeometry(scale.rect(120, 42, 259, 112));
    edHistory->setReadOnly(true);
    edHistory->setAcceptRichText(false);
    edHistory->setFont(pixelFont(QStringLiteral("Tahoma"), 11));
    paint(edHistory, QPalette::Base, kPanelColour);

    Panel2 = makePanel(Panel1, "Panel2", QRect(120, 171, 259, 53));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(2);
    lbUserName = makeLabel(Panel2, "lbUserName", QRect(5, 4, 244, 13), QColor(0, 0, 128));
    lbCompanyName = makeLabel(Panel2, "lbCompanyName", QRect(5, 20, 244, 13), QColor(0, 0, 128));
    lbProductID = makeLabel(Panel2, "lbProductID", QRect(5, 36, 244, 13), QColor(0, 0, 128));
    // Plain text, so entries from the version record that contain markup characters show literally
    // instead of being taken as rich text.
    for (QLabel* l : {lbUserName, lbCompanyName, lbProductID})
        l->setTextFormat(Qt::PlainText);

    edIPAdd = new QLineEdit(Panel1);
    edIPAdd->setObjectName(QStringLiteral("edIPAdd"));
    edIPAdd->setGeometry(scale.rect(0, 205, 121, 21));
    edIPAdd->setReadOnly(true);
    edIPAdd->setAlignment(Qt::AlignCenter);
    edIPAdd->setFrame(false);
    paint(edIPAdd, QPalette::Base, kPanelColour);

    BtnOk = new QPushButton(QStringLiteral("&Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setGeometry(scale.rect(325, 245, 75, 25));
    BtnOk->setCursor(Qt::PointingHandCursor);
    // As the default button, Enter accepts the box; "&Ok" also gives Alt+O.
    BtnOk->setDefault(true);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);

    // Called last, because it writes into every widget created above.
    FormCreate();
}

void TfmAbout::FormCreate()
{
    const QString title = QCoreApplication::applicationName();
    lbAppName->setTextFormat(Qt::PlainText);
    // A 50-character title gives half 19, head 17 and tail 18: 17 + 3 + 18 = 38 characters; the
    // tooltip keeps the whole title.
    lbAppName->setText(ShortenMiddle(title, 38));
    lbAppName->setToolTip(title);
    // May resolve the host name, so the constructor can wait on name lookup.
    edIPAdd->setText(GetLocalIPAddress());
    edHistory->setToolTip(title + QStringLiteral(" History"));
    const QString program = ProgramFilePath();
    lbUserName->setText(GetVersionInfoValue(QStringLiteral("CreatedBy"), program));
    lbCompanyName->setText(GetVersionInfoValue(QStringLiteral("CompanyName"), program));
    InitializeCaptions();
}

void TfmAbout::InitializeCaptions()
{
    SetOSVersionCaption(OS);
    // Grows the label from its 20-unit design width to fit the version text.
    OS->adjustSize();
    // The root file system stands for the system drive.
    SetVolumeSerialCaption(QStringLiteral("/"), lbProductID);
    SetPhysicalMemoryCaption(PhysMem);
    // Right-aligned: the label grows to the left of its right edge.
    PhysMem->adjustSize();
    // With the right edge at 267 design units scaled, a label 90 pixels wide starts 90 pixels left
    // of that edge.
    PhysMem->move(boxScale().width(267) - PhysMem->width(), boxScale().height(259));
    lbAbout->setText(GetVersionCaption(ProgramFilePath()));
    GetAppImage();
}

void TfmAbout::GetAppImage()
{
    const QIcon icon = QApplication::windowIcon();
    // Without a window icon an empty pixmap is set, leaving the image area blank.
    AppImg->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(QSize(100, 100)));
}

QString TfmAbout::HistoryPath(const QString& historyFile)
{
    QString name = historyFile;
    // Backslashes become slashes, so a name like "docs\history.rtf" resolves to a subdirectory
    // here.
    name.replace(u'\\', u'/');
    // The name is taken relative to the program file's directory, not the working directory.
    return QFileInfo(ProgramFilePath()).absolutePath() + u'/' + name;
}

void TfmAbout::LoadHistory(const QString& path)
{
    const QByteArray bytes = readFileWhole(QDir::toNativeSeparators(path));
    // Qt reads no RTF: the history shows as its plain text.
    edHistory->setPlainText(RtfToPlainText(bytes));
}

void ShowAbout(const QString& historyFile)
{
    // Creating the box fills its captions (and looks up the host) before anything else.
    auto box = std::make_unique<TfmAbout>(QApplication::activeWindow());
    // The box is deleted when `box` goes out of scope after exec returns; the parent may be null
    // when no window is active.
    box->LoadHistory(TfmAbout::HistoryPath(historyFile));
    box->exec();
}

} // namespace kd
