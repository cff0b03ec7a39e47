#pragma once

// A recorder in front of an accounting server object: every member that the program invokes on it,
// or on an object reached through it, is added to a log in order before the call goes on to the
// server. Data packets pass unwrapped, so the program reads query results as before.
//   "ComServer MainDataSet.FindField(DocNo)"      a call or read, with its arguments
//   "ComServer DocNo.AsString = A1 (UnicodeString)" a property put, with the value's type
// An object is named by the first argument that found it (or by the member that read it).

#include "automation/Dispatch.h"

#include <QString>
#include <QStringList>
#include <memory>

class CallRecorder : public kd::Dispatch {
public:
    // Puts a recorder in front of server; its calls are logged under root.
    static std::shared_ptr<QStringList> wrap(kd::Variant& server, const QString& root,
                                             std::shared_ptr<QStringList> log = std::make_shared<QStringList>())
    {
        server = kd::Variant(kd::DispatchPtr(std::make_shared<CallRecorder>(server, root, root, log)));
        return log;
    }

    CallRecorder(kd::Variant inner, QString root, QString name, std::shared_ptr<QStringList> log)
        : m_inner(std::move(inner)), m_root(std::move(root)), m_name(std::move(name)), m_log(std::move(log))
    {
    }

    kd::Variant invoke(const QString& member, Kind kind, QList<kd::Variant>& args) override
    {
        const QString prefix = (m_root.isEmpty() ? QString() : m_root + u' ')
                               + (m_name == m_root ? QString() : m_name + u'.') + member;
        if (kind == Kind::PropertyPut) {
            const kd::Variant& v = args.value(0);
            m_log->append(prefix + QStringLiteral(" = ") + v.toStringOrEmpty() + QStringLiteral(" (")
                          + kd::Variant::typeName(v.type()) + u')');
        } else {
            QStringList texts;
            for (const kd::Variant& a : args)
                texts << a.toStringOrEmpty();
            m_log->append(prefix + u'(' + texts.join(u',') + u')');
        }
        kd::Variant result = m_inner.toObject()->invoke(member, kind, args);
        if (result.isObject() && !kd::holdsPacket(result)) {
            const QString name = args.isEmpty() ? member : args.first().toStringOrEmpty();
            result = kd::Variant(kd::DispatchPtr(std::make_shared<CallRecorder>(result, m_root, name, m_log)));
        }
        return result;
    }

private:
    kd::Variant m_inner;
    QString m_root;
    QString m_name;
    std::shared_ptr<QStringList> m_log;
};
