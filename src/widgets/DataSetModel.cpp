/*
 * Presents a ClientDataSet as a flat Qt table, reading cells on demand by dataset row and
 * resolving each column to a field index. An optional prefix filter maps model rows to dataset
 * rows through an ascending list. The dataset's signals drive the model: unfiltered inserts and
 * removals are announced row by row, while changes under a filter, a switch of active state or a
 * dataset-wide change reset it. m_rows and m_current hold what views were last told, and m_pending
 * lets sourceRow answer in the old layout while an insert or removal sits between its begin and
 * end calls. Edits go through writeCell, and setData turns its exceptions into a cancelled edit
 * and a writeFailed signal.
 */
#include "widgets/DataSetModel.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"

#include <algorithm>

namespace kd {

// Empty, Null and Object all become an invalid QVariant.
QVariant toQVariant(const Variant& v)
{
    switch (v.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
    case Variant::Type::Object:
        return {};
    case Variant::Type::Boolean: return v.toBool();
    case Variant::Type::Int8:
    case Variant::Type::Int16:
    case Variant::Type::Int32:
    case Variant::Type::Int64: return qlonglong(v.toInt64());
    case Variant::Type::Double: return v.toDouble();
    // Currency and Decimal go out as regional text rather than double, so views see their exact
    // digits.
    case Variant::Type::Currency: return v.toCurrency().toString(Regional::current());
    case Variant::Type::Decimal: return v.toDecimal().toString(Regional::current());
    // A value at exactly midnight becomes a QDate and any other time a QDateTime, so a date-time
    // stored at midnight cannot be told apart from a plain date.
    case Variant::Type::Date: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date();
        return dt;
    }
    case Variant::Type::String: return v.toString();
    case Variant::Type::Bytes: return v.toBytes();
    }
    // Reached for any type the switch does not list.
    return {};
}

namespace {

bool isNumericField(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Bcd: return true;
    default: return false;
    }
}

// Currency and integers are turned into Decimal before formatting, and any non-numeric type gives
// an empty string.
QString formatted(const QString& pattern, const Variant& v)
{
    const Regional& r = Regional::current();
    switch (v.type()) {
    case Variant::Type::Double: return r.formatNumber(pattern, v.toDouble());
    case Variant::Type::Currency: return r.formatNumber(pattern, Decimal::fromCurrency(v.toCurrency()));
    case Variant::Type::Decimal: return r.formatNumber(pattern, v.toDecimal());
    case Variant::Type::Int8:
    case Variant::Type::Int16:
    case Variant::Type::Int32:
    case Variant::Type::Int64: return r.formatNumber(pattern, Decimal::fromInt(v.toInt64()));
    default: return {};
    }
}

} // namespace

DataSetModel::DataSetModel(ClientDataSet* dataSet, QObject* parent) : QAbstractTableModel(parent), m_ds(dataSet)
{
    // Signals are connected only when a dataset is given; without one the model keeps zero rows
    // and zero columns.
    if (m_ds) {
        connect(m_ds, &ClientDataSet::dataSetChanged, this, &DataSetModel::onDataSetChanged);
        connect(m_ds, &ClientDataSet::recordChanged, this, &DataSetModel::onRecordChanged);
        connect(m_ds, &ClientDataSet::recordInserted, this, &DataSetModel::onRecordInserted);
        connect(m_ds, &ClientDataSet::recordRemoved, this, &DataSetModel::onRecordRemoved);
        connect(m_ds, &ClientDataSet::cursorMoved, this, &DataSetModel::onCursorMoved);
        connect(m_ds, &ClientDataSet::stateChanged, this, &DataSetModel::onStateChanged);
        // The QPointer turns null when the dataset dies, and the model drops to no rows and no
        // columns so views stop asking for cells.
        connect(m_ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = 0;
            m_active = false;
            m_effective.clear();
            m_map.clear();
            endResetModel();
        });
    }
    resolveColumns();
    rebuildFilter();
    m_active = m_ds && m_ds->active();
    // Unfiltered, the row count is the dataset's record count; filtered, it is the number of
    // matches that rebuildFilter collected.
    m_rows = m_active ? (rowFiltered() ? int(m_map.size()) : m_ds->recordCount()) : 0;
    m_current = currentRow();
}

DataSetModel::~DataSetModel() = default;

void DataSetModel::setColumns(const QList<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    resolveColumns();
    rebuildFilter();
    m_rows = m_active ? (rowFiltered() ? int(m_map.size()) : m_ds->recordCount()) : 0;
    endResetModel();
}

