// The device list at its limit of kMaxRows rows, and its duplicate test under load: AddDevice
// called as the reply handlers call it, from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"

namespace korvane::core {
namespace {

using device::DeviceRecord;
using device::ReadText;
using device::WriteText;

// Camera n: address 10.x.y.z, unique for n below 2^24.
std::string AddressOf(int n) {
    return "10." + std::to_string((n >> 16) & 0xFF) + "." + std::to_string((n >> 8) & 0xFF) + "." +
           std::to_string(n & 0xFF);
}

DeviceRecord Camera(int n) {
    DeviceRecord record = device::EmptyRecord();
    WriteText(record.ip, AddressOf(n));
    WriteText(record.mask, "255.0.0.0");
    WriteText(record.name, "Cam" + std::to_string(n));
    return record;
}

class Limit : public ::testing::Test {
protected:
    Limit() {
        texts::FillUiTexts(table, 2);
        DeviceListOptions options;
        options.subnetAddresses = nullptr;
        list = std::make_unique<DeviceList>(table, options);
    }
    texts::UiTextTable table{};
    std::unique_ptr<DeviceList> list;
};

TEST_F(Limit, PastTheLimitACameraIsCountedOnceAndNotListedUntilTheListIsEmptied) {
    const int limit = static_cast<int>(kMaxRows);
    for (int n = 0; n < limit; ++n) list->AddDevice(Camera(n), 0, 1);
    ASSERT_EQ(list->RowCount(), kMaxRows);
    EXPECT_EQ(list->LeftOutCount(), 0u);

    // Five more cameras, one of them answering three times, and a listed one answering again.
    for (int n = limit; n < limit + 5; ++n) list->AddDevice(Camera(n), 1, 0);
    list->AddDevice(Camera(limit + 2), 0, 1);
    list->AddDevice(Camera(limit + 2), 2, 0);
    list->AddDevice(Camera(17), 3, 0);
    EXPECT_EQ(list->RowCount(), kMaxRows);
    EXPECT_EQ(list->LeftOutCount(), 5u);

    // The rows are the first cameras, in the order they answered, and the first answer of each.
    const std::vector<DeviceRow> rows = list->Rows();
    int wrong = 0;
    for (int n = 0; n < limit; ++n) {
        const DeviceRow& row = rows[static_cast<std::size_t>(n)];
        wrong += ReadText(row.entry.record.ip) == AddressOf(n) && row.entry.socketIndex == 0 ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0);

    list->ClearDeviceList();
    EXPECT_EQ(list->RowCount(), 0u);
    EXPECT_EQ(list->LeftOutCount(), 0u);
    list->AddDevice(Camera(limit + 2), 4, 0);
    list->AddDevice(Camera(0), 1, 1);
    ASSERT_EQ(list->RowCount(), 2u);
    EXPECT_EQ(ReadText(list->Row(0)->entry.record.ip), AddressOf(limit + 2));
    EXPECT_EQ(list->Row(0)->entry.socketIndex, 4);
}

// Ten receiver threads, as two channels of five slots have, each offering the same cameras in its
// own order: one row per address, never more than the limit, and every address past it counted once.
TEST_F(Limit, ManyThreadsOfferingTheSameCamerasYieldOneRowPerAddressUpToTheLimit) {
    constexpr int kThreads = 10;
    const int cameras = static_cast<int>(kMaxRows) + 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> order(static_cast<std::size_t>(cameras));
            for (int n = 0; n < cameras; ++n) order[static_cast<std::size_t>(n)] = n;
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
            for (const int n : order) list->AddDevice(Camera(n), t % 5, t < 5 ? 1 : 0);
        });
    }
    for (auto& thread : threads) thread.join();

    const std::vector<DeviceRow> rows = list->Rows();
    ASSERT_EQ(rows.size(), kMaxRows);
    std::set<std::string> addresses;
    for (const DeviceRow& row : rows) addresses.insert(std::string(ReadText(row.entry.record.ip)));
    EXPECT_EQ(addresses.size(), kMaxRows);
    EXPECT_EQ(list->LeftOutCount(), 2000u);
}

}  // namespace
}  // namespace korvane::core
