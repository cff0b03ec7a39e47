// The grid's footer: the strip of cells under the columns, and the sums and texts it shows.

#include "widgets/GridParts.h"

#include "core/Errors.h"
#include "core/Regional.h"
#include "data/ClientDataSet.h"
#include "widgets/Dialogs.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace kd {

namespace {

// Shown in place of a sum that overflowed, paired with a hint saying so.
const QString kSumDoesNotFit = QStringLiteral("#####");

} // namespace

GridFooter::GridFooter(GridView* grid) : QWidget(grid), m_grid(grid)
{
    setFixedHeight(fontMetrics().height() + 8);
    setAutoFillBackground(true);
}

QRect GridFooter::cellRect(int column) const
{
    QTableView* t = m_grid->m_table;
    QHeaderView* h = t->horizontalHeader();
    int x0 = t->frameWidth() + (t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0);
    // Offsets the header section by the frame and any vertical header, so footer cells line up
    // under their columns, scrolling included.
    return QRect(x0 + h->sectionViewportPosition(column), 0, h->sectionSize(column), height());
}

bool GridFooter::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        const int c = columnAtX(he->pos().x());
        const QString hint = c >= 0 ? m_grid->footerHint(c) : QString();
        if (!hint.isEmpty())
            QToolTip::showText(he->globalPos(), hint, this, cellRect(c));
        else
            QToolTip::hideText();
        // Tooltip events are always consumed here. Outside a cell with a hint, any shown tooltip
        // is hidden.
        return true;
    }
    return QWidget::event(e);
}

void GridFooter::paintEvent(QPaintEvent*)
{
    // Whatever a summary or a custom-draw hook throws stays inside this paint.
    try {
        // Only std::exception is swallowed; an exception leaves just the cells painted so far.
        paintCells();
    } catch (const std::exception&) {
    }
}

int GridFooter::columnAtX(int x) const
{
    QHeaderView* h = m_grid->m_table->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        // Walks columns in visual order, skipping hidden ones, and tests the point at mid-height.
        // A result of -1 means no cell.
        if (!m_grid->m_table->isColumnHidden(c) && cellRect(c).contains(x, height() / 2))
            return c;
    }
    return -1;
}

void GridFooter::paintCells()
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    QTableView* t = m_grid->m_table;
    QHeaderView* h = t->horizontalHeader();
    const int x0 = t->frameWidth() + (t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0);
    // Clipping to the viewport's span keeps cells scrolled to the left from being drawn over the
    // vertical header's area.
    p.setClipRect(QRect(x0, 0, t->viewport()->width(), height()));
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        // Table columns beyond the configured column list get no footer cell.
        if (t->isColumnHidden(c) || c >= m_grid->m_columns.size())
            continue;
        const QRect bounds = cellRect(c);
        FooterCell cell;
        cell.view = m_grid;
        cell.column = c;
        cell.bounds = bounds.adjusted(1, 2, -1, -2);
        cell.textRect = cell.bounds.adjusted(3, 1, -3, -1);
        cell.text = m_grid->footerText(c);
        // save and restore keep pen or clip changes made by the hook from reaching later cells. A
        // hook returning true replaces the default drawing of its cell.
        p.save();
        const FooterDrawHandler& hook = m_grid->m_footerDraw.value(c);
        bool done = false;
        if (hook)
            done = hook(p, cell);
        p.restore();
        if (done)
            continue;
        // Only cells with a summary get a frame and text, and the text is elided on the right when
        // it is too wide.
        if (m_grid->m_columns[c].footer.kind != FooterSummary::Kind::None) {
            p.setPen(palette().color(QPalette::Mid));
            p.drawRect(cell.bounds.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::ButtonText));
            const Qt::Alignment align = (m_grid->m_columns[c].alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter;
            p.drawText(cell.textRect, int(align), fontMetrics().elidedText(cell.text, Qt::ElideRight, cell.textRect.width()));
        }
    }
}

