/*
 * Gives each test its own demo company in a temporary folder, with a session naming that company
 * and the user ADMIN. Its static helpers reach the server only through its automation objects.
 * SetUp points KELVRA_SESSION_FILE at the folder before it writes the session, and TearDown clears
 * the variable again.
 */
#pragma once

#include "automation/Dispatch.h"
#include "core/Errors.h"
#include "kelvra/DemoData.h"
#include "kelvra/Session.h"
#include "kelvra/Sql.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// A demo company in a temporary folder, logged in through a session file of the test's own.
class KelvraFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("KELVRA_SESSION_FILE", dir.filePath(QStringLiteral("session.ini")).toUtf8());
        dbPath = dir.filePath(QStringLiteral("demo.kdb"));
        kd::kelvra::createCompany(dbPath, true);
        kd::kelvra::writeSession({dbPath, QStringLiteral("ADMIN")});
    }
    void TearDown() override { qunsetenv("KELVRA_SESSION_FILE"); }

public:
    static kd::Variant bizApp() { return kd::createOleObject(QStringLiteral("Kelvra.BizApp")); }

    static kd::DataPacketPtr execute(const kd::Variant& app, const QString& sql)
    {
        QList<kd::Variant> args{kd::Variant(sql)};
        // Execute is called by reference on the DBManager object, and the variant it returns is
        // turned back into a packet; a refusal arrives as an OleError, which errorOf catches.
        return kd::variantPacket(kd::oleCallRef(kd::oleGet(app, QStringLiteral("DBManager")), QStringLiteral("Execute"), args));
    }
    static int count(const kd::Variant& app, const QString& table)
    {
        return execute(app, QStringLiteral("SELECT count(*) AS N FROM %1").arg(table))->rows[0][0].toInt();
    }
    static QString errorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const kd::OleError& e) {
            return e.text();
        }
        // Returned when f finishes without an OleError; other exception types are not caught here,
        // so they still fail the test.
        return QStringLiteral("<no OleError>");
    }

protected:
    QTemporaryDir dir;
    QString dbPath;
};
