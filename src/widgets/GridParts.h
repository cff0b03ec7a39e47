#pragma once

// The grid's own widgets inside a GridView: the table and the footer strip. Only the grid's units
// include it.

#include "widgets/GridView.h"

#include <QAbstractItemDelegate>
#include <QTableView>
#include <QWidget>

class QEvent;
class QKeyEvent;
class QPaintEvent;

namespace kd {

// The table: keyboard behaviour, hints and grid lines of the view.
class GridTable : public QTableView {
public:
    explicit GridTable(GridView* grid) : QTableView(grid), m_grid(grid) {}

    void keyboardSearch(const QString& search) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool viewportEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void commitData(QWidget* editor) override;

private:
    void paintCells(QPaintEvent* e);

public:
    bool editing() const { return state() == EditingState; }

    // Writes the open editor's value into the record and closes it.
    void closeOpenEditor();

private:
    GridView* m_grid;
};

// The footer strip: one cell under each visible column.
class GridFooter : public QWidget {
public:
    explicit GridFooter(GridView* grid);
    QRect cellRect(int column) const;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    int columnAtX(int x) const;
    void paintCells();
    GridView* m_grid;
};

} // namespace kd
