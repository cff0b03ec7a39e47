#pragma once

#include "widgets/DataSetModel.h"

#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractItemDelegate;
class QPainter;

namespace kd {

class ClientDataSet;
class GridView;

// A footer summary of one column, over the rows the view shows.
struct FooterSummary {
    enum class Kind { None, Count, Sum };
    Kind kind = Kind::None;
    QString format;   // number pattern ("# doc(s)", "#,0.00;-#,0.00"); empty: the plain value
};

// One column of a grid view.
struct GridColumn {
    QString name;                      // the column's component name ("gvMainDocNo")
    QString fieldName;                 // bound field, matched without regard to case
    std::optional<QString> caption;    // header text; none: the field's display label
    int width = 64;                    // width, or its proportion when the columns fit the view
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool readOnly = false;
    bool hidden = false;
    bool movable = true;
    QString displayFormat;             // number pattern for the cells; empty: the field's own text
    FooterSummary footer;

    // A column bound to a field; no caption: the field's display label.
    static GridColumn bound(const QString& name, const QString& field, int width,
                            std::optional<QString> caption = std::nullopt, bool readOnly = false)
    {
        GridColumn c;
        c.name = name;
        c.fieldName = field;
        c.caption = std::move(caption);
        c.width = width;
        c.readOnly = readOnly;
        return c;
    }
    // The same for the program's own names (ASCII): component name, then field, width, caption.
    static GridColumn bound(const char* name, const char* field, int width,
                            std::optional<QString> caption = std::nullopt, bool readOnly = false)
    {
        return bound(QString::fromLatin1(name), QString::fromLatin1(field), width, std::move(caption), readOnly);
    }
};

// What a custom-draw hook of a footer cell gets.
struct FooterCell {
    GridView* view = nullptr;
    int column = -1;
    QRect bounds;       // the whole cell
    QRect textRect;     // the text area inside the cell's margins
    QString text;       // the summary text the grid would draw
};
// Draws a footer cell; returns true when the cell is fully drawn (the grid then draws nothing else).
using FooterDrawHandler = std::function<bool(QPainter& painter, const FooterCell& cell)>;

class GridTable;
class GridFooter;

// A grid table view bound to a client dataset: a QTableView over a DataSetModel, with the column
// definitions, multi-select, the focused row kept in step with the dataset's record, a delete command,
// incremental search, footer summaries under the columns and an update lock.
//
// Pieces carry object names after the view's: "<name>Table" (the QTableView), "<name>Footer".
class GridView : public QWidget {
    Q_OBJECT
public:
    enum class GridLines { None, Horizontal, Vertical, Both };

    explicit GridView(QWidget* parent = nullptr, const QString& name = {});
    ~GridView() override;

    void setDataSet(ClientDataSet* dataSet);
    ClientDataSet* dataSet() const;
    DataSetModel* model() const { return m_model; }
    QTableView* tableView() const;
    QWidget* footer() const;

    // ---- columns
    int addColumn(const GridColumn& column);     // index of the new column
    void clearColumns();
    int columnCount() const { return int(m_columns.size()); }
    const GridColumn& column(int index) const { return m_columns[index]; }
    int columnIndex(const QString& name) const;              // by component name; -1 when absent
    int columnByFieldName(const QString& fieldName) const;   // first column bound to the field
    void setColumnHidden(int column, bool hidden);
    void setColumnReadOnly(int column, bool readOnly);
    void setColumnWidth(int column, int width);
    void setColumnDisplayFormat(int column, const QString& format);
    // The column's editor; the view takes ownership. nullptr: the default text editor.
    void setColumnEditor(int column, QAbstractItemDelegate* editor);
    QAbstractItemDelegate* columnEditor(int column) const;
    void setFooterSummary(int column, const FooterSummary& summary);
    void setFooterCustomDraw(int column, FooterDrawHandler handler);

