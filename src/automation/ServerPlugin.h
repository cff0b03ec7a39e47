#pragma once

#include "automation/Dispatch.h"

#include <QtPlugin>

namespace kd {

// What an automation server plugin offers: objects of the program identifiers named in its
// metadata ("progIds": ["Kelvra.BizApp"]).
class AutomationServer {
public:
    virtual ~AutomationServer() = default;
    virtual DispatchPtr createObject(const QString& progId) = 0;
};

} // namespace kd

#define KdAutomationServer_iid "com.pellar.kd.AutomationServer/1.0"
Q_DECLARE_INTERFACE(kd::AutomationServer, KdAutomationServer_iid)
