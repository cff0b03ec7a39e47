#pragma once

#include "core/Variant.h"
#include "widgets/Dialogs.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A program run in a temporary world: the program folder (a link to this test program, which
// carries the build's version record), a home folder with Documents, a company database of the
// accounting server with a user logged in, and scripted dialogs.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The program's start-up objects (frame, data module, progress window), as the entry makes them.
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

    static const QString CompanyName;
    static const QString CompanyRemark;
};
