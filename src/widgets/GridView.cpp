// The grid view: its dataset and columns, its options, rows and selection, the update lock,
// its commands and the incremental filter. The table, the footer, the column fit and the input hold
// have units of their own (GridTable.cpp, GridFooter.cpp, GridColumnFit.cpp, GridInputHold.cpp).

#include "widgets/GridParts.h"

#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "widgets/Dialogs.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace kd {

GridView::GridView(QWidget* parent, const QString& name) : QWidget(parent)
{
    setObjectName(name);
    // Zero margins and spacing keep the footer flush under the table.
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_table = new GridTable(this);
    m_table->setObjectName(name + QStringLiteral("Table"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The table starts with whole-row, single selection; setMultiSelect switches this to extended
    // selection.
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QHeaderView* vh = m_table->verticalHeader();
    vh->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 6 px.
    vh->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    vh->setMinimumWidth(14);
    // The vertical header is the record indicator; it stays hidden until setShowIndicator turns it
    // on.
    vh->setVisible(false);
    QHeaderView* hh = m_table->horizontalHeader();
    hh->setSectionResizeMode(QHeaderView::Interactive);
    hh->setHighlightSections(false);
    hh->setDefaultAlignment(Qt::AlignCenter);
    hh->setStretchLastSection(false);
    lay->addWidget(m_table, 1);
    m_footer = new GridFooter(this);
    m_footer->setObjectName(name + QStringLiteral("Footer"));
    m_footer->setVisible(false);
    lay->addWidget(m_footer);
    // The filter is installed on the table, its viewport and both header viewports. eventFilter
    // can then swallow held input on any of them and refit columns when the viewport is resized.
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);
    vh->viewport()->installEventFilter(this);
    hh->viewport()->installEventFilter(this);
    // The footer repaints whenever columns are resized, moved or scrolled sideways, so its cells
    // stay under their columns.
    connect(hh, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(hh, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(m_table->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(hh, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // A column the user widened keeps its new share of the width.
        if (!m_fitting && logical < m_columns.size())
            m_columns[logical].width = std::max(1, size);
    });
    // cellClicked fires on mouse press, not release, with the model row and column.
    connect(m_table, &QAbstractItemView::pressed, this, [this](const QModelIndex& idx) {
        guarded([&] { emit cellClicked(idx.row(), idx.column()); });
    });
    // The default triggers do not include CurrentChanged, so moving focus opens no editor.
    setImmediateEditor(false);
}

GridView::~GridView()
{
    // The delegates belong to the view; detach them before the table goes.
    m_table->setModel(nullptr);
}

QTableView* GridView::tableView() const { return m_table; }
QWidget* GridView::footer() const { return m_footer; }
ClientDataSet* GridView::dataSet() const { return m_ds; }

void GridView::setDataSet(ClientDataSet* dataSet)
{
    // A model is created even for a null dataset on the first call. A repeated call with the same
    // dataset does nothing.
    if (m_ds == dataSet && m_model)
        return;
    DataSetModel* old = m_model;
    m_ds = dataSet;
    // The new model is set on the table before the old one is deleted, so the table never holds a
    // deleted model. The model takes its indicator and read-only state from the stored options.
    m_model = new DataSetModel(dataSet, this);
    m_model->setShowIndicator(m_indicator);
    m_model->setReadOnly(!m_editing);
    m_table->setModel(m_model);
    delete old;
    rebindColumns();
    // setModel gives the table a new selection model, so these connections are made again for each
    // model.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentChanged, this, &GridView::onCurrentChanged);
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { m_selectedDirty = true; });
    connect(m_model, &DataSetModel::currentRowChanged, this, &GridView::syncFromDataSet);
    // The model opens no window: a cell value the dataset refuses goes to the error report.
    connect(m_model, &DataSetModel::writeFailed, this, [](const QString& text) { reportError(text); });
    // After a reset the hidden flags and delegates are applied again, columns are refitted, the
    // footer is refreshed and focus is taken back from the dataset's current row.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_selectedDirty = true;
        applyColumnViews();
        invalidateFooter();
        syncFromDataSet(m_model->currentRow());
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &GridView::invalidateFooter);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &GridView::invalidateFooter);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &GridView::invalidateFooter);
    // Row numbers shift when rows are inserted or removed, so the cached selection is marked
    // stale.
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { m_selectedDirty = true; });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { m_selectedDirty = true; });
    invalidateFooter();
    syncFromDataSet(m_model->currentRow());
}

