#pragma once

#include "core/Variant.h"
#include "data/DataPacket.h"

#include <QList>
#include <QString>
#include <memory>

namespace kd {

// An automation object invoked by member name, as late binding calls it.
class Dispatch : public std::enable_shared_from_this<Dispatch> {
public:
    enum class Kind {
        Method,       // a call with arguments
        PropertyGet,  // read a property (a member with no arguments is read as method-or-get)
        PropertyPut   // write a property: args holds the one new value
    };

    virtual ~Dispatch() = default;

    // Invokes a member. Arguments are passed by reference: a server may write back into them.
    // An unknown member, a wrong argument count or a server failure raises OleError; a server's
    // error text is the server's own description.
    virtual Variant invoke(const QString& member, Kind kind, QList<Variant>& args) = 0;
};

// Late-bound calls on a variant that holds an automation object. A value that is not an object
// raises OleError naming the member.
//   Variant rows = oleCall(oleGet(bizApp, "DBManager"), "Execute", {sql});
Variant oleGet(const Variant& object, const QString& member);
void olePut(const Variant& object, const QString& member, const Variant& value);
Variant oleCall(const Variant& object, const QString& member, QList<Variant> args = {});
// As oleCall, with the arguments by reference (the server may change them).
Variant oleCallRef(const Variant& object, const QString& member, QList<Variant>& args);

// Finds the automation server registered under progId (a Qt plugin in the "automation" folder of
// the plugin search path whose metadata names it) and creates an object of it. No such server:
// OleError "Invalid class string".
Variant createOleObject(const QString& progId);


// ---- Data packets across automation calls
// A server hands a query's rows back as a Variant holding a small object that carries the packet
// whole (fields with their types and widths, and the rows), without copying or re-encoding it:
//   Variant v = oleCallRef(oleGet(bizApp, "DBManager"), "Execute", args);
//   cds->setData(variantPacket(v));
// variantPacket also takes a Variant of Bytes holding the packet's XML form (packetToXml), and
// raises OleError "Variant does not hold a data packet" for any other value.
Variant packetVariant(DataPacketPtr packet);
DataPacketPtr variantPacket(const Variant& value);
bool holdsPacket(const Variant& value);

// ---- Late-binding errors, with the texts that servers and callers share
[[noreturn]] void throwUnknownName(const QString& member);        // Unknown name "<member>"
[[noreturn]] void throwNotAnObject(const QString& member);        // call of <member> on a non-object
[[noreturn]] void throwBadParamCount(const QString& member);      // Invalid number of parameters

} // namespace kd
