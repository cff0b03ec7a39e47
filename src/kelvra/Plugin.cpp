/*
 * Exposes the automation server as a Qt plugin: createObject returns a new BizApp for the ProgID
 * "Kelvra.BizApp", matched without regard to case, and refuses any other class string with an
 * OleError.
 */
#include "automation/ServerPlugin.h"
#include "core/Errors.h"
#include "kelvra/Server.h"

#include <QObject>

namespace kd::kelvra {

// The automation server plugin of "Kelvra.BizApp".
class KelvraServerPlugin : public QObject, public kd::AutomationServer {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KdAutomationServer_iid FILE "kelvra_bizapp.json")
    Q_INTERFACES(kd::AutomationServer)

public:
    DispatchPtr createObject(const QString& progId) override
    {
        if (progId.compare(QStringLiteral("Kelvra.BizApp"), Qt::CaseInsensitive) != 0)
            throw OleError(QStringLiteral("Invalid class string"));
        return createBizApp();
    }
};

} // namespace kd::kelvra

#include "Plugin.moc"
