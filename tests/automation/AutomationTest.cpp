/*
 * Checks late-bound automation through Dispatch: creating objects by program identifier, calling,
 * reading and writing members by name, the OleError texts raised when a call fails, and data
 * packets carried in Variants. Every test object comes from the identifier Kd.TestServer, whose
 * plugin is sought under the plugin root that main adds to the library paths before any test runs.
 * Failures are read as text through oleErrorOf, so each case compares the message a caller would
 * see.
 */
#include "automation/Dispatch.h"
#include "core/Errors.h"
#include "data/DataPacket.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kd;

namespace {

// Runs f and returns the text of the OleError it throws; a call that returns normally gives a
// marker text that no expectation matches, and other exception types pass through to gtest.
QString oleErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const OleError& e) {
        return e.text();
    }
    return QStringLiteral("<no OleError>");
}

// Each call creates a separate server object, so tests share no state through it.
Variant server()
{
    return createOleObject(QStringLiteral("Kd.TestServer"));
}

} // namespace

TEST(Automation, CreatesObjectOfARegisteredIdentifier)
{
    const Variant a = server();
    ASSERT_TRUE(a.isObject());
    // Program identifiers match without regard to case; a second identifier of one plugin works.
    EXPECT_TRUE(createOleObject(QStringLiteral("kd.testserver")).isObject());
    EXPECT_TRUE(createOleObject(QStringLiteral("Kd.OtherName")).isObject());
    // Every creation gives an object of its own.
    olePut(a, QStringLiteral("Name"), Variant("changed"));
    // A fresh object still reads the initial name, so the put on a reached only that object.
    EXPECT_EQ(oleGet(server(), QStringLiteral("Name")).toString(), QStringLiteral("first"));
    EXPECT_EQ(oleGet(a, QStringLiteral("Name")).toString(), QStringLiteral("changed"));
}

TEST(Automation, UnregisteredIdentifierIsAnInvalidClassString)
{
    EXPECT_EQ(oleErrorOf([] { createOleObject(QStringLiteral("No.Such.Server")); }), QStringLiteral("Invalid class string"));
    EXPECT_EQ(oleErrorOf([] { createOleObject(QString()); }), QStringLiteral("Invalid class string"));
}

TEST(Automation, CallsByNameReadAsChains)
{
    const Variant a = server();
    EXPECT_EQ(oleCall(a, QStringLiteral("Echo"), {Variant("x")}).toString(), QStringLiteral("x"));
    EXPECT_EQ(oleCall(a, QStringLiteral("ECHO"), {Variant(7)}).toInt(), 7);      // names without regard to case
    EXPECT_EQ(oleGet(oleGet(a, QStringLiteral("Child")), QStringLiteral("Version")).toString(), QStringLiteral("1.0"));
    // A member read without arguments answers as method or as property get.
    EXPECT_EQ(oleCall(a, QStringLiteral("Version")).toString(), QStringLiteral("1.0"));
    EXPECT_EQ(oleCall(a, QStringLiteral("Sum"), {Variant(1), Variant(2), Variant(3)}).toInt(), 6);

    QList<Variant> args{Variant(21)};
    // The arguments go as a modifiable list so the server can write results back into them.
    oleCallRef(a, QStringLiteral("Double"), args);
    EXPECT_EQ(args[0].toInt(), 42);   // the server wrote back into the argument
}

