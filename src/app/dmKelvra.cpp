// The lookup data module. The entry makes it (owned by the frame) right after the frame's start-up
// work and calls DataModuleCreate, which loads the four lists in this order: customers, stock items,
// projects, stock locations, each through one query of the module's own server object. Every new
// import window calls DataModuleCreate again as the first step of its creation.

#include "app/dmKelvra.h"

#include "app/ServerCalls.h"
#include "automation/Dispatch.h"
#include "data/ClientDataSet.h"

namespace kd {

TdmKelvra* dmKelvra = nullptr;

const char* const TdmKelvra::CustomerSql =
    "SELECT Code,CompanyName,CurrencyCode FROM AR_Customer WHERE Status NOT IN ('I', 'S') ORDER BY Code";
const char* const TdmKelvra::ItemSql = "SELECT Code, Description, BALSQTY FROM ST_ITEM WHERE IsActive = 'T' ORDER BY Code";
const char* const TdmKelvra::ProjectSql = "SELECT Code, Description FROM PROJECT WHERE IsActive = 'T' ORDER BY Code";
const char* const TdmKelvra::LocationSql =
    "SELECT Code, Description, Attention FROM ST_LOCATION WHERE IsActive = 'T' ORDER BY Code";

TdmKelvra::TdmKelvra(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmKelvra"));
    auto make = [this](const char* name, DataSource& source) {
        auto* ds = new ClientDataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        source.dataSet = ds;
        source.autoEdit = false;
        return ds;
    };
    cdsAR_Customer = make("cdsAR_Customer", dsAR_Customer);
    cdsItem = make("cdsItem", dsItem);
    cdsProject = make("cdsProject", dsProject);
    cdsLocation = make("cdsLocation", dsLocation);
}

TdmKelvra::~TdmKelvra()
{
    if (dmKelvra == this)
        dmKelvra = nullptr;
}

void TdmKelvra::DataModuleCreate(QObject* /*Sender*/)
{
    // The module's own server object, neither the frame's nor a window's: it lives only while the
    // load runs, and goes also when a query fails.
    const Variant server = createOleObject(QStringLiteral("Kelvra.BizApp"));
    cdsAR_Customer->setData(executeSql(server, QString::fromLatin1(CustomerSql)));
    cdsItem->setData(executeSql(server, QString::fromLatin1(ItemSql)));
    cdsProject->setData(executeSql(server, QString::fromLatin1(ProjectSql)));
    cdsLocation->setData(executeSql(server, QString::fromLatin1(LocationSql)));
}

} // namespace kd
