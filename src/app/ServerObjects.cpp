/*
 * Turns each handle method into one automation call on the held object: property puts for the
 * field setters, FindField or Find for lookups, and plain method calls otherwise. Each handle it
 * returns wraps that call's result as it came back.
 */
#include "app/ServerObjects.h"

#include "automation/Dispatch.h"

namespace kd {

void ServerField::setValue(const Variant& value) { olePut(m_object, QStringLiteral("Value"), value); }
void ServerField::setAsString(const QString& value) { olePut(m_object, QStringLiteral("AsString"), Variant(value)); }
void ServerField::setAsFloat(const Variant& value) { olePut(m_object, QStringLiteral("AsFloat"), value); }

ServerField ServerDataSet::field(const QString& name) const
{
    return ServerField(oleCall(m_object, QStringLiteral("FindField"), {Variant(name)}));
}

void ServerDataSet::Append() { oleCall(m_object, QStringLiteral("Append")); }
void ServerDataSet::Post() { oleCall(m_object, QStringLiteral("Post")); }

ServerBizObject ServerBizObject::find(const Variant& server, const QString& name)
{
    QList<Variant> args{Variant(name)};
    // The arguments sit in a named list here, while dataSet passes a temporary list to oleCall.
    return ServerBizObject(oleCallRef(oleGet(server, QStringLiteral("BizObjects")), QStringLiteral("Find"), args));
}

ServerDataSet ServerBizObject::dataSet(const QString& name) const
{
    return ServerDataSet(oleCall(oleGet(m_object, QStringLiteral("DataSets")), QStringLiteral("Find"), {Variant(name)}));
}

// New and Save pass no arguments, and what the server answers is dropped.
void ServerBizObject::New() { oleCall(m_object, QStringLiteral("New")); }
void ServerBizObject::Save() { oleCall(m_object, QStringLiteral("Save")); }

} // namespace kd
