#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"
#include "platform/CommandRunner.h"
#include "platform/LocalAddressTable.h"
#include "platform/WatchedAddressSource.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "texts/UiTexts.h"

// POSIX leaves this declaration to the program; it passes the test's own environment on to `ip`.
extern char** environ;

namespace korvane::platform {

// Rows compare by everything a reader of the table can see.
bool operator==(const platform::AddressRow& a, const platform::AddressRow& b) {
    return a.address == b.address && a.mask == b.mask && a.interfaceIndex == b.interfaceIndex &&
           a.interfaceName == b.interfaceName;
}

void PrintTo(const platform::AddressRow& row, std::ostream* out) {
    *out << platform::FormatDottedQuad(row.address) << "/" << platform::FormatDottedQuad(row.mask) << " "
         << row.interfaceName << "#" << row.interfaceIndex;
}

namespace {

// `ip ARGS...` in the lab's computer namespace, without a shell.
int Ip(std::vector<std::string> args) {
    const std::optional<std::string> ip = platform::FindSystemTool("ip");
    if (!ip) return -1;
    args.insert(args.begin(), *ip);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, ip->c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Interface() {
    const char* name = std::getenv("KORVANE_LAB_SEG0_IF");
    return name ? name : "kv0";
}

bool Holds(const std::optional<std::vector<platform::AddressRow>>& table, const std::string& address) {
    if (!table) return false;
    for (const auto& row : *table) {
        if (platform::FormatDottedQuad(row.address) == address) return true;
    }
    return false;
}

// Counts the reads it passes on to the system, and fails the ones it is told to fail.
class CountingSource : public platform::LocalAddressSource {
public:
    std::optional<std::vector<platform::AddressRow>> Fetch() const override {
        ++reads;
        if (failuresLeft > 0) {
            --failuresLeft;
            return std::nullopt;
        }
        return platform::SystemAddressSource()->Fetch();
    }
    mutable std::atomic<int> reads{0};
    mutable std::atomic<int> failuresLeft{0};
};

TEST(WatchedAddressSource, EveryChangeIsSeenByTheNextFetchAndNothingElseCausesARead) {
    const auto counting = std::make_shared<CountingSource>();
    platform::WatchedAddressSource watched(counting);
    ASSERT_TRUE(watched.Watching());

    EXPECT_EQ(watched.Fetch(), platform::SystemAddressSource()->Fetch());
    for (int i = 0; i < 1000; ++i) watched.Fetch();
    EXPECT_EQ(counting->reads.load(), 1);

    struct Step {
        const char* what;
        std::vector<std::string> command;
        bool holds;
    };
    const std::string dev = Interface();
    const Step steps[] = {
        {"add", {"addr", "add", "10.9.9.1/24", "dev", dev}, true},
        {"add with a label", {"addr", "add", "10.9.8.1/24", "dev", dev, "label", dev + ":b"}, true},
        {"delete", {"addr", "del", "10.9.9.1/24", "dev", dev}, false},
        {"link down (addresses stay)", {"link", "set", dev, "down"}, false},
        {"link up", {"link", "set", dev, "up"}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(Ip(step.command), 0);
        const auto table = watched.Fetch();
        EXPECT_EQ(table, platform::SystemAddressSource()->Fetch());
        EXPECT_EQ(Holds(table, "10.9.9.1"), step.holds);
    }
    EXPECT_EQ(Ip({"addr", "del", "10.9.8.1/24", "dev", dev}), 0);
    EXPECT_FALSE(Holds(watched.Fetch(), "10.9.8.1"));
    EXPECT_EQ(watched.Fetch(), platform::SystemAddressSource()->Fetch());
}

TEST(WatchedAddressSource, AFailedReadIsTriedAgainByTheNextFetch) {
    const auto counting = std::make_shared<CountingSource>();
    counting->failuresLeft = 2;
    platform::WatchedAddressSource watched(counting);
    EXPECT_EQ(watched.Fetch(), std::nullopt);
    EXPECT_EQ(watched.Fetch(), std::nullopt);
    EXPECT_EQ(watched.Fetch(), platform::SystemAddressSource()->Fetch());
    watched.Fetch();
    EXPECT_EQ(counting->reads.load(), 3);
}

TEST(WatchedAddressSource, ReadersOnSeveralThreadsWhileTheAddressesChange) {
    platform::WatchedAddressSource watched;
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const auto table = watched.Fetch();
                if (!table || table->empty()) ++failed;
            }
        });
    }
    const std::string dev = Interface();
    for (int i = 0; i < 20; ++i) {
        const std::string address = "10.8." + std::to_string(i) + ".1/24";
        EXPECT_EQ(Ip({"addr", "add", address, "dev", dev}), 0);
        EXPECT_TRUE(Holds(watched.Fetch(), "10.8." + std::to_string(i) + ".1"));
        EXPECT_EQ(Ip({"addr", "del", address, "dev", dev}), 0);
        EXPECT_FALSE(Holds(watched.Fetch(), "10.8." + std::to_string(i) + ".1"));
    }
    done = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(watched.Fetch(), platform::SystemAddressSource()->Fetch());
}

device::DeviceRecord Camera(const std::string& ip, const std::string& mask) {
    device::DeviceRecord record = device::EmptyRecord();
    device::WriteText(record.ip, ip);
    device::WriteText(record.mask, mask);
    device::SetHttpPort(record, 80);
    return record;
}

// The device list as it is built by default: a change of the computer's addresses decides the
// subnet test of the very next reply.
TEST(WatchedAddressSource, TheDeviceListsSubnetTestFollowsAnAddressChangeAtTheNextReply) {
    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    core::DeviceList list(table);
    const std::string dev = Interface();

    list.AddDevice(Camera("10.7.7.20", "255.255.255.0"), 0, dh::kProtocolDh);
    ASSERT_EQ(Ip({"addr", "add", "10.7.7.1/24", "dev", dev}), 0);
    list.AddDevice(Camera("10.7.7.21", "255.255.255.0"), 0, moi::kProtocolMoi);
    ASSERT_EQ(Ip({"addr", "del", "10.7.7.1/24", "dev", dev}), 0);
    list.AddDevice(Camera("10.7.7.22", "255.255.255.0"), 0, dh::kProtocolDh);

    const auto rows = list.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].entry.sameSubnet, 0);
    EXPECT_EQ(rows[1].entry.sameSubnet, 1);
    EXPECT_EQ(rows[1].address, "10.7.7.21:80");
    EXPECT_EQ(rows[2].entry.sameSubnet, 0);
    EXPECT_EQ(rows[2].address, "Submask not match");
}

}  // namespace
}  // namespace korvane::platform