void DataSetModel::setReadOnly(bool on)
{
    if (m_readOnly == on)
        return;
    m_readOnly = on;
    // Editability is reported through flags, so every cell is announced as changed, with an empty
    // role list meaning all roles, and views requery it.
    if (m_rows > 0 && !m_effective.isEmpty())
        emit dataChanged(index(0, 0), index(m_rows - 1, int(m_effective.size()) - 1), {});
}

void DataSetModel::resolveColumns()
{
    m_effective.clear();
    // With no given columns, each dataset field gets a column and numeric fields are
    // right-aligned; an inactive dataset gives no columns.
    if (m_columns.isEmpty()) {
        if (m_ds && m_ds->active()) {
            for (int i = 0; i < m_ds->fieldCount(); ++i) {
                Column c;
                c.fieldName = m_ds->fields(i)->fieldName();
                c.field = i;
                if (isNumericField(m_ds->fields(i)->dataType()))
                    c.alignment = Qt::AlignRight | Qt::AlignVCenter;
                m_effective.append(c);
            }
        }
        return;
    }
    m_effective = m_columns;
    // Names are matched again on every resolve, and an empty or unknown name leaves field at -1,
    // so the column reads as null, shows empty and is never editable.
    for (Column& c : m_effective) {
        c.field = -1;
        if (m_ds && m_ds->active() && !c.fieldName.isEmpty())
            if (Field* f = m_ds->findField(c.fieldName))
                c.field = f->index();
    }
}

int DataSetModel::fieldIndex(int column) const
{
    return column >= 0 && column < m_effective.size() ? m_effective[column].field : -1;
}

void DataSetModel::setRowFilter(const QString& fieldName, const QString& text)
{
    // The field name is compared without regard to case and the text exactly, and an unchanged
    // filter sends no reset.
    if (fieldName.compare(m_filterField, Qt::CaseInsensitive) == 0 && text == m_filterText)
        return;
    beginResetModel();
    m_filterField = fieldName;
    m_filterText = text;
    rebuildFilter();
    m_rows = m_active ? (rowFiltered() ? int(m_map.size()) : m_ds->recordCount()) : 0;
    m_current = currentRow();
    endResetModel();
    // This is sent after every filter change, whether or not the current row moved.
    emit currentRowChanged(m_current);
}

void DataSetModel::rebuildFilter()
{
    m_map.clear();
    // The map stays empty when unfiltered, when inactive, or when the filter field is unknown; in
    // that last case rowFiltered() is still true, so the model shows no rows.
    if (!rowFiltered() || !m_ds || !m_ds->active())
        return;
    Field* f = m_ds->findField(m_filterField);
    if (!f)
        return;
    const int field = f->index();
    const int n = m_ds->recordCount();
    // Rows are scanned in order, so m_map is ascending, which modelRow's binary search needs; for
    // example, rows "Ab", "b" and "aC" with text "a" give {0, 2}.
    for (int r = 0; r < n; ++r)
        if (m_ds->displayTextAt(r, field).startsWith(m_filterText, Qt::CaseInsensitive))
            m_map.push_back(r);
}

int DataSetModel::sourceRow(int row) const
{
    if (row < 0)
        return -1;
    // During an insert at row 2 the dataset already holds the new record there, so model row 2
    // reads dataset row 3 until the views are told. During a removal at row 2, model row 2 reads
    // -1 and later rows read one lower.
    if (!rowFiltered()) {
        if (m_pending > 0 && row >= m_pendingRow)
            return row + 1;
        if (m_pending < 0 && row >= m_pendingRow)
            return row == m_pendingRow ? -1 : row - 1;
        return row;
    }
    // A model row past the end of the map has no dataset row.
    return row < int(m_map.size()) ? m_map[size_t(row)] : -1;
}

int DataSetModel::modelRow(int src) const
{
    if (src < 0)
        return -1;
    // Unfiltered, rows map one to one, bounded by the count last announced.
    if (!rowFiltered())
        return src < m_rows ? src : -1;
    // A dataset row that is absent from the map is filtered out and gives -1.
    auto it = std::lower_bound(m_map.begin(), m_map.end(), src);
    return it != m_map.end() && *it == src ? int(it - m_map.begin()) : -1;
}

int DataSetModel::currentRow() const
{
    if (!m_ds || !m_ds->active())
        return -1;
    // recNo counts from 1 and the model from 0, so record 5 is model row 4; any recNo below 1
    // gives -1.
    int rec = m_ds->recNo();
    if (rec == -1 && m_ds->state() == ClientDataSet::State::Insert)
        rec = m_ds->recordCount();   // inserting at the end: the last row
    return rec > 0 ? modelRow(rec - 1) : -1;
}