// ---- columns

int GridView::addColumn(const GridColumn& column)
{
    // m_columns, m_editors and m_footerDraw are parallel lists indexed by column and always grow
    // together. The returned index is the new column's position.
    m_columns.append(column);
    m_editors.append(nullptr);
    m_footerDraw.append(FooterDrawHandler());
    rebindColumns();
    return int(m_columns.size()) - 1;
}

void GridView::clearColumns()
{
    // Delegates are detached from the table before they are deleted, so the table keeps no pointer
    // to a freed delegate.
    for (int i = 0; i < m_editors.size(); ++i)
        m_table->setItemDelegateForColumn(i, nullptr);
    qDeleteAll(m_editors);
    m_editors.clear();
    m_columns.clear();
    m_footerDraw.clear();
    rebindColumns();
}

int GridView::columnIndex(const QString& name) const
{
    // The name match is exact and case-sensitive; -1 means no such column.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name == name)
            return i;
    return -1;
}

int GridView::columnByFieldName(const QString& fieldName) const
{
    // Unlike columnIndex, the field name match ignores case.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void GridView::rebindColumns()
{
    if (!m_model)
        return;
    QList<DataSetModel::Column> cols;
    for (const GridColumn& c : m_columns) {
        DataSetModel::Column mc;
        mc.fieldName = c.fieldName;
        // hasCaption tells the model whether a caption is absent or set to an empty string.
        mc.hasCaption = c.caption.has_value();
        mc.caption = c.caption.value_or(QString());
        mc.alignment = c.alignment;
        mc.displayFormat = c.displayFormat;
        mc.readOnly = c.readOnly;
        cols.append(mc);
    }
    m_model->setColumns(cols);   // resets: applyColumnViews follows
}

void GridView::applyColumnViews()
{
    // Hidden flags and delegates are applied by column index, which matches the model's column
    // order built in rebindColumns.
    for (int i = 0; i < m_columns.size(); ++i) {
        m_table->setColumnHidden(i, m_columns[i].hidden);
        m_table->setItemDelegateForColumn(i, m_editors[i]);
    }
    fitColumns();
    m_footer->update();
}

void GridView::setColumnHidden(int column, bool hidden)
{
    // The column index is not range-checked by this setter or the ones below it; it must be a
    // valid column.
    m_columns[column].hidden = hidden;
    m_table->setColumnHidden(column, hidden);
    fitColumns();
    m_footer->update();
}

void GridView::setColumnReadOnly(int column, bool readOnly)
{
    m_columns[column].readOnly = readOnly;
    rebindColumns();
}

void GridView::setColumnWidth(int column, int width)
{
    // The stored width feeds fitColumns, which decides the pixel widths.
    m_columns[column].width = width;
    fitColumns();
}

void GridView::setColumnDisplayFormat(int column, const QString& format)
{
    m_columns[column].displayFormat = format;
    // A format change rebuilds the model columns, which resets the model.
    rebindColumns();
}

void GridView::setColumnEditor(int column, QAbstractItemDelegate* editor)
{
    // Setting the same delegate again is a no-op, so the delegate is not deleted out from under
    // the table.
    if (m_editors[column] == editor)
        return;
    // The table is switched to the new delegate before the old one is deleted. The grid then takes
    // ownership of the new one by parenting it.
    m_table->setItemDelegateForColumn(column, editor);
    delete m_editors[column];
    m_editors[column] = editor;
    if (editor)
        editor->setParent(this);
}

QAbstractItemDelegate* GridView::columnEditor(int column) const
{
    // Unlike the setters, this getter is range-checked and returns null outside the columns.
    return column >= 0 && column < m_editors.size() ? m_editors[column] : nullptr;
}

void GridView::setFooterSummary(int column, const FooterSummary& summary)
{
    m_columns[column].footer = summary;
    invalidateFooter();
}

void GridView::setFooterCustomDraw(int column, FooterDrawHandler handler)
{
    m_footerDraw[column] = std::move(handler);
    m_footer->update();
}

int GridView::columnAt(const QPoint& tablePos) const { return m_table->columnAt(tablePos.x()); }

bool GridView::eventFilter(QObject* watched, QEvent* event)
{
    // While input is held, heldInput's refusals are swallowed on every watched object before any
    // other handling.
    if (m_inputHeld && heldInput(event))
        return true;
    if (watched == m_table->viewport() && event->type() == QEvent::Resize && m_autoWidth)
        fitColumns();
    return QWidget::eventFilter(watched, event);
}

// ---- options

void GridView::setMultiSelect(bool on)
{
    m_multiSelect = on;
    // Extended selection allows Ctrl and Shift ranges; the selection cache is marked stale because
    // the selection mode changed.
    m_table->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    m_selectedDirty = true;
}

void GridView::setShowIndicator(bool on)
{
    m_indicator = on;
    m_table->verticalHeader()->setVisible(on);
    // The indicator column is fixed at 14 px wide.
    if (on)
        m_table->verticalHeader()->setFixedWidth(14);
    if (m_model)
        m_model->setShowIndicator(on);
    m_footer->update();
}

void GridView::setGridLines(GridLines lines)
{
    m_gridLines = lines;
    // Only Both uses the table's own grid. Vertical and Horizontal are painted by
    // GridTable::paintCells, and any other value shows no lines.
    m_table->setShowGrid(lines == GridLines::Both);
    m_table->viewport()->update();
}

void GridView::setShowFooter(bool on)
{
    m_showFooter = on;
    m_footer->setVisible(on);
}

void GridView::setColumnAutoWidth(bool on)
{
    m_autoWidth = on;
    // Auto width hides the horizontal scroll bar because the columns are fitted to the viewport.
    m_table->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    fitColumns();
}

void GridView::setEditingEnabled(bool on)
{
    m_editing = on;
    // The flag is also kept in m_editing so that a model created later by setDataSet gets the same
    // read-only state.
    if (m_model)
        m_model->setReadOnly(!on);
}

void GridView::setImmediateEditor(bool on)
{
    QAbstractItemView::EditTriggers t = QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        | QAbstractItemView::SelectedClicked;
    // With immediate editing, moving focus to a cell opens its editor at once.
    if (on)
        t |= QAbstractItemView::CurrentChanged;
    m_table->setEditTriggers(t);
}

// ---- rows

int GridView::rowCount() const { return m_model ? m_model->rowCount() : 0; }

int GridView::focusedRowIndex() const
{
    const QModelIndex cur = m_table->currentIndex();
    // -1 means the table has no current cell.
    return cur.isValid() ? cur.row() : -1;
}

bool GridView::isEditing() const { return m_table->editing(); }

bool GridView::commitEditor()
{
    // The return value tells whether an editor was open and has now been committed and closed.
    if (!m_table->editing())
        return false;
    m_table->closeOpenEditor();
    return true;
}

int GridView::focusedColumn() const
{
    const QModelIndex cur = m_table->currentIndex();
    return cur.isValid() ? cur.column() : -1;
}

static int firstVisibleColumn(const QTableView* t)
{
    const QHeaderView* h = t->horizontalHeader();
    // Columns are searched in visual order; 0 is returned when every column is hidden or there are
    // none.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!t->isColumnHidden(c))
            return c;
    }
    return 0;
}