    // ---- options
    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multiSelect; }
    void setShowIndicator(bool on);
    void setGridLines(GridLines lines);
    GridLines gridLines() const { return m_gridLines; }
    void setShowFooter(bool on);
    bool showFooter() const { return m_showFooter; }
    void setColumnAutoWidth(bool on);            // columns share the view's width in proportion
    void setIncrementalSearch(bool on) { m_incSearch = on; }
    bool incrementalSearch() const { return m_incSearch; }
    void setGoToNextCellOnEnter(bool on) { m_enterNext = on; }
    bool goToNextCellOnEnter() const { return m_enterNext; }
    void setCellHints(bool on) { m_hints = on; }
    bool cellHints() const { return m_hints; }
    void setDeletingAllowed(bool on) { m_deleting = on; }
    bool deletingAllowed() const { return m_deleting; }
    void setDeletingConfirmation(bool on) { m_confirmDelete = on; }
    void setEditingEnabled(bool on);             // the whole view read-only when off
    bool editingEnabled() const { return m_editing; }
    void setImmediateEditor(bool on);            // a click on a cell opens its editor at once
    // Key fields of the view's data controller (lookup views: "Code").
    void setKeyFieldNames(const QString& names) { m_keyFields = names; }
    QString keyFieldNames() const { return m_keyFields; }

    // ---- rows (view rows from 0)
    int rowCount() const;
    int focusedRowIndex() const;
    void setFocusedRowIndex(int row);            // moves the dataset to the row's record
    int focusedColumn() const;
    bool isEditing() const;                      // a cell editor is open
    // Writes an open cell editor's value into the record and closes the editor (a grid's Post does
    // this first). Returns true when an editor was open.
    bool commitEditor();
    void setFocusedColumn(int column);
    // Selected rows in the order the view lists them (ascending view row).
    int selectedRowCount() const;
    int selectedRowIndex(int index) const;
    QList<int> selectedRows() const;
    // Focuses the index-th selected row without changing the selection; the dataset moves to it.
    void focusSelectedRow(int index);
    void selectRow(int row, bool addToSelection = true);
    void clearSelection();
    int recNoOfRow(int row) const;               // record number (from 1) of a view row, 0 when none

    // ---- update lock
    void beginUpdate();
    void endUpdate();
    bool isLocked() const { return m_lock > 0; }

    // ---- input hold
    // While held, the view takes no input that could move, edit or delete its dataset's records:
    // clicks and double clicks on cells and headers, keys (Page Up and Page Down page the view
    // without moving the focused row), editors and the delete command. An open editor is committed
    // and closed when the hold starts. The wheel and the scroll bars still scroll. A multi-selection
    // survives the hold when the rows are the same afterwards.
    void setInputHeld(bool on);
    bool inputHeld() const { return m_inputHeld; }

    // ---- commands
    // The view's delete command: asks "Delete record?" (or "Delete all selected records?") through
    // kd::Dialogs and deletes on Ok. Returns true when something was deleted.
    bool deleteSelection();

    // ---- footer
    QString footerText(int column);              // the summary text of a column's footer cell
    QString footerHint(int column);              // its hint; empty when the cell needs none
    void refreshFooter();                        // recomputes every summary now

    // ---- incremental filter of the data controller (lookup drop-downs)
    void setIncrementalFilter(const QString& fieldName, const QString& text);
    QString incrementalFilterText() const;

    // Used by the table and the footer.
    int columnAt(const QPoint& tablePos) const;
    void fitColumns();

signals:
    void focusedRowChanged(int row);
    void cellClicked(int row, int column);
    void footerChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridTable;
    friend class GridFooter;
    void rebindColumns();
    void applyColumnViews();
    void syncFromDataSet(int row);
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void computeFooter();
    void invalidateFooter();
    void moveToNextCell();
    bool canEdit(const QModelIndex& index) const;
    bool heldInput(QEvent* event);

    GridTable* m_table = nullptr;
    GridFooter* m_footer = nullptr;
    DataSetModel* m_model = nullptr;
    ClientDataSet* m_ds = nullptr;
    QList<GridColumn> m_columns;
    QList<QAbstractItemDelegate*> m_editors;
    QList<FooterDrawHandler> m_footerDraw;
    QStringList m_footerTexts;
    QStringList m_footerHints;
    bool m_footerDirty = true;
    bool m_multiSelect = false;
    bool m_showFooter = false;
    bool m_autoWidth = true;
    bool m_incSearch = false;
    bool m_enterNext = false;
    bool m_hints = false;
    bool m_deleting = false;
    bool m_confirmDelete = true;
    bool m_editing = true;
    bool m_indicator = false;
    bool m_fitting = false;
    bool m_inputHeld = false;
    QList<int> m_heldSelection;     // the selection when the hold started
    int m_heldRows = 0;             // and the number of rows then
    GridLines m_gridLines = GridLines::Both;
    int m_lock = 0;
    int m_syncing = 0;
    mutable QList<int> m_selectedCache;
    mutable bool m_selectedDirty = true;
    QString m_keyFields;
};

} // namespace kd
