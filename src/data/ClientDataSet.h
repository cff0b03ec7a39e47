#pragma once

#include "data/DataPacket.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kd {

class ClientDataSet;

// A field of a dataset: reads and writes the value of the current record (or of the record being
// edited). Writing needs the dataset in Edit or Insert state ("Dataset not in edit or insert mode").
class Field {
public:
    const FieldDef& def() const;
    const QString& fieldName() const { return def().name; }
    QString displayLabel() const;          // the label, or the field name when it has none
    FieldType dataType() const { return def().type; }
    int size() const { return def().size; }
    int index() const { return m_index; }
    ClientDataSet* dataSet() const { return m_dataSet; }

    bool isNull() const;
    Variant value() const;                 // Null when the field has no value
    void setValue(const Variant& v);       // converted to the field's type; Null/Empty clears
    void clear();

    QString asString() const;              // "" for Null; memo/blob bytes decoded with the ANSI code page
    void setAsString(const QString& s);    // "" clears a non-text field; text is cut to the width
    std::int32_t asInteger() const;
    void setAsInteger(std::int32_t v);
    double asFloat() const;
    void setAsFloat(double v);
    Currency asCurrency() const;
    void setAsCurrency(Currency v);
    Decimal asBcd() const;
    void setAsBcd(const Decimal& v);
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime& v);
    QByteArray asBytes() const;            // blob bytes; text as ANSI bytes
    void setAsBytes(const QByteArray& v);
    // The cell text a grid shows: dates in the short date format, numbers in the regional format.
    QString displayText() const;

private:
    friend class ClientDataSet;
    Field(ClientDataSet* ds, int index) : m_dataSet(ds), m_index(index) {}
    const Variant& held() const;           // the value in place, for the readers above
    ClientDataSet* m_dataSet;
    int m_index;
};

// The in-memory table behind lookups, documents and the options: fields, a cursor, edit states, a
// change log, a key filter, an index, a master/detail range and data packets.
//
// The visible records are the stored records, restricted by the filter and by the master range and
// ordered by the index; record numbers (from 1) and row positions (from 0) count visible records.
class ClientDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit ClientDataSet(QObject* parent = nullptr);
    ~ClientDataSet() override;

    // Name used in error texts ("cdsMain: Field 'X' not found"); the objectName.
    QString name() const { return objectName(); }

    // ---- structure
    QList<FieldDef>& fieldDefs();                 // persistent definitions; change only while closed
    const QList<FieldDef>& fieldDefs() const;
    void createDataSet();                         // opens empty with the field definitions
    void open();                                  // as createDataSet() when no data was given
    void close();                                 // drops the records
    bool active() const;
    State state() const;
    int fieldCount() const;
    Field* fields(int index);
    Field* findField(const QString& name);        // without regard to case; nullptr when absent
    Field* fieldByName(const QString& name);      // DataSetError "<name>: Field '<field>' not found"
    // The dataset's whole data as a packet (pending edit not included; the change log is merged).
    DataPacketPtr data() const;
    // Takes a packet whole: its fields become the field definitions, its rows the records. Opens.
    void setData(DataPacketPtr packet);
    void emptyDataSet();                          // deletes every record, stays open
    void loadFromFile(const QString& fileName);   // XML packet file; FileError / DataSetError
    QByteArray xmlData() const;                   // packetToXml(*data()); closed: DataSetError

    // ---- cursor
    int recordCount() const;                      // visible records
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const;                            // 1-based; 0 when empty; -1 while inserting at end
    void setRecNo(int recNo);                     // out of range: ignored
    void first();
    void last();
    void next();                                  // past the last record sets eof()
    void prior();
    bool eof() const;
    bool bof() const;
    // Value of a visible record without moving the cursor (row from 0); the model reads cells so.
    Variant valueAt(int row, int field) const;
    QString displayTextAt(int row, int field) const;

    // ---- editing
    void append();                                // BeforeInsert, new record with defaults, OnNewRecord
    void edit();                                  // closed: "Cannot perform this operation on a closed dataset"
    void post();                                  // not editing: "Dataset not in edit or insert mode"; AfterPost
    void cancel();
    void deleteRecord();                          // the current record; empty: DataSetError
    bool modified() const;                        // the record being edited has a changed field
    void checkBrowseMode();                       // posts a modified edit, cancels an unmodified one

    // ---- change log
    int changeCount() const;
    void mergeChangeLog();

    // ---- filter: "Upper(Field)='VALUE'" or "Field='VALUE'" (quotes doubled inside), with blanks
    // around allowed. Matching is exact on the (upper-cased a-z) text.
    void setFilter(const QString& expression);    // DataSetError on an expression it cannot read
    QString filter() const;
    void setFiltered(bool on);
    bool filtered() const;

    // ---- index and master/detail
    void setIndexFieldNames(const QString& names);   // ';'-separated; stable ascending order
    QString indexFieldNames() const;
    void setMasterSource(ClientDataSet* master);     // the master dataset (the data source's dataset)
    ClientDataSet* masterSource() const;
    void setMasterFields(const QString& names);      // ';'-separated; empty: no range
    QString masterFields() const;

    // ---- controls
    void disableControls();                       // nested; holds every notification
    void enableControls();                        // at the last one: one dataSetChanged()
    bool controlsDisabled() const;

    // ---- events
    std::function<void(ClientDataSet&)> beforeInsert;
    std::function<void(ClientDataSet&)> onNewRecord;
    std::function<void(ClientDataSet&)> afterPost;
    std::function<void(ClientDataSet&)> afterScroll;

signals:
    // Row positions count visible records from 0. None is sent while controls are disabled.
    void dataSetChanged();                 // structure, range, order or many records changed: reset
    void recordChanged(int row);           // a record's values changed
    void recordInserted(int row);          // a record was appended or inserted at row
    void recordRemoved(int row);
    void cursorMoved(int row);             // the current record is now row (-1: none)
    void stateChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend class Field;
};

} // namespace kd