void GridView::setFocusedRowIndex(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    int col = focusedColumn();
    if (col < 0)
        col = firstVisibleColumn(m_table);
    // In multi-select, focus moves without touching the selection. In single select, the whole
    // focused row becomes the selection.
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, col),
                                               m_multiSelect ? QItemSelectionModel::NoUpdate
                                                             : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridView::setFocusedColumn(int column)
{
    const int row = focusedRowIndex();
    // Only the column changes; the row stays and the selection is left as is.
    if (row >= 0 && column >= 0 && column < m_model->columnCount())
        m_table->selectionModel()->setCurrentIndex(m_model->index(row, column), QItemSelectionModel::NoUpdate);
}

QList<int> GridView::selectedRows() const
{
    // The list is rebuilt only when marked dirty. Overlapping ranges are merged, so ranges over
    // rows 2–4 and 3–5 give 2, 3, 4, 5.
    if (m_selectedDirty) {
        m_selectedCache.clear();
        if (m_model) {
            std::vector<int> rows;
            for (const QItemSelectionRange& r : m_table->selectionModel()->selection())
                for (int row = r.top(); row <= r.bottom(); ++row)
                    rows.push_back(row);
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            m_selectedCache = QList<int>(rows.begin(), rows.end());
        }
        m_selectedDirty = false;
    }
    return m_selectedCache;
}

