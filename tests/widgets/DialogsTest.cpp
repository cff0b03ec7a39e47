// The dialogs behind the seam: filters in Qt's form, a typed name completed with the default
// extension, a message that stands above a window staying on top and keeps its title whole. The
// real dialogs are closed by the test as soon as they are up.

#include "Fixtures.h"

#include "widgets/Dialogs.h"
#include "widgets/Metrics.h"

#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString FirmFilter = QStringLiteral(
    "Dovan Vesk Soft-Drink Files (*.lst, *.txt)|*.lst;*.txt|Dovan Vesk Online Files (*.csv)|*.csv|All Files (*.*)|*.*");

// Runs look on the next modal dialog of type T once it is up; look answers it.
template <class T>
void whenShown(std::function<void(T*)> look)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            look(dialog);
        }
    });
    timer->start();
}

// The real dialogs for one test; scripted ones again afterwards.
struct RealDialogsScope {
    RealDialogsScope() { kd::Dialogs::setInstance(nullptr); }
    ~RealDialogsScope() { kd::Dialogs::setInstance(std::make_unique<kd::ScriptedDialogs>()); }
};

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(Dialogs, FiltersInQtFormShowEachPatternListOnce)
{
    struct Case {
        QString windows, qt;
    };
    const QList<Case> cases{
        {FirmFilter, "Dovan Vesk Soft-Drink Files (*.lst *.txt);;Dovan Vesk Online Files (*.csv);;All Files (*.*)"},
        {"Text|*.a;*.b|All|*.*", "Text (*.a *.b);;All (*.*)"},
        {"All File|*.*", "All File (*.*)"},
        // Parentheses that hold no patterns are part of the label.
        {"Old Files (old)|*.old", "Old Files (old) (*.old)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kd::Dialogs::toQtFilter(c.windows), c.qt) << c.windows.toStdString();
}

// Under the first entry the file dialog lists both a .lst and a .txt file, and nothing else.
TEST(Dialogs, FirstFirmEntryListsLstAndTxtFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"DVI0101.lst", "DVI0101D.txt", "DVI0102.csv"})
        touch(dir.filePath(QString::fromLatin1(name)));

    QFileDialog dialog(nullptr, QStringLiteral("Select the Header file..."), dir.path(), kd::Dialogs::toQtFilter(FirmFilter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.selectNameFilter(dialog.nameFilters().value(0));
    auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    auto names = [list] {
        QStringList out;
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r)
            out << list->model()->index(r, 0, root).data().toString();
        out.sort();
        return out;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return names().size() >= 2; }, 5000));
    EXPECT_EQ(names(), (QStringList{"DVI0101.lst", "DVI0101D.txt"}));
}

// A name typed without its extension is completed with the default one.
TEST(Dialogs, OpenFileCompletesATypedNameWithTheDefaultExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    touch(dir.filePath("DVI0101.lst"));
    RealDialogsScope real;

    QString suffix;
    QStringList filters;
    whenShown<QFileDialog>([&](QFileDialog* d) {
        suffix = d->defaultSuffix();
        filters = d->nameFilters();
        // The name typed as the user types it, then Open.
        auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name)
            name->setText(QStringLiteral("DVI0101"));
        static_cast<QDialog*>(d)->accept();
    });
    const QString chosen = kd::Dialogs::instance().openFile(nullptr, QStringLiteral("Select the Header file..."),
                                                            FirmFilter, dir.path(), QStringLiteral("lst"));
    EXPECT_EQ(suffix, "lst");
    EXPECT_EQ(filters.value(0), "Dovan Vesk Soft-Drink Files (*.lst *.txt)");
    EXPECT_EQ(chosen, dir.filePath("DVI0101.lst"));

    whenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(kd::Dialogs::instance().openFile(nullptr, "Select the Detail file...", FirmFilter, dir.path(), "csv"),
              QString());
}

// Over a window that stays on top, the message stays on top too; its title is never cut short.
TEST(Dialogs, MessageStandsAboveAStayOnTopWindowWithItsTitleWhole)
{
    RealDialogsScope real;
    QWidget progress(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    QWidget plain;
    const QString title = QStringLiteral("Kelvra Dovan Text Import");
    for (QWidget* over : {&progress, &plain}) {
        over->show();
        bool onTop = false;
        int width = 0;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(kd::Dialogs::instance().message(over, title, "Done", kd::Dialogs::Icon::Information),
                  kd::Dialogs::Button::Ok);
        EXPECT_EQ(onTop, over == &progress);
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(title) + kd::scaledPx(100));
        over->hide();
    }
}

// The design's sizes grow with the font's metrics, never shrink; edges are scaled, so neighbouring
// controls keep their gaps.
TEST(Metrics, SizesFollowTheFont)
{
    QFont big = kd::designFont();
    big.setPixelSize(44);
    const QFontMetrics fm(big);
    const kd::DesignScale scale = kd::designScale(big);
    EXPECT_DOUBLE_EQ(scale.x, fm.averageCharWidth() / 5.0);
    EXPECT_DOUBLE_EQ(scale.y, fm.height() / 13.0);
    EXPECT_GT(scale.x, 3.0);

    QFont tiny = kd::designFont();
    tiny.setPixelSize(4);
    EXPECT_DOUBLE_EQ(kd::designScale(tiny).x, 1.0);
    EXPECT_DOUBLE_EQ(kd::designScale(tiny).y, 1.0);

    const kd::DesignScale s{1.5, 1.25};
    EXPECT_EQ(s.size(494, 368), QSize(741, 460));
    const QRect left = s.rect(0, 0, 75, 25), right = s.rect(75, 25, 75, 25);
    EXPECT_EQ(left.right() + 1, right.left());
    EXPECT_EQ(left.bottom() + 1, right.top());
}

} // namespace
