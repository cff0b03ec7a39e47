/*
 * Exposes a scriptable test object through a plugin. createObject hands out a fresh TestObject
 * whose methods echo, double, sum and fail, and whose properties cover read-write, read-only and
 * object-valued cases.
 */
#include "automation/DispatchObject.h"
#include "automation/ServerPlugin.h"
#include "core/Errors.h"

#include <QObject>

namespace {

class TestObject : public kd::DispatchObject {
public:
    TestObject()
    {
        addMethod(QStringLiteral("Echo"), 1, [](QList<kd::Variant>& a) { return a[0]; });
        addMethod(QStringLiteral("Double"), 1, [](QList<kd::Variant>& a) {
            // Double reports its result only by overwriting the argument list it was given, and it
            // returns an empty Variant.
            a[0] = kd::Variant(std::int32_t(a[0].toInt() * 2));
            return kd::Variant();
        });
        addMethod(QStringLiteral("Sum"), 1, 3, [](QList<kd::Variant>& a) {
            std::int32_t s = 0;
            for (const auto& v : a)
                s += v.toInt();
            return kd::Variant(s);
        });
        addMethod(QStringLiteral("Fail"), 0, [](QList<kd::Variant>&) -> kd::Variant {
            throw kd::DataSetError(QStringLiteral("The server's own description"));
        });
        addProperty(QStringLiteral("Name"), [this] { return m_name; }, [this](const kd::Variant& v) { m_name = v; });
        addProperty(QStringLiteral("Version"), [] { return kd::Variant("1.0"); });
        // Each read of Child builds a new TestObject, so a child's Name always starts again at
        // "first".
        addProperty(QStringLiteral("Child"), [] { return kd::Variant(kd::DispatchPtr(std::make_shared<TestObject>())); });
    }

private:
    kd::Variant m_name = kd::Variant("first");
};

} // namespace

class TestServerPlugin : public QObject, public kd::AutomationServer {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KdAutomationServer_iid FILE "test_server.json")
    Q_INTERFACES(kd::AutomationServer)

public:
    // The name asked for is ignored; every call returns a new object.
    kd::DispatchPtr createObject(const QString&) override { return std::make_shared<TestObject>(); }
};

#include "TestServerPlugin.moc"
