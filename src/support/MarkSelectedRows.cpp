// Marking the rows selected in a grid view.

#include "support/ExAppUtils.h"

#include "data/ClientDataSet.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QCursor>
#include <exception>

namespace kd {

namespace {

void markCurrent(ClientDataSet* ds, const QString& value)
{
    ds->edit();
    ds->fieldByName(QStringLiteral("CHECKED"))->setValue(Variant(value));
    ds->post();
}

void dropPendingEdit(ClientDataSet* ds)
{
    try {
        if (ds->state() == ClientDataSet::State::Edit || ds->state() == ClientDataSet::State::Insert)
            ds->cancel();
    } catch (...) {
    }
}

} // namespace

void MarkSelectedRows(const QString& value, ClientDataSet* dataSource, GridView* view)
{
    if (!dataSource || !view)
        return;
    // The dataset's controls stay on: focusing a row of the view is what moves the dataset. The view
    // is locked instead, so it does not repaint per row.
    const bool withCursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    view->beginUpdate();
    const int savedRecNo = dataSource->recNo();
    if (withCursor)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));

    std::exception_ptr failure;
    try {
        const int count = view->selectedRowCount();
        for (int i = 0; i < count; ++i) {
            view->focusSelectedRow(i);
            markCurrent(dataSource, value);
        }
    } catch (...) {
        failure = std::current_exception();
        dropPendingEdit(dataSource);
    }

    // Whatever happened: back to the saved record, which is marked too when the view focuses its row
    // again; the view is unlocked and the cursor restored even when that last mark fails.
    try {
        dataSource->setRecNo(savedRecNo);
        // An empty dataset has no record to mark (editing one would make a new record).
        if (savedRecNo > 0 && view->focusedRowIndex() == savedRecNo - 1)
            markCurrent(dataSource, value);
    } catch (...) {
        dropPendingEdit(dataSource);
        if (!failure)
            failure = std::current_exception();
    }
    view->endUpdate();
    if (withCursor)
        QApplication::restoreOverrideCursor();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kd
