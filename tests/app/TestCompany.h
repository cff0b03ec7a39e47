#pragma once

#include "app/fmMain.h"
#include "core/Variant.h"
#include "ScriptedDialogs.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A widget of a window, found by its component name (the window keeps its widgets to itself).
template <class T>
T* part(const QObject* window, const char* name)
{
    T* found = window ? window->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_TRUE(found) << "no " << name;
    return found;
}

// The frame's seams scripted: a window whose function is empty is not part of the build (its command
// is not offered); the shell opens nothing and records the addresses; the lock keys read as given.
class ScriptedFrameSeams : public kd::FrameSeams {
public:
    std::function<void(kd::TfmMain& owner, const kd::DocumentKind& kind)> importWindow;
    std::function<void(const QString& optionPath)> options;
    std::function<void(const QString& historyFile)> about;
    std::function<bool(const QUrl& url)> open;   // empty: nothing opens, the answer is false
    std::function<kd::KeyLockState()> keys;      // empty: the keyboard's own state

    // The program's import window, options editor and about box; the shell still opens nothing.
    static std::unique_ptr<ScriptedFrameSeams> withProgramWindows();

    bool hasImportWindow() const override { return bool(importWindow); }
    bool hasOptionsEditor() const override { return bool(options); }
    bool hasAboutBox() const override { return bool(about); }
    void createImportWindow(kd::TfmMain& owner, const kd::DocumentKind& kind) override { importWindow(owner, kind); }
    void showOptions(const QString& optionPath) override { options(optionPath); }
    void showAbout(const QString& historyFile) override { about(historyFile); }
    bool openUrl(const QUrl& url) override { return open ? open(url) : false; }
    kd::KeyLockState keyLockState() override { return keys ? keys() : kd::readKeyLockState(); }
};

// A program run in a temporary world: the program folder (a link to this test program, which
// carries the build's version record), a home folder with Documents, a company database of the
// accounting server with a user logged in, and scripted dialogs.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program's start-up objects (frame, data module, progress window), as the entry makes them;
    // the frame gets the program's windows through scripted seams (frameSeams while it stands).
    void start();
    void stop();
    void restart() { stop(); start(); }
    // The demo company in place of the small test company, under the same login, with the regional
    // settings the sample batches are written in; then the program's start-up.
    void startOnDemoCompany();

    // Company database.
    void exec(const QString& sql);
    QList<QStringList> query(const QString& sql);   // every value as text, Null as "<null>"
    void logout();

    // Files.
    static void writeFile(const QString& path, const QByteArray& bytes);
    static QByteArray readFile(const QString& path);
    // An options file of the store's own form holding these keys and values.
    static void writeOptions(const QString& path, const QList<QPair<QString, QString>>& records);

    QString programOptionsPath() const { return prog + QStringLiteral("/Common/KelvraDovanTxtImpOptions"); }
    QString userOptionsPath() const
    {
        return home + QStringLiteral("/Documents/Pellar/Utilities/KelvraDovanImp/Common/KelvraDovanTxtImpOptions");
    }
    QStringList shownTexts() const;
    // Puts a recorder in front of an accounting server object: the SQL texts that its DBManager
    // executes from then on are added to the list, in order.
    static std::shared_ptr<QStringList> recordSql(kd::Variant& server);

    QTemporaryDir tmp;
    QString prog;       // the program folder
    QString home;
    QString company;    // the company database
    QString oldCwd;
    kd::ScriptedDialogs* dialogs = nullptr;
    ScriptedFrameSeams* frameSeams = nullptr;

    static const QString CompanyName;
    static const QString CompanyRemark;
};
