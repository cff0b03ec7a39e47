#pragma once

#include "core/Variant.h"
#include "data/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <vector>

namespace kd {

class ClientDataSet;

// QVariant forms of dataset values for views and editors: text as QString, integers as qlonglong,
// floats as double, currency and BCD as their exact text in the regional format, dates as QDate,
// date-times as QDateTime, blobs as QByteArray, Null as an invalid QVariant.
QVariant toQVariant(const Variant& value);

// A table model over a ClientDataSet that follows the dataset both ways. Rows are the dataset's
// visible records, read on demand through valueAt/displayTextAt, so opening a view on a large
// dataset touches only the rows on screen. Writing a cell moves the dataset to the row, puts the
// record into edit mode, sets the field and posts. While the dataset's controls are disabled it sends
// nothing; enableControls' one dataSetChanged() resets the model.
//
// Columns are the dataset's fields, or the list given to setColumns() (a field name per column; a
// name the dataset does not have gives an empty column).
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The value as the dataset holds it (a kd::Variant inside a QVariant).
    static constexpr int ValueRole = Qt::UserRole + 1;
    // The row's record number in the dataset (from 1).
    static constexpr int RecNoRole = Qt::UserRole + 2;
    // The column's field type (a kd::FieldType as int); invalid when the column has no field. Editors
    // ask the index for it, so they work behind a proxy model as well.
    static constexpr int FieldTypeRole = Qt::UserRole + 3;

    struct Column {
        QString fieldName;
        QString caption;               // used when hasCaption
        bool hasCaption = false;       // otherwise the field's display label
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QString displayFormat;         // number pattern of the core layer; empty: the field's own text
        bool readOnly = false;         // the view opens no editor on it
        int field = -1;                // resolved field index
    };

    explicit DataSetModel(ClientDataSet* dataSet, QObject* parent = nullptr);
    ~DataSetModel() override;

    ClientDataSet* dataSet() const { return m_ds; }

    void setColumns(const QList<Column>& columns);   // empty: every field of the dataset
    const QList<Column>& columns() const { return m_effective; }   // the columns in use
    int fieldIndex(int column) const;                // field of a model column, -1 when none

    // Incremental filter: only rows whose text in fieldName starts with text (without regard to
    // case) are shown. An empty text shows every row.
    void setRowFilter(const QString& fieldName, const QString& text);
    QString rowFilterText() const { return m_filterText; }
    bool rowFiltered() const { return !m_filterText.isEmpty(); }
    int sourceRow(int row) const;                    // dataset row (from 0) of a model row
    int modelRow(int sourceRow) const;               // -1 when the row is filtered out
    int currentRow() const;                          // model row of the dataset's current record

    // The whole model read-only (a grid whose editing is switched off).
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }

    // The indicator character shown in the vertical header of the current row.
    void setShowIndicator(bool on) { m_indicator = on; }

    // Cell value and text without QVariant (footers, hints, lookups).
    Variant valueAt(int row, int column) const;
    QString textAt(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Writes a cell the way an editor does: move, edit, set, post. Throws the dataset's errors;
    // setData reports them through writeFailed instead.
    void writeCell(int row, int column, const QVariant& value);

signals:
    // The dataset's current record moved to this model row (-1: none or filtered out).
    void currentRowChanged(int row);
    // A cell write was refused (the record's edit is dropped); the view's owner shows the text.
    void writeFailed(const QString& text);

private:
    QVariant cellData(const QModelIndex& index, int role) const;
    void reset();
    void resolveColumns();
    void rebuildFilter();
    void onDataSetChanged();
    void onRecordChanged(int row);
    void onRecordInserted(int row);
    void onRecordRemoved(int row);
    void onCursorMoved(int row);
    void onStateChanged();
    bool inRange(int sourceRow) const;

    QPointer<ClientDataSet> m_ds;
    QList<Column> m_columns;        // as given
    QList<Column> m_effective;      // the columns in use (given, or one per field)
    int m_rows = 0;                 // rows as last announced to views
    bool m_active = false;
    bool m_indicator = true;
    bool m_readOnly = false;
    int m_current = -1;             // model row of the current record as last announced
    QString m_filterField, m_filterText;
    std::vector<int> m_map;         // model row -> dataset row while filtered
    // The dataset announces an insert or a removal after it happened; until the views have been told
    // (between begin and end), model rows still show the rows as they were.
    int m_pending = 0;              // +1 insert, -1 removal, 0 none
    int m_pendingRow = -1;
};

} // namespace kd

Q_DECLARE_METATYPE(kd::Variant)
