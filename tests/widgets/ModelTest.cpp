#include "Fixtures.h"

#include "core/Errors.h"
#include "widgets/DataSetModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kdtest;
using kd::DataSetModel;

namespace {

int col(const DataSetModel& m, const char* field)
{
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.columns()[c].fieldName.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

} // namespace

// Appends, edits, deletes and cursor moves of the dataset reach the model; a cell written through the
// model lands in the record, posted.
TEST(DataSetModel, FollowsTheDataSetBothWays)
{
    auto ds = makeHeaders();
    DataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), ds->fieldCount());

    addHeader(*ds, "D1", "10.00");
    addHeader(*ds, "D2", "20.50");
    addHeader(*ds, "D3", "-3.25");
    ASSERT_EQ(model.rowCount(), 3);
    const int docNo = col(model, "DOCNO"), amt = col(model, "DOCAMT");
    EXPECT_EQ(model.index(1, docNo).data().toString(), "D2");
    EXPECT_EQ(model.index(2, amt).data(Qt::EditRole).toString(), "-3.25");
    EXPECT_EQ(model.index(0, amt).data(DataSetModel::RecNoRole).toInt(), 1);

    QSignalSpy moved(&model, &DataSetModel::currentRowChanged);
    ds->setRecNo(2);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
    EXPECT_EQ(model.currentRow(), 1);

    // Dataset -> model.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ds->edit();
    ds->fieldByName("COMPANYNAME")->setAsString("Changed");
    ds->post();
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(model.index(1, col(model, "COMPANYNAME")).data().toString(), "Changed");

    // Model -> dataset: moves to the row, edits, sets, posts.
    ds->setRecNo(1);
    EXPECT_TRUE(model.setData(model.index(2, col(model, "CODE")), "C300"));
    EXPECT_EQ(ds->state(), ClientDataSet::State::Browse);
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_EQ(text(*ds, 3, "CODE"), "C300");
    EXPECT_TRUE(model.setData(model.index(0, amt), "1,234.5"));
    EXPECT_EQ(text(*ds, 1, "DOCAMT"), "1234.5");

    ds->setRecNo(2);
    ds->deleteRecord();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, docNo).data().toString(), "D3");
}

// A value the field refuses leaves the record in browse mode with its old value; the model tells its
// view's owner through writeFailed and opens nothing itself.
TEST(DataSetModel, RefusedCellWriteIsSignalled)
{
    ScriptedDialogsScope scope;
    auto ds = makeHeaders();
    addHeader(*ds, "D1", "10.00");
    DataSetModel model(ds.get());
    QSignalSpy failed(&model, &DataSetModel::writeFailed);
    EXPECT_FALSE(model.setData(model.index(0, col(model, "DOCAMT")), "abc"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed[0][0].toString().isEmpty());
    EXPECT_TRUE(scope.errors.isEmpty()) << scope.errors.join('|').toStdString();
    EXPECT_TRUE(scope.dialogs->shown.isEmpty());
    EXPECT_EQ(ds->state(), ClientDataSet::State::Browse);
    EXPECT_EQ(text(*ds, 1, "DOCAMT"), "10");
}

// disableControls holds every notification; enableControls resets the model once.
TEST(DataSetModel, DisableControlsHoldsAndEnableResetsOnce)
{
    auto ds = makeHeaders();
    DataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ds->disableControls();
    for (int i = 0; i < 50; ++i)
        addHeader(*ds, QStringLiteral("D%1").arg(i), "1.00");
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(inserted.count(), 0);
    ds->enableControls();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 50);
}

// With a master/detail link the detail model shows the current master's lines and follows every move.
TEST(DataSetModel, FollowsMasterDetailMoves)
{
    auto headers = makeHeaders();
    auto lines = makeLines();
    addHeader(*headers, "A", "1.00");
    addHeader(*headers, "B", "2.00");
    addHeader(*headers, "C", "0.00");
    addLine(*lines, "B", "1", "1", "1.00", "0");
    addLine(*lines, "A", "2", "1", "2.00", "0");
    addLine(*lines, "B", "3", "1", "3.00", "0");
    link(*lines, *headers);
    DataSetModel model(lines.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int qty = col(model, "QTY");

    headers->setRecNo(1);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, qty).data().toString(), "2");
    headers->setRecNo(2);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, qty).data().toString(), "3");
    headers->setRecNo(3);
    EXPECT_EQ(model.rowCount(), 0);

    // A line appended under the current master shows at once.
    headers->setRecNo(1);
    addLine(*lines, "A", "5", "1", "5.00", "0");
    EXPECT_EQ(model.rowCount(), 2);
}

// The incremental filter of a lookup list: rows whose field starts with the text, any case.
TEST(DataSetModel, RowFilterMapsRows)
{
    auto ds = makeCustomers({"A01", "C001", "C002", "c100", "D1"});
    DataSetModel model(ds.get());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRowFilter("CODE", "c0");
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.sourceRow(1), 2);
    EXPECT_EQ(model.modelRow(2), 1);
    EXPECT_EQ(model.modelRow(0), -1);
    model.setRowFilter("CODE", "C");
    EXPECT_EQ(model.rowCount(), 3);
    model.setRowFilter("CODE", "");
    EXPECT_EQ(model.rowCount(), 5);
}

// A blob cell reaches a text editor as its ANSI text and an edit that keeps the text keeps every byte.
TEST(DataSetModel, BlobTextSurvivesAnEdit)
{
    auto ds = std::make_unique<ClientDataSet>();
    ds->fieldDefs().append(kd::FieldDef::of(QStringLiteral("CONTENT"), kd::FieldType::Blob));
    ds->createDataSet();
    const QByteArray bytes("Caf\xE9 \x80 5\r\n\x81", 12);
    ds->append();
    ds->fields(0)->setAsBytes(bytes);
    ds->post();
    DataSetModel model(ds.get());
    const QModelIndex cell = model.index(0, 0);
    const QString text = cell.data(Qt::EditRole).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Café €")));
    EXPECT_TRUE(model.setData(cell, text));
    EXPECT_EQ(ds->fields(0)->asBytes(), bytes);
}