bool DataSetModel::inRange(int src) const
{
    // Checked against the dataset's live count rather than m_rows, so reads between a change and
    // its announcement stay inside the data.
    return m_ds && m_ds->active() && src >= 0 && src < m_ds->recordCount();
}

Variant DataSetModel::valueAt(int row, int column) const
{
    const int src = sourceRow(row);
    const int field = fieldIndex(column);
    if (field < 0 || !inRange(src))
        return Variant::null();
    return m_ds->valueAt(src, field);
}

QString DataSetModel::textAt(int row, int column) const
{
    const int src = sourceRow(row);
    const int field = fieldIndex(column);
    if (field < 0 || !inRange(src))
        return {};
    const Column& c = m_effective[column];
    // The column's pattern applies only to numeric values; other values, and columns without a
    // pattern, use the field's own display text.
    if (!c.displayFormat.isEmpty()) {
        const Variant v = m_ds->valueAt(src, field);
        if (v.isNumeric())
            return formatted(c.displayFormat, v);
    }
    return m_ds->displayTextAt(src, field);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_effective.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // Indexes that are invalid or have a parent are rejected before any dataset access.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Views ask from inside their paint and event handlers: a value that cannot be shown shows empty.
    try {
        return cellData(index, role);
    } catch (const std::exception&) {
        return {};
    }
}

