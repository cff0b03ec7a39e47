#pragma once

#include "automation/Dispatch.h"

#include <QHash>
#include <functional>

namespace kd {

// A Dispatch whose members are registered by name: properties with a getter and an optional
// setter, and methods with their argument counts. Names match without regard to case, as late
// binding matches them. A member read without arguments is served as method-or-property-get.
class DispatchObject : public Dispatch {
public:
    using Getter = std::function<Variant()>;
    using Setter = std::function<void(const Variant&)>;
    using Method = std::function<Variant(QList<Variant>& args)>;

    Variant invoke(const QString& member, Kind kind, QList<Variant>& args) override;

protected:
    void addProperty(const QString& name, Getter get, Setter set = {});
    void addMethod(const QString& name, int minArgs, int maxArgs, Method call);
    void addMethod(const QString& name, int argCount, Method call) { addMethod(name, argCount, argCount, std::move(call)); }

private:
    struct Member {
        Getter get;
        Setter set;
        Method call;
        int minArgs = 0;
        int maxArgs = 0;
    };
    // A member name that hashes and compares without regard to case, so that a call finds its
    // member without making an upper-cased copy of the name.
    struct Name {
        QString text;
        // A call mostly spells the name as it was registered: that compares without folding.
        bool operator==(const Name& other) const
        {
            return text == other.text || text.compare(other.text, Qt::CaseInsensitive) == 0;
        }
    };
    friend size_t qHash(const Name& name, size_t seed) noexcept;
    QHash<Name, Member> m_members;
};

} // namespace kd