void GridView::invalidateFooter()
{
    m_footerDirty = true;
    // Marks the texts stale; recomputing waits until footerText or footerHint is next called. No
    // repaint is asked for while the grid is locked or the footer hidden.
    if (m_lock == 0 && m_showFooter)
        m_footer->update();
}

void GridView::refreshFooter()
{
    m_footerDirty = true;
    // Unlike invalidateFooter, this recomputes at once and announces footerChanged.
    computeFooter();
    m_footer->update();
    emit footerChanged();
}

QString GridView::footerText(int column)
{
    if (m_footerDirty)
        computeFooter();
    return m_footerTexts.value(column);
}

QString GridView::footerHint(int column)
{
    if (m_footerDirty)
        computeFooter();
    return m_footerHints.value(column);
}

void GridView::computeFooter()
{
    // Both lists are rebuilt with one entry per column of m_columns, so a column's index is its
    // position in them. Columns without a summary get empty text.
    m_footerDirty = false;
    m_footerTexts = QStringList();
    m_footerHints = QStringList();
    const Regional& reg = Regional::current();
    const int rows = m_model ? m_model->rowCount() : 0;
    for (int c = 0; c < m_columns.size(); ++c) {
        const FooterSummary& s = m_columns[c].footer;
        QString text;
        if (s.kind == FooterSummary::Kind::Count) {
            // Count is the model's row count; e.g. 12 rows show "12" when no format is set.
            text = s.format.isEmpty() ? QString::number(rows) : reg.formatNumber(s.format, Decimal::fromInt(rows));
        } else if (s.kind == FooterSummary::Kind::Sum && m_model) try {
            // Money and quantities add up exactly; only float fields add as double.
            Decimal sum;
            double fsum = 0;
            bool isFloat = false;
            const int field = m_model->fieldIndex(c);
            if (field >= 0 && m_ds) {
                isFloat = m_ds->fields(field)->dataType() == FieldType::Float;
                // A BCD field's sum starts at the field's scale, so the total keeps that many
                // decimals.
                if (m_ds->fields(field)->dataType() == FieldType::Bcd)
                    sum = Decimal(0, m_ds->fields(field)->def().scale);
                for (int r = 0; r < rows; ++r) {
                    const Variant v = m_model->valueAt(r, c);
                    // Empty and null values are skipped rather than counted as zero.
                    if (v.isEmptyOrNull())
                        continue;
                    switch (v.type()) {
                    // A single double value turns the whole column to the float path, which adds
                    // fsum and the exact sum as doubles.
                    case Variant::Type::Double: fsum += v.toDouble(); isFloat = true; break;
                    case Variant::Type::Currency: sum = sum + Decimal::fromCurrency(v.toCurrency()); break;
                    case Variant::Type::Decimal: sum = sum + v.toDecimal(); break;
                    case Variant::Type::Int8:
                    case Variant::Type::Int16:
                    case Variant::Type::Int32:
                    case Variant::Type::Int64: sum = sum + Decimal::fromInt(v.toInt64()); break;
                    default: sum = sum + v.toDecimal(); break;
                    }
                }
            }
            // Without a field, or without m_ds, no row is read and the sum stays at its starting
            // value.
            if (isFloat)
                text = s.format.isEmpty() ? reg.formatFloat(fsum + sum.toDouble()) : reg.formatNumber(s.format, fsum + sum.toDouble());
            else
                text = s.format.isEmpty() ? sum.toString(reg) : reg.formatNumber(s.format, sum);
        } catch (const Error&) {
            // Values that each fit their field can still add up past what the sum can hold.
            m_footerTexts.append(kSumDoesNotFit);
            m_footerHints.append(QStringLiteral("The sum does not fit in this column"));
            continue;
        }
        m_footerTexts.append(text);
        m_footerHints.append(QString());
    }
}

} // namespace kd