TEST(Automation, LateBindingErrorsNameTheMember)
{
    const Variant a = server();
    struct Case {
        const char* what;
        std::function<void()> call;
        QString expected;
    };
    // Each expected text is checked as a substring; where the target is a number, empty or text,
    // only the quoted member name is required.
    const Case cases[] = {
        {"unknown method", [&] { oleCall(a, QStringLiteral("Frobnicate")); }, QStringLiteral("Unknown name \"Frobnicate\"")},
        {"unknown property", [&] { oleGet(a, QStringLiteral("Colour")); }, QStringLiteral("Unknown name \"Colour\"")},
        {"unknown put", [&] { olePut(a, QStringLiteral("Colour"), Variant(1)); }, QStringLiteral("Unknown name \"Colour\"")},
        {"call on a number", [] { oleCall(Variant(5), QStringLiteral("Execute")); }, QStringLiteral("\"Execute\"")},
        {"read on empty", [] { oleGet(Variant(), QStringLiteral("DBManager")); }, QStringLiteral("\"DBManager\"")},
        {"put on text", [] { olePut(Variant("x"), QStringLiteral("AsString"), Variant(1)); }, QStringLiteral("\"AsString\"")},
        {"too few arguments", [&] { oleCall(a, QStringLiteral("Echo")); }, QStringLiteral("Invalid number of parameters for \"Echo\"")},
        {"too many arguments", [&] { oleCall(a, QStringLiteral("Sum"), {1, 2, 3, 4}); }, QStringLiteral("Invalid number of parameters for \"Sum\"")},
        {"arguments to a property", [&] { oleCall(a, QStringLiteral("Version"), {1}); }, QStringLiteral("Invalid number of parameters for \"Version\"")},
        {"put on read-only", [&] { olePut(a, QStringLiteral("Version"), Variant("2")); }, QStringLiteral("\"Version\"")},
    };
    // The second oleErrorOf call runs only when the expectation fails, to print the actual text.
    for (const Case& c : cases)
        EXPECT_TRUE(oleErrorOf(c.call).contains(c.expected)) << c.what << ": " << oleErrorOf(c.call).toStdString();
    // On a target that is not an object the text starts with this prefix and then names the
    // member.
    EXPECT_TRUE(oleErrorOf([] { oleCall(Variant(5), QStringLiteral("Execute")); }).startsWith(QStringLiteral("Invalid variant operation")));
}

TEST(Automation, ServerErrorReachesTheCallerWithItsDescription)
{
    // The server's own description arrives unchanged, with nothing prefixed.
    EXPECT_EQ(oleErrorOf([] { oleCall(server(), QStringLiteral("Fail")); }), QStringLiteral("The server's own description"));
}

TEST(Automation, PacketTravelsWholeInAVariant)
{
    auto p = std::make_shared<DataPacket>();
    p->fields = {FieldDef::string(QStringLiteral("Code"), 10), FieldDef::bcd(QStringLiteral("Amt"), 18, 2)};
    p->rows = {Row{Variant("A1"), Variant(Decimal(1250, 2))}};
    const DataPacketPtr packet = p;

    const Variant v = packetVariant(packet);
    EXPECT_TRUE(holdsPacket(v));
    EXPECT_EQ(variantPacket(v).get(), packet.get());   // the same packet, not a copy
    // Passing it through a server keeps it.
    EXPECT_EQ(variantPacket(oleCall(server(), QStringLiteral("Echo"), {v})).get(), packet.get());

    // The XML form in a Variant of bytes is taken too.
    const DataPacketPtr back = variantPacket(Variant(packetToXml(*packet)));
    // The XML form rebuilds the fields and rows, keeping the Bcd type and scale; the size is
    // asserted first so fields[1] is never read on a short packet.
    ASSERT_EQ(back->fields.size(), 2);
    EXPECT_EQ(back->fields[1].type, FieldType::Bcd);
    EXPECT_EQ(back->fields[1].scale, 2);
    EXPECT_EQ(back->rows[0][1].toDecimal(), Decimal(1250, 2));

    // Neither text nor an automation object counts as a packet.
    EXPECT_FALSE(holdsPacket(Variant("text")));
    EXPECT_FALSE(holdsPacket(server()));
    // Asking either for its packet throws an OleError instead.
    EXPECT_EQ(oleErrorOf([] { variantPacket(Variant(3)); }), QStringLiteral("Variant does not hold a data packet"));
    EXPECT_EQ(oleErrorOf([&] { variantPacket(server()); }), QStringLiteral("Variant does not hold a data packet"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Added before any test runs, so the test server's plugin can be found when the first object
    // is created.
    QCoreApplication::addLibraryPath(QStringLiteral(KD_TEST_PLUGIN_ROOT));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
