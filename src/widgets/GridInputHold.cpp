// Holding a grid's input: while a long command runs, the grid refuses the keys and clicks that
// would change its records.

#include "widgets/GridParts.h"

#include "data/ClientDataSet.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace kd {

void GridView::setInputHeld(bool on)
{
    if (m_inputHeld == on)
        return;
    if (on) {
        m_table->closeOpenEditor();
        m_heldSelection = m_multiSelect && selectedRowCount() > 1 ? selectedRows() : QList<int>();
        m_heldRows = rowCount();
        m_inputHeld = true;
        return;
    }
    m_inputHeld = false;
    // A reset of the model while held drops the selection; the same rows get it back.
    if (!m_heldSelection.isEmpty() && m_model && rowCount() == m_heldRows && selectedRows() != m_heldSelection) {
        QItemSelection sel;
        const int lastColumn = m_model->columnCount() - 1;
        for (int row : std::as_const(m_heldSelection))
            sel.select(m_model->index(row, 0), m_model->index(row, lastColumn));
        m_table->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
    }
    m_heldSelection.clear();
}

// Input a held view refuses (true) or lets through (false).
bool GridView::heldInput(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return true;
    case QEvent::MouseMove:
        return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    case QEvent::KeyPress: {
        // Paging scrolls the view; the focused row, and with it the record, stays.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_PageDown)
            m_table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        else if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_PageUp)
            m_table->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        return true;
    }
    default:
        return false;
    }
}

} // namespace kd
