/*
 * Members are stored in a hash keyed by Name, which ignores case. invoke finds the member and
 * dispatches on the kind. A get falls back to the method and a method call falls back to the
 * getter, so a member used without arguments works whichever was registered. Registering a name
 * again overwrites only the parts that call sets, so one name can hold both a property and a
 * method.
 */
#include "automation/DispatchObject.h"

#include "core/Errors.h"

namespace kd {

// Member names are ASCII as a rule: those fold here without a call per character.
size_t qHash(const DispatchObject::Name& name, size_t seed) noexcept
{
    size_t h = seed;
    for (const QChar c : name.text) {
        const char16_t u = c.unicode();
        // ASCII capitals are folded by adding 0x20 ('A' 0x41 becomes 'a' 0x61); other characters
        // are case-folded. Names that compare equal ignoring case hash alike.
        const char16_t folded = u < 0x80 ? (u >= u'A' && u <= u'Z' ? char16_t(u + 0x20) : u) : c.toCaseFolded().unicode();
        h = h * 31 + folded;
    }
    return h;
}

void DispatchObject::addProperty(const QString& name, Getter get, Setter set)
{
    // operator[] creates the member on first use. The setter is overwritten too: an empty Setter
    // makes an existing property read-only.
    Member& m = m_members[Name{name}];
    m.get = std::move(get);
    m.set = std::move(set);
}

void DispatchObject::addMethod(const QString& name, int minArgs, int maxArgs, Method call)
{
    Member& m = m_members[Name{name}];
    m.call = std::move(call);
    m.minArgs = minArgs;
    m.maxArgs = maxArgs;
}

Variant DispatchObject::invoke(const QString& member, Kind kind, QList<Variant>& args)
{
    const auto it = m_members.constFind(Name{member});
    if (it == m_members.constEnd())
        throwUnknownName(member);
    const Member& m = *it;
    auto callMethod = [&]() -> Variant {
        // The bounds are inclusive: a method registered with 1 to 3 arguments accepts 1, 2 or 3.
        if (args.size() < m.minArgs || args.size() > m.maxArgs)
            throwBadParamCount(member);
        return m.call(args);
    };
    switch (kind) {
    case Kind::PropertyPut:
        if (!m.set)
            throw OleError(QStringLiteral("Property \"%1\" is read-only").arg(member));
        if (args.size() != 1)
            throwBadParamCount(member);
        m.set(args.front());
        return {};
    case Kind::PropertyGet:
        // A get prefers the getter, which takes no arguments.
        if (m.get) {
            if (!args.isEmpty())
                throwBadParamCount(member);
            return m.get();
        }
        if (m.call)
            return callMethod();
        break;
    case Kind::Method:
        if (m.call)
            return callMethod();
        if (m.get) {
            if (!args.isEmpty())
                throwBadParamCount(member);
            return m.get();
        }
        break;
    }
    // Only a setter: reading a write-only property.
    throw OleError(QStringLiteral("Property \"%1\" is write-only").arg(member));
}

} // namespace kd