QVariant DataSetModel::cellData(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return textAt(index.row(), index.column());
    case Qt::EditRole: {
        // Editors edit text: blob bytes reach them decoded with the ANSI code page, the way the
        // field's text reads and writes them, so that a value survives an edit unchanged.
        const Variant v = valueAt(index.row(), index.column());
        if (v.type() == Variant::Type::Bytes)
            return fromAnsi(v.toBytes());
        return toQVariant(v);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_effective[index.column()].alignment);
    case ValueRole:
        return QVariant::fromValue(valueAt(index.row(), index.column()));
    case RecNoRole: {
        const int src = sourceRow(index.row());
        // Record numbers count from 1, and 0 means the model row has no dataset row.
        return src >= 0 ? src + 1 : 0;
    }
    case FieldTypeRole: {
        const int field = fieldIndex(index.column());
        if (field < 0 || !m_ds || !m_ds->active())
            return {};
        return int(m_ds->fields(field)->dataType());
    }
    default:
        return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Editable needs all three: the model is not read-only, the column has a field, and the column
    // itself is not read-only.
    if (!m_readOnly && fieldIndex(index.column()) >= 0 && !m_effective[index.column()].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_effective.size())
            return {};
        const Column& c = m_effective[section];
        // The caption is also the header's hint, so a caption cut by a narrow column can be read whole.
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            // An explicit caption wins, even an empty one; then the field's display label; a
            // column without a field shows its field name.
            if (c.hasCaption)
                return c.caption;
            if (c.field >= 0 && m_ds)
                return m_ds->fields(c.field)->displayLabel();
            return c.fieldName;
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
    if (role == Qt::DisplayRole) {
        // Only the current row gets text, and only with the indicator on: "I" in Edit, "*" in
        // Insert and an arrow otherwise; every other row gets an empty string.
        if (!m_indicator || section != m_current || !m_ds)
            return QString();
        switch (m_ds->state()) {
        case ClientDataSet::State::Edit: return QStringLiteral("I");
        case ClientDataSet::State::Insert: return QStringLiteral("*");
        default: return QString(QChar(0x25B6));   // the focused record
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

void DataSetModel::writeCell(int row, int column, const QVariant& value)
{
    const int src = sourceRow(row);
    const int fieldNo = fieldIndex(column);
    if (fieldNo < 0 || !inRange(src))
        return;
    // Dataset row 3 is record 4, and the cursor is moved only when it is elsewhere.
    if (m_ds->recNo() != src + 1)
        m_ds->setRecNo(src + 1);
    // Only Browse is switched to Edit, so a record already in Edit or Insert keeps its state
    // through the write.
    if (m_ds->state() == ClientDataSet::State::Browse)
        m_ds->edit();
    Field* f = m_ds->fields(fieldNo);
    const FieldType t = f->dataType();
    // An invalid or null value clears the field, and bytes go in raw only to Blob fields. Dates
    // become date variants except in String and Memo fields, which take them as text, and a bool
    // stays a bool only for Boolean fields.
    if (!value.isValid() || value.isNull()) {
        f->clear();
    } else if (t == FieldType::Blob && value.typeId() == QMetaType::QByteArray) {
        f->setAsBytes(value.toByteArray());
    } else if (value.typeId() == QMetaType::QDate && t != FieldType::String && t != FieldType::Memo) {
        f->setValue(Variant(value.toDate()));
    } else if (value.typeId() == QMetaType::QDateTime && t != FieldType::String && t != FieldType::Memo) {
        f->setValue(Variant(value.toDateTime()));
    } else if (value.typeId() == QMetaType::Bool && t == FieldType::Boolean) {
        f->setValue(Variant(value.toBool()));
    } else {
        // Text the user typed: the field converts it (numbers and dates in the regional format).
        f->setAsString(value.toString());
    }
    // Every write posts at once, so one edited cell is one post.
    m_ds->post();
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only EditRole writes, and any other role is refused without touching the dataset.
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    QString failure;
    try {
        writeCell(index.row(), index.column(), value);
        return true;
    } catch (const Error& e) {
        failure = e.text();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A refused value leaves nothing half-done: drop the edit, then tell the view's owner, which shows
    // it (a model opens no window).
    if (m_ds && m_ds->state() == ClientDataSet::State::Edit)
        m_ds->cancel();
    emit writeFailed(failure);
    return false;
}

void DataSetModel::reset()
{
    beginResetModel();
    resolveColumns();
    // m_active is refreshed before the row count, which reads it.
    m_active = m_ds && m_ds->active();
    rebuildFilter();
    m_rows = m_active ? (rowFiltered() ? int(m_map.size()) : m_ds->recordCount()) : 0;
    m_current = currentRow();
    endResetModel();
    emit currentRowChanged(m_current);
}

void DataSetModel::onDataSetChanged() { reset(); }

void DataSetModel::onRecordChanged(int row)
{
    // Under a filter a changed record may enter or leave the matches, so the whole model is
    // rebuilt.
    if (rowFiltered()) {
        reset();
        return;
    }
    // Unfiltered, dataset and model rows are the same number, and rows outside the announced
    // range, or a model without columns, send nothing.
    if (row < 0 || row >= m_rows || m_effective.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_effective.size()) - 1));
}

void DataSetModel::onRecordInserted(int row)
{
    // An insert under a filter, or into an inactive model, needs the map or the count rebuilt, so
    // the model resets instead.
    if (rowFiltered() || !m_active) {
        reset();
        return;
    }
    // Clamping to 0..m_rows turns an insert reported past the end into an append.
    row = std::clamp(row, 0, m_rows);
    // m_pending covers only beginInsertRows, where views may still ask for rows in the old layout,
    // and is cleared before m_rows grows.
    m_pending = 1;
    m_pendingRow = row;
    beginInsertRows({}, row, row);
    m_pending = 0;
    ++m_rows;
    // An insert at or above the current row pushes it down: with current 4 and an insert at 2,
    // current becomes 5.
    if (m_current >= row)
        ++m_current;
    endInsertRows();
}

void DataSetModel::onRecordRemoved(int row)
{
    // A removal under a filter, or of a row the views were never told of, resets instead.
    if (rowFiltered() || row < 0 || row >= m_rows) {
        reset();
        return;
    }
    m_pending = -1;
    m_pendingRow = row;
    beginRemoveRows({}, row, row);
    m_pending = 0;
    --m_rows;
    // Removing the current row leaves no current row until the dataset's cursor moves again.
    if (m_current == row)
        m_current = -1;
    else if (m_current > row)
        --m_current;
    endRemoveRows();
}

void DataSetModel::onCursorMoved(int)
{
    // The argument is ignored and the row is recomputed from the dataset; the old and new rows'
    // headers are both refreshed so the indicator moves.
    const int old = m_current;
    m_current = currentRow();
    if (old == m_current)
        return;
    if (old >= 0 && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (m_current >= 0 && m_current < m_rows)
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
    emit currentRowChanged(m_current);
}

void DataSetModel::onStateChanged()
{
    // A switch of active state resets everything, and a change that moves the current record is
    // handled as a cursor move. Otherwise only the current row's header is refreshed, so its
    // indicator can change between the arrow, "I" and "*".
    const bool active = m_ds && m_ds->active();
    if (active != m_active) {
        reset();
        return;
    }
    const int cur = currentRow();
    if (cur != m_current) {
        onCursorMoved(cur);
        return;
    }
    if (m_current >= 0 && m_current < m_rows)
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
}

} // namespace kd
