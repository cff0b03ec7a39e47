/*
 * Late-bound calls go the same way: objectFor checks that the variant holds a live object, then
 * the member is invoked inside asOleError, so a failure inside a server reaches the caller as an
 * OleError with the server's text. createOleObject asks a process-wide registry for the server of
 * a progId; the registry reads plugin metadata under a mutex, maps lower-cased progIds to plugin
 * files, and loads a file only on its first request. The loader is kept alive after that. Query
 * rows cross calls as a PacketCarrier object, which variantPacket unwraps, or as XML bytes, which
 * it parses.
 */
#include "automation/Dispatch.h"

#include "automation/ServerPlugin.h"
#include "core/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QPluginLoader>
#include <QSet>

#include <exception>
#include <vector>

namespace kd {

// ---------------------------------------------------------------------------------------------
// Late-binding errors

void throwUnknownName(const QString& member)
{
    throw OleError(QStringLiteral("Unknown name \"%1\"").arg(member));
}

void throwNotAnObject(const QString& member)
{
    throw OleError(QStringLiteral("Invalid variant operation: \"%1\" called on a value that is not an object")
                       .arg(member));
}

void throwBadParamCount(const QString& member)
{
    throw OleError(QStringLiteral("Invalid number of parameters for \"%1\"").arg(member));
}

// ---------------------------------------------------------------------------------------------
// Calls

namespace {

DispatchPtr objectFor(const Variant& object, const QString& member)
{
    // Two cases raise the same error naming the member: a variant of another type, and an object
    // variant whose pointer is null.
    if (!object.isObject())
        throwNotAnObject(member);
    DispatchPtr p = object.toObject();
    if (!p)
        throwNotAnObject(member);
    return p;
}

// A server's failure reaches the caller as an OleError carrying the server's own text, whatever
// exception the server raised inside.
template <class Body>
auto asOleError(Body&& body) -> decltype(body())
{
    // An OleError passes through unchanged, an Error keeps its text(), and a standard exception's
    // what() is read as UTF-8. Any other exception propagates as it is.
    try {
        return body();
    } catch (const OleError&) {
        throw;
    } catch (const Error& e) {
        throw OleError(e.text());
    } catch (const std::exception& e) {
        throw OleError(QString::fromUtf8(e.what()));
    }
}

Variant invokeGuarded(const Variant& object, const QString& member, Dispatch::Kind kind, QList<Variant>& args)
{
    DispatchPtr target = objectFor(object, member);
    // The lambda captures args by reference, so values a server writes back into the arguments
    // reach the caller's list.
    return asOleError([&] { return target->invoke(member, kind, args); });
}

} // namespace

Variant oleGet(const Variant& object, const QString& member)
{
    QList<Variant> args;
    return invokeGuarded(object, member, Dispatch::Kind::PropertyGet, args);
}

void olePut(const Variant& object, const QString& member, const Variant& value)
{
    // A put carries the new value as the only argument; DispatchObject raises a parameter-count
    // error for any other count.
    QList<Variant> args{value};
    invokeGuarded(object, member, Dispatch::Kind::PropertyPut, args);
}

// args is taken by value, so write-backs land in this local copy and are lost. Callers that need
// them use oleCallRef.
Variant oleCall(const Variant& object, const QString& member, QList<Variant> args)
{
    return invokeGuarded(object, member, Dispatch::Kind::Method, args);
}

Variant oleCallRef(const Variant& object, const QString& member, QList<Variant>& args)
{
    return invokeGuarded(object, member, Dispatch::Kind::Method, args);
}

// ---------------------------------------------------------------------------------------------
// Servers

namespace {

// Registry state shared by every createOleObject call, guarded by mutex. Files are examined once,
// and a plugin file is loaded at most once.
struct ServerRegistry {
    QMutex mutex;
    QSet<QString> examinedFiles;                 // canonical paths already read for metadata
    QHash<QString, QString> fileOfProgId;        // lower-cased progId -> plugin file
    QHash<QString, AutomationServer*> loaded;    // plugin file -> its server instance
    std::vector<std::unique_ptr<QPluginLoader>> loaders;   // kept so the plugins stay loaded

