// kelvra-admin: makes company databases for the Kelvra server, logs a user in and out, and shows
// the documents posted into a company.

#include "core/Errors.h"
#include "kelvra/DemoData.h"
#include "kelvra/Session.h"
#include "kelvra/Sql.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

using namespace kd;
using namespace kd::kelvra;

namespace {

// One stream on stdout for all output, flushed at the end of show and of main.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

// Exit code 2 marks bad usage, apart from the 1 that main returns for an Error.
int usage()
{
    QTextStream err(stderr);
    err << "Usage:\n"
           "  kelvra-admin create <db> [--demo]   create a company database (the demo company with --demo)\n"
           "  kelvra-admin login <db> <user>      log <user> in to the company <db>\n"
           "  kelvra-admin logout                 end the session\n"
           "  kelvra-admin show <db>              list the posted invoices and credit notes with their lines\n"
           "The session file is "
        << sessionFilePath() << " (KELVRA_SESSION_FILE overrides it).\n";
    return 2;
}

// Empty or null values become empty strings, which is what lets show skip the optional fields;
// decimals print plain and dates in ISO form.
QString text(const Variant& v)
{
    if (v.isEmptyOrNull())
        return QString();
    switch (v.type()) {
    case Variant::Type::Decimal:
        return v.toDecimal().toPlainString();
    case Variant::Type::Date:
        return v.toDate().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

// Prints the company profile, then the documents of each kind with their lines, read from the
// table with "DTL" appended, as SL_IVDTL.
void show(const QString& path)
{
    Db db(path, false);
    const DataPacketPtr profile = executeQuery(db, QStringLiteral("SELECT CompanyName, Remark FROM SY_PROFILE"));
    // A profile with no rows prints no company line.
    if (!profile->rows.isEmpty())
        out() << "Company: " << text(profile->rows[0][0]) << " [Remark: " << text(profile->rows[0][1]) << "]\n";
    const struct {
        const char* table;
        const char* title;
    } kinds[] = {{"SL_IV", "Invoices"}, {"SL_CN", "Credit notes"}};
    for (const auto& k : kinds) {
        const QString table = QString::fromLatin1(k.table);
        // Fields are read by position below (0 DocKey, 1 DocNo, ... 9 DocAmt), so changing this
        // column list means changing those indices.
        const DataPacketPtr docs = executeQuery(
            db, QStringLiteral("SELECT DocKey, DocNo, DocNoEx, DocDate, Code, CompanyName, Project, DeliveryTerm, "
                               "Description, DocAmt FROM %1 ORDER BY DocKey").arg(table));
        out() << "\n" << k.title << " (" << table << "): " << docs->rows.size() << "\n";
        for (const Row& d : docs->rows) {
            out() << "  " << text(d[1]) << "  " << text(d[3]) << "  " << text(d[4]) << " " << text(d[5])
                  << "  amount " << text(d[9]);
            if (!text(d[2]).isEmpty())
                out() << "  firm's no. " << text(d[2]);
            if (!text(d[6]).isEmpty())
                out() << "  project " << text(d[6]);
            if (!text(d[7]).isEmpty())
                out() << "  delivery " << text(d[7]);
            out() << "  \"" << text(d[8]) << "\"\n";
            // The lines of one document are picked by its integer DocKey and ordered by Seq; l[0]
            // to l[11] follow this column list.
            const DataPacketPtr lines = executeQuery(
                db, QStringLiteral("SELECT Seq, ItemCode, Description, Qty, UOM, UnitPrice, Disc, Tax, Amount, "
                                   "Project, Location, Description2 FROM %1DTL WHERE DocKey=%2 ORDER BY Seq")
                        .arg(table, QString::number(d[0].toInt64())));
            for (const Row& l : lines->rows) {
                out() << "    " << text(l[0]) << ". " << text(l[1]) << " (" << text(l[2]) << ")  " << text(l[3])
                      << " " << text(l[4]) << " x " << text(l[5]);
                if (!text(l[6]).isEmpty())
                    out() << "  disc " << text(l[6]);
                out() << "  tax " << text(l[7]) << "  = " << text(l[8]);
                if (!text(l[9]).isEmpty())
                    out() << "  project " << text(l[9]);
                if (!text(l[10]).isEmpty())
                    out() << "  location " << text(l[10]);
                if (!text(l[11]).isEmpty())
                    out() << "  \"" << text(l[11]) << "\"";
                out() << "\n";
            }
        }
    }
    out().flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The arguments without the program name.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args[0];
    try {
        // Only "create <db>" or "create <db> --demo" is accepted; a third argument other than
        // --demo falls through to usage.
        if (cmd == u"create" && (args.size() == 2 || (args.size() == 3 && args[2] == u"--demo"))) {
            createCompany(args[1], args.size() == 3);
            out() << "Created " << (args.size() == 3 ? "the demo company " : "an empty company ") << args[1] << "\n";
        } else if (cmd == u"login" && args.size() == 3) {
            // The session keeps an absolute path, so it does not depend on the directory the tool
            // is run from.
            const QString db = QFileInfo(args[1]).absoluteFilePath();
            if (args[2].trimmed().isEmpty())
                throw Error(QStringLiteral("The user name is empty"));
            if (!QFileInfo(db).isFile())
                throw Error(QStringLiteral("The company database \"%1\" does not exist").arg(db));
            {
                Db check(db, false);
                executeQuery(check, QStringLiteral("SELECT CompanyName FROM SY_PROFILE"));
            }
            writeSession(Session{db, args[2].trimmed()});
            out() << "Logged in as " << args[2].trimmed() << " to " << db << "\n";
        } else if (cmd == u"logout" && args.size() == 1) {
            out() << (clearSession() ? "Logged out\n" : "No session\n");
        } else if (cmd == u"show" && args.size() == 2) {
            show(args[1]);
        } else {
            return usage();
        }
    } catch (const Error& e) {
        QTextStream(stderr) << "kelvra-admin: " << e.text() << "\n";
        return 1;
    }
    out().flush();
    return 0;
}
