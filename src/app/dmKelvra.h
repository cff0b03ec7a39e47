#pragma once

#include <QObject>

namespace kd {

class ClientDataSet;

// What the lookup views are bound to: a list's dataset, read only (controls bound to it never put
// the dataset into edit mode).
struct DataSource {
    ClientDataSet* dataSet = nullptr;
    bool autoEdit = false;
};

// The lookup data module: the four lists every import window offers (customers, stock items,
// projects, stock locations), loaded at start-up and again as each import window opens.
class TdmKelvra : public QObject {
    Q_OBJECT
public:
    explicit TdmKelvra(QObject* parent = nullptr);
    ~TdmKelvra() override;

    ClientDataSet* cdsAR_Customer = nullptr;
    ClientDataSet* cdsItem = nullptr;
    ClientDataSet* cdsProject = nullptr;
    ClientDataSet* cdsLocation = nullptr;
    DataSource dsAR_Customer;
    DataSource dsItem;
    DataSource dsProject;
    DataSource dsLocation;

    // Loads the four lists through a server object of its own, released when the load ends. A
    // failing query ends the load there: the lists loaded before it keep their new rows.
    void DataModuleCreate(QObject* Sender);

    // The SQL texts of the four lists, in load order.
    static const char* const CustomerSql;
    static const char* const ItemSql;
    static const char* const ProjectSql;
    static const char* const LocationSql;
};

// The lookup data module, owned by the frame; set before its creation handler runs.
extern TdmKelvra* dmKelvra;

} // namespace kd