int GridView::selectedRowCount() const { return int(selectedRows().size()); }

int GridView::selectedRowIndex(int index) const
{
    const QList<int> rows = selectedRows();
    // The index counts into the sorted selected rows; out of range gives -1.
    return index >= 0 && index < rows.size() ? rows[index] : -1;
}

void GridView::focusSelectedRow(int index)
{
    const int row = selectedRowIndex(index);
    if (row < 0)
        return;
    int col = focusedColumn();
    if (col < 0)
        col = firstVisibleColumn(m_table);
    // Focus moves to the selected row without changing the selection.
    m_table->selectionModel()->setCurrentIndex(m_model->index(row, col), QItemSelectionModel::NoUpdate);
}

void GridView::selectRow(int row, bool addToSelection)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const QItemSelection sel(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    // addToSelection applies only in multi-select; otherwise the row replaces the selection.
    m_table->selectionModel()->select(sel, (addToSelection && m_multiSelect ? QItemSelectionModel::Select
                                                                            : QItemSelectionModel::ClearAndSelect));
}

void GridView::clearSelection() { m_table->selectionModel()->clearSelection(); }

int GridView::recNoOfRow(int row) const
{
    const int src = m_model ? m_model->sourceRow(row) : -1;
    // Record numbers are 1-based: source row 4 gives record 5, and a row with no source gives 0.
    return src >= 0 ? src + 1 : 0;
}

void GridView::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // m_syncing is raised while syncFromDataSet moves focus, so that move is not sent back to the
    // dataset.
    if (m_syncing || !current.isValid() || !m_ds)
        return;
    // A change of column on the same row leaves the record where it is.
    if (previous.isValid() && previous.row() == current.row())
        return;
    const int rec = recNoOfRow(current.row());
    bool moved = true;
    guarded([&] {
        // moved stays false if setRecNo does not return inside guarded.
        moved = false;
        if (m_ds->recNo() != rec)
            m_ds->setRecNo(rec);
        moved = true;
    });
    if (!moved || m_ds->recNo() != rec) {
        // The dataset stayed where it was (a refused post): the focus goes back to its record.
        QTimer::singleShot(0, this, [this] { syncFromDataSet(m_model->currentRow()); });
        return;
    }
    emit focusedRowChanged(current.row());
}

void GridView::syncFromDataSet(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    if (focusedRowIndex() == row)
        return;
    // m_syncing is a counter, so nested syncs keep suppression until the outermost one ends.
    ++m_syncing;
    int col = focusedColumn();
    if (col < 0)
        col = firstVisibleColumn(m_table);
    // A multi-row selection is kept when the dataset moves; otherwise the focused row becomes the
    // only selection.
    const auto flags = m_multiSelect && selectedRowCount() > 1
                           ? QItemSelectionModel::NoUpdate
                           : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    const QModelIndex idx = m_model->index(row, col);
    m_table->selectionModel()->setCurrentIndex(idx, flags);
    // Scrolling is skipped under the update lock; endUpdate scrolls to the current cell when the
    // lock is released.
    if (m_lock == 0)
        m_table->scrollTo(idx);
    --m_syncing;
    emit focusedRowChanged(row);
}

