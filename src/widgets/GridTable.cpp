// The grid's table: its keyboard behaviour (incremental search, Enter to the next cell, Ctrl+Del),
// its editors opening and closing, hints, and the grid lines it paints.

#include "widgets/GridParts.h"

#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "widgets/Dialogs.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace kd {

// Type-to-find runs only when the grid's m_incSearch is set; otherwise typed letters start no
// search here.
void GridTable::keyboardSearch(const QString& search)
{
    if (m_grid->m_incSearch)
        QTableView::keyboardSearch(search);
}

void GridTable::keyPressEvent(QKeyEvent* e)
{
    // Enter and Ctrl+Del are taken over only while no editor is open, so an open editor still gets
    // these keys through the base class.
    if (state() != EditingState) {
        // With m_enterNext set, Enter moves to the next visible cell and wraps to the next row,
        // instead of the table's default Enter handling.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_grid->m_enterNext) {
            m_grid->moveToNextCell();
            e->accept();
            return;
        }
        // Ctrl is tested as a bit, so Ctrl+Shift+Del and other combinations that include Ctrl also
        // delete.
        if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
            guarded([&] { m_grid->deleteSelection(); });
            e->accept();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

void GridTable::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Enter inside an editor closes it with SubmitModelCache. The editor is closed with NoHint so
    // the base class does not act on the hint, and then focus moves to the next cell.
    if (hint == QAbstractItemDelegate::SubmitModelCache && m_grid->m_enterNext) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
        m_grid->moveToNextCell();
        return;
    }
    QTableView::closeEditor(editor, hint);
}

bool GridTable::viewportEvent(QEvent* e)
{
    // With hints on, every tooltip on the viewport is handled here, so the base class never shows
    // its own; cells whose text fits get no hint.
    if (e->type() == QEvent::ToolTip && m_grid->m_hints) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QModelIndex idx = indexAt(he->pos());
        if (idx.isValid()) {
            const QString text = idx.data(Qt::DisplayRole).toString();
            const QRect rect = visualRect(idx);
            // The margin is taken on both sides of the cell. For example, a 100 px cell with a
            // margin of 2 shows a hint only when the one-line text is wider than 96 px.
            const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
            // Word wrap is off, so the text is measured as it is drawn on one line: CR is dropped
            // and LF becomes a space. Text that contains a line break gets a hint even when it
            // fits.
            const QString oneLine = QString(text).replace(u'\r', QString()).replace(u'\n', u' ');
            if (!text.isEmpty() && (fontMetrics().horizontalAdvance(oneLine) > rect.width() - 2 * margin
                                    || text.contains(u'\n'))) {
                QToolTip::showText(he->globalPos(), text, viewport(), rect);
                return true;
            }
        }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QTableView::viewportEvent(e);
}

void GridTable::paintEvent(QPaintEvent* e)
{
    // A cell whose value cannot be shown must not end the program from inside a paint.
    try {
        // Exceptions are caught here and dropped, so a failed paint leaves part of the viewport
        // unpainted instead of propagating out of the paint event.
        paintCells(e);
    } catch (const std::exception&) {
    }
}

bool GridTable::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Editors and check boxes are opened through here; a held view opens none.
    if (m_grid->m_inputHeld)
        return false;
    bool opened = false;
    // opened stays false if the base edit does not complete inside guarded.
    guarded([&] { opened = QTableView::edit(index, trigger, event); });
    return opened;
}

void GridTable::commitData(QWidget* editor)
{
    guarded([&] { QTableView::commitData(editor); });
}

void GridTable::paintCells(QPaintEvent* e)
{
    // The base class paints the cells first, and the extra lines are drawn on top. GridLines::Both
    // uses the table's own grid (see setShowGrid in setGridLines), so this code draws only
    // Vertical or Horizontal lines.
    QTableView::paintEvent(e);
    const auto lines = m_grid->m_gridLines;
    if (lines != GridView::GridLines::Vertical && lines != GridView::GridLines::Horizontal)
        return;
    if (!model() || model()->rowCount() == 0)
        return;
    QPainter p(viewport());
    p.setPen(QPen(palette().color(QPalette::Mid), 0));
    // rowAt returns -1 when the viewport's bottom lies below the last row. Lines then stop at that
    // row's lower edge. For example, with three 20 px rows starting at y 0, bottom is 40 + 20 =
    // 60.
    const int lastRow = rowAt(viewport()->height() - 1);
    const int bottom = lastRow < 0 ? rowViewportPosition(model()->rowCount() - 1) + rowHeight(model()->rowCount() - 1)
                                   : viewport()->height();
    if (lines == GridView::GridLines::Vertical) {
        // Columns are walked in visual order, skipping hidden ones. Each line sits on the last
        // pixel of a column's right edge.
        for (int v = 0; v < horizontalHeader()->count(); ++v) {
            const int logical = horizontalHeader()->logicalIndex(v);
            if (isColumnHidden(logical))
                continue;
            const int x = columnViewportPosition(logical) + columnWidth(logical) - 1;
            p.drawLine(x, 0, x, bottom);
        }
    } else {
        // max guards against rowAt(0) returning -1 on an empty or scrolled-out viewport.
        const int first = std::max(0, rowAt(0));
        const int last = lastRow < 0 ? model()->rowCount() - 1 : lastRow;
        for (int r = first; r <= last; ++r) {
            const int y = rowViewportPosition(r) + rowHeight(r) - 1;
            p.drawLine(0, y, viewport()->width(), y);
        }
    }
}

void GridTable::closeOpenEditor()
{
    if (state() != EditingState)
        return;
    // The value is committed before the editor closes, so the edit is kept. NoHint stops the
    // closeEditor override from moving to the next cell.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

} // namespace kd
