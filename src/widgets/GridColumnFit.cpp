// Fitting the grid's columns to its width.

#include "widgets/GridParts.h"

#include "data/ClientDataSet.h"

#include <QHeaderView>
#include <algorithm>

namespace kd {

void GridView::fitColumns()
{
    // A call made while fitting is already running returns at once.
    if (m_fitting)
        return;
    m_fitting = true;
    QList<int> visible;
    int total = 0;
    for (int i = 0; i < m_columns.size() && i < m_table->horizontalHeader()->count(); ++i)
        if (!m_columns[i].hidden) {
            visible.append(i);
            total += std::max(1, m_columns[i].width);
        }
    if (!m_autoWidth || total == 0) {
        for (int i : visible)
            m_table->setColumnWidth(i, m_columns[i].width);
    } else {
        const int avail = std::max(int(visible.size()), m_table->viewport()->width());
        int used = 0, acc = 0;
        for (int k = 0; k < visible.size(); ++k) {
            const int i = visible[k];
            acc += std::max(1, m_columns[i].width);
            // Each edge is the rounded-down running share of the width, and the last edge is avail
            // itself, so rounding never leaves a gap. Widths 100 and 50 in 300 pixels give edges
            // 200 and 300, so the columns become 200 and 100.
            const int edge = k + 1 == visible.size() ? avail : int(qint64(avail) * acc / total);
            m_table->setColumnWidth(i, std::max(1, edge - used));
            used = edge;
        }
    }
    m_fitting = false;
    m_footer->update();
}

} // namespace kd