void GridView::moveToNextCell()
{
    const QModelIndex cur = m_table->currentIndex();
    if (!cur.isValid())
        return;
    QHeaderView* h = m_table->horizontalHeader();
    int v = h->visualIndex(cur.column());
    int row = cur.row();
    // The loop steps through columns in visual order, skips hidden ones and wraps to the first
    // visual column of the next row. On the last visible cell of the last row it does nothing.
    for (;;) {
        ++v;
        if (v >= h->count()) {
            if (row + 1 >= m_model->rowCount())
                return;
            ++row;
            v = 0;
        }
        const int c = h->logicalIndex(v);
        if (!m_table->isColumnHidden(c)) {
            m_table->selectionModel()->setCurrentIndex(m_model->index(row, c),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return;
        }
    }
}

// ---- update lock

void GridView::beginUpdate()
{
    // Calls nest: only the outermost beginUpdate and endUpdate pair turns painting off and on.
    if (m_lock++ == 0) {
        m_table->setUpdatesEnabled(false);
        m_footer->setUpdatesEnabled(false);
    }
}

void GridView::endUpdate()
{
    // An endUpdate without a matching beginUpdate is ignored.
    if (m_lock == 0)
        return;
    if (--m_lock == 0) {
        m_table->setUpdatesEnabled(true);
        m_footer->setUpdatesEnabled(true);
        // Work skipped during the lock is caught up here: the footer totals, scrolling to the
        // focused cell and a repaint.
        invalidateFooter();
        const int row = focusedRowIndex();
        if (row >= 0)
            m_table->scrollTo(m_table->currentIndex());
        m_table->viewport()->update();
    }
}

// ---- commands

bool GridView::deleteSelection()
{
    // Deletion needs both m_deleting and editing enabled, input not held, a dataset and at least
    // one row.
    if (!m_deleting || !m_editing || m_inputHeld || !m_ds || !m_model || m_model->rowCount() == 0)
        return false;
    QList<int> rows;
    // Several selected rows are deleted in multi-select; otherwise only the focused row is
    // deleted.
    if (m_multiSelect && selectedRowCount() > 1)
        rows = selectedRows();
    else if (focusedRowIndex() >= 0)
        rows = {focusedRowIndex()};
    if (rows.isEmpty())
        return false;
    if (m_confirmDelete) {
        const QString text = rows.size() > 1 ? QStringLiteral("Delete all selected records?") : QStringLiteral("Delete record?");
        if (Dialogs::instance().message(this, QStringLiteral("Confirm"), text, Dialogs::Icon::Question,
                                        int(Dialogs::Button::Ok) | int(Dialogs::Button::Cancel))
            != Dialogs::Button::Ok)
            return false;
    }
    QList<int> recs;
    for (int r : rows)
        recs.append(recNoOfRow(r));
    // Records are deleted from the highest number down, so each deletion leaves the numbers of the
    // rest unchanged. For example, 2, 5, 7 becomes 7, 5, 2.
    std::sort(recs.begin(), recs.end(), std::greater<int>());
    if (recs.size() == 1) {
        m_ds->setRecNo(recs.front());
        m_ds->deleteRecord();
        return true;
    }
    // During a batch, dataset controls are disabled. The scope guard enables them again even if a
    // delete throws.
    m_ds->disableControls();
    const auto enable = qScopeGuard([this] { m_ds->enableControls(); });
    for (int rec : recs) {
        m_ds->setRecNo(rec);
        m_ds->deleteRecord();
    }
    return true;
}

// ---- incremental filter

void GridView::setIncrementalFilter(const QString& fieldName, const QString& text)
{
    if (!m_model)
        return;
    // The filter changes which rows the model shows, so the footer is recomputed and repainted.
    m_model->setRowFilter(fieldName, text);
    invalidateFooter();
    m_footer->update();
}

QString GridView::incrementalFilterText() const { return m_model ? m_model->rowFilterText() : QString(); }

bool GridView::canEdit(const QModelIndex& index) const
{
    // A cell can be edited only when the model flags it as editable.
    return index.isValid() && (index.flags() & Qt::ItemIsEditable);
}

} // namespace kd