    // Reads the metadata of plugins not seen before; loads none of them.
    void scan()
    {
        // Each library path's "automation" folder is read in name order. A progId already mapped
        // is not remapped, so when two plugins name "Kelvra.BizApp", the first one found keeps it.
        const QStringList paths = QCoreApplication::libraryPaths();
        for (const QString& base : paths) {
            QDir dir(base + QStringLiteral("/automation"));
            if (!dir.exists())
                continue;
            const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& fi : files) {
                // The canonical path makes one file count once when it is reached through two
                // library paths or a link. It is empty for a file that no longer exists.
                const QString path = fi.canonicalFilePath();
                if (path.isEmpty() || examinedFiles.contains(path))
                    continue;
                // The file is recorded before the checks, so a non-library or a foreign plugin is
                // not probed again on later scans.
                examinedFiles.insert(path);
                if (!QLibrary::isLibrary(path))
                    continue;
                // The probe only reads metadata; metaData() does not load the library.
                QPluginLoader probe(path);
                const QJsonObject meta = probe.metaData();
                if (meta.value(QStringLiteral("IID")).toString() != QStringLiteral(KdAutomationServer_iid))
                    continue;
                const QJsonArray ids =
                    meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("progIds")).toArray();
                for (const auto& id : ids) {
                    // Keys are lower-cased so that lookups ignore case: "Kelvra.BizApp" and
                    // "KELVRA.BIZAPP" both find "kelvra.bizapp".
                    const QString key = id.toString().toLower();
                    if (!key.isEmpty() && !fileOfProgId.contains(key))
                        fileOfProgId.insert(key, path);
                }
            }
        }
    }

    AutomationServer* serverFor(const QString& progId)
    {
        const QString key = progId.toLower();
        // The folders are rescanned only on a miss, so a plugin added while running is found the
        // first time its name is asked for. A name still unknown after the scan gives null.
        if (!fileOfProgId.contains(key))
            scan();
        const auto it = fileOfProgId.constFind(key);
        if (it == fileOfProgId.constEnd())
            return nullptr;
        const QString path = *it;
        // There is one server instance per plugin file, shared by all the progIds that file lists.
        if (AutomationServer* s = loaded.value(path))
            return s;
        auto loader = std::make_unique<QPluginLoader>(path);
        QObject* instance = loader->instance();
        auto* server = qobject_cast<AutomationServer*>(instance);
        if (!server)
            throw OleError(QStringLiteral("Cannot load the automation server of \"%1\": %2")
                               .arg(progId, loader->errorString()));
        // The loader is kept only on success. A failed file is not entered in loaded, so a later
        // request tries to load it again.
        loaders.push_back(std::move(loader));
        loaded.insert(path, server);
        return server;
    }
};

ServerRegistry& registry()
{
    static ServerRegistry r;
    return r;
}

} // namespace

Variant createOleObject(const QString& progId)
{
    AutomationServer* server = nullptr;
    {
        ServerRegistry& r = registry();
        // The lock covers only the lookup and load; the server's createObject below runs outside
        // it.
        QMutexLocker lock(&r.mutex);
        server = r.serverFor(progId);
    }
    if (!server)
        throw OleError(QStringLiteral("Invalid class string"));
    // A failure raised by createObject becomes an OleError, and a null object is reported the same
    // way as an unknown name.
    DispatchPtr obj = asOleError([&] { return server->createObject(progId); });
    if (!obj)
        throw OleError(QStringLiteral("Invalid class string"));
    return Variant(obj);
}

// ---------------------------------------------------------------------------------------------
// Packets

namespace detail {

// Carries a packet through a Variant; it answers no member. Not in an anonymous namespace: a
// server plugin holds a copy of this layer of its own, and the program must recognise the carrier
// that the plugin made (type identity across shared objects goes by the class's name).
class PacketCarrier final : public Dispatch {
public:
    explicit PacketCarrier(DataPacketPtr p) : packet(std::move(p)) {}
    // A carrier has no members: any name raises Unknown name.
    Variant invoke(const QString& member, Kind, QList<Variant>&) override { throwUnknownName(member); }
    DataPacketPtr packet;
};

} // namespace detail

using detail::PacketCarrier;

Variant packetVariant(DataPacketPtr packet)
{
    // A null packet is replaced by an empty one, so a carrier made here never hands back null.
    if (!packet)
        packet = std::make_shared<const DataPacket>();
    return Variant(DispatchPtr(std::make_shared<PacketCarrier>(std::move(packet))));
}

bool holdsPacket(const Variant& value)
{
    // Only carrier objects count. A Bytes variant with packet XML gives false here, even though
    // variantPacket accepts it.
    if (value.type() == Variant::Type::Object)
        return dynamic_cast<PacketCarrier*>(value.toObject().get()) != nullptr;
    return false;
}

DataPacketPtr variantPacket(const Variant& value)
{
    if (value.type() == Variant::Type::Object) {
        if (auto* c = dynamic_cast<PacketCarrier*>(value.toObject().get()))
            return c->packet;
    } else if (value.type() == Variant::Type::Bytes) {
        // The XML form is parsed anew on each call.
        return packetFromXml(value.toBytes());
    }
    throw OleError(QStringLiteral("Variant does not hold a data packet"));
}

} // namespace kd
