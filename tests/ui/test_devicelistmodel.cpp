// The main window's rows through a model: inserted as the list grows, replaced when it was emptied,
// checked by Qt's model tester on every change.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "device/DeviceRecord.h"
#include "faces/qt/DeviceListModel.h"

namespace korvane::ui {
namespace {

core::DeviceRow Row(const std::string& p2pId, const std::string& address = "192.168.1.9:80") {
    core::DeviceRow row;
    row.kind = "J";
    row.name = "Cam " + p2pId;
    row.address = address;
    row.p2pId = p2pId;
    device::WriteText(row.entry.record.p2pId, p2pId);
    return row;
}

core::DeviceList::Snapshot Snapshot(std::uint64_t generation, std::size_t first,
                                    std::vector<core::DeviceRow> rows) {
    return {generation, first, std::move(rows)};
}

QStringList Column(const DeviceListModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, column).data().toString();
    return texts;
}

TEST(DeviceListModel, RowsAreInsertedAsTheListGrowsAndReplacedForANewGeneration) {
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.SetHeaders({"Kind", "Name", "Address", "ID"});
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Address");

    model.Update(Snapshot(0, 0, {Row("A"), Row("B")}));
    model.Update(Snapshot(0, 2, {Row("C")}));
    EXPECT_EQ(Column(model, 3), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(reset.size(), 0);

    // A late snapshot that does not continue the rows shown changes nothing; nor does an empty one.
    model.Update(Snapshot(0, 1, {Row("B")}));
    model.Update(Snapshot(0, 3, {}));
    EXPECT_EQ(Column(model, 3), (QStringList{"A", "B", "C"}));

    // The list was emptied and refilled: all rows are replaced at once.
    model.Update(Snapshot(1, 0, {Row("D")}));
    EXPECT_EQ(Column(model, 3), (QStringList{"D"}));
    EXPECT_EQ(model.Generation(), 1u);
    EXPECT_EQ(reset.size(), 1);
}

TEST(DeviceListModel, ARequestedRefreshShowsNothingUntilTheListIsEmptiedAgain) {
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.Update(Snapshot(4, 0, {Row("A"), Row("B")}));
    model.ClearUntilNextGeneration();
    EXPECT_EQ(model.rowCount(), 0);
    // The refresh has not reached the list yet: its old rows stay hidden.
    model.Update(Snapshot(4, 0, {Row("A"), Row("B"), Row("C")}));
    EXPECT_EQ(model.rowCount(), 0);
    model.Update(Snapshot(5, 0, {Row("C")}));
    EXPECT_EQ(Column(model, 3), (QStringList{"C"}));
    model.Clear();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DeviceListModel, CellsShowTheFourColumnsWithTheDisplayConversion) {
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A right-to-left override in the identifier, as a camera may send it.
    model.Update(Snapshot(0, 0, {Row("DH\u202e07", "10.0.0.5:81")}));
    EXPECT_EQ(model.index(0, 0).data().toString(), "J");
    EXPECT_EQ(model.index(0, 1).data().toString(), QString::fromUtf8("Cam DH\u202e07"));
    EXPECT_EQ(model.index(0, 2).data().toString(), "10.0.0.5:81");
    EXPECT_EQ(model.index(0, 3).data().toString(), "DH?07");
    EXPECT_FALSE(model.index(0, 0).data(Qt::EditRole).isValid());
    ASSERT_NE(model.Row(0), nullptr);
    EXPECT_EQ(model.Row(1), nullptr);
}

}  // namespace
}  // namespace korvane::ui
