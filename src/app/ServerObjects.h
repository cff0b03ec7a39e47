#pragma once

// The accounting server's business objects, datasets and fields as small typed handles over the
// automation calls. Each method is one call of the member of the same name, made when the method
// is called, so the server sees the calls in the order the program makes them:
//   ServerBizObject doc = ServerBizObject::find(server, "SL_IV");   // BizObjects, Find
//   ServerDataSet header = doc.dataSet("MainDataSet");              // DataSets, Find
//   doc.New();
//   header.field("DocNo").setAsString(number);                      // FindField, AsString
//   doc.Save();
// Nothing is cached: a field is found again at every field() call. Failures rise as OleError.

#include "core/Variant.h"

#include <QString>

namespace kd {

// A field object that FindField returned: one property put per setter.
class ServerField {
public:
    explicit ServerField(Variant object) : m_object(std::move(object)) {}
    void setValue(const Variant& value);
    void setAsString(const QString& value);
    void setAsFloat(const Variant& value);    // put as the variant holds it
private:
    Variant m_object;
};

// A dataset of a business object.
class ServerDataSet {
public:
    explicit ServerDataSet(Variant object) : m_object(std::move(object)) {}
    ServerField field(const QString& name) const;    // FindField
    void Append();
    void Post();
private:
    Variant m_object;
};

// A business object of the server.
class ServerBizObject {
public:
    explicit ServerBizObject(Variant object) : m_object(std::move(object)) {}
    // BizObjects read on the server object, then Find with the name passed by reference. What
    // Find answers is taken as it comes; a call on something that is no object fails there.
    static ServerBizObject find(const Variant& server, const QString& name);
    // DataSets read anew, then Find with the dataset's name.
    ServerDataSet dataSet(const QString& name) const;
    void New();
    void Save();
    const Variant& object() const { return m_object; }
private:
    Variant m_object;
};

} // namespace kd
