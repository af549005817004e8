// The work a receiver thread does for one datagram: the validators, the MO_I conversion, and the
// device list's handlers with AddDevice, its duplicate scan and its address-table read.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/DeviceList.h"
#include "device/DeviceRecord.h"
#include "platform/LocalAddressTable.h"
#include "platform/WatchedAddressSource.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/dh/DhRow.h"
#include "protocols/moi/MoiProtocol.h"
#include "protocols/moi/MoiRow.h"
#include "texts/UiTexts.h"
#include "tools/camsim/SimCamera.h"
#include "tools/netnsguard/NetnsGuard.h"
#include "transport/SearchChannel.h"

namespace {

using namespace korvane;

// A datagram as a receiver holds it: the zero-filled 1400-byte buffer and the received length.
struct Received {
    std::array<std::uint8_t, transport::kReceiveBufferSize> buffer{};
    std::size_t length = 0;
};

Received Hold(const std::vector<std::uint8_t>& datagram) {
    Received r;
    r.length = std::min(datagram.size(), r.buffer.size());
    std::memcpy(r.buffer.data(), datagram.data(), r.length);
    return r;
}

std::vector<camsim::SimCamera> Cameras(int dh, int moi, std::uint32_t network = 0x0A010000, int prefix = 16) {
    camsim::CameraDefaults defaults;
    defaults.network = network;
    defaults.prefixLength = prefix;
    std::string error;
    auto cameras = camsim::GenerateCameras(dh, moi, defaults, &error);
    if (!cameras) throw std::runtime_error(error);
    return *cameras;
}

std::vector<Received> DhReplies(int count) {
    std::vector<Received> replies;
    for (const auto& camera : Cameras(count, 0)) replies.push_back(Hold(camsim::BuildDhSearchReply(camera)));
    return replies;
}

std::vector<Received> MoiReplies(int count) {
    std::vector<Received> replies;
    for (const auto& camera : Cameras(0, count)) replies.push_back(Hold(camsim::BuildMoiSearchReply(camera)));
    return replies;
}

void BM_ValidateDh_Reply(benchmark::State& state) {
    const Received reply = DhReplies(1).front();
    for (auto _ : state) benchmark::DoNotOptimize(dh::ValidateDhDatagram(reply.buffer.data(), reply.length));
}
BENCHMARK(BM_ValidateDh_Reply);

void BM_ValidateDh_Malformed(benchmark::State& state) {
    const Received junk =
        Hold(camsim::MalformedDatagram(camsim::CameraProtocol::Dh, static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(dh::ValidateDhDatagram(junk.buffer.data(), junk.length));
}
BENCHMARK(BM_ValidateDh_Malformed)->DenseRange(0, 3);

void BM_ValidateMoi_Reply(benchmark::State& state) {
    const Received reply = MoiReplies(1).front();
    for (auto _ : state)
        benchmark::DoNotOptimize(moi::ValidateMoiDatagram(reply.buffer.data(), reply.length));
}
BENCHMARK(BM_ValidateMoi_Reply);

void BM_ValidateMoi_Malformed(benchmark::State& state) {
    const Received junk =
        Hold(camsim::MalformedDatagram(camsim::CameraProtocol::Moi, static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(moi::ValidateMoiDatagram(junk.buffer.data(), junk.length));
}
BENCHMARK(BM_ValidateMoi_Malformed)->DenseRange(0, 3);

void BM_MoiReplyToRecord(benchmark::State& state) {
    const Received reply = MoiReplies(1).front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(moi::MoiReplyToRecord(reply.buffer.data() + moi::kMoiHeaderSize));
    }
}
BENCHMARK(BM_MoiReplyToRecord);

// The computer's address table as the subnet test reads it for every new reply: a full read
// (arg 0), or the watched table that is read again only after a change was announced (arg 1).
void BM_AddressTableRead(benchmark::State& state) {
    const auto source =
        state.range(0) ? platform::WatchedSystemAddressSource() : platform::SystemAddressSource();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto table = source->Fetch();
        rows = table ? table->size() : 0;
        benchmark::DoNotOptimize(table);
    }
    state.counters["table_rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AddressTableRead)->Arg(0)->Arg(1)->ArgName("watched")->Unit(benchmark::kMicrosecond);

// 0: a fixed table that is never read (what is left without any read), 1: a full read per reply,
// 2: the watched table.
std::shared_ptr<const platform::LocalAddressSource> SubnetSource(std::int64_t kind) {
    if (kind == 1) return platform::SystemAddressSource();
    if (kind == 2) return platform::WatchedSystemAddressSource();
    return std::make_shared<platform::FixedAddressSource>(std::vector<platform::AddressRow>{
        {0x7F000001, 0xFF000000, 1, "lo"}, {0x0A01FFFE, 0xFFFF0000, 2, "kv0"}});
}

// One reply of each of `count` cameras, half DH and half MO_I, through the handlers into an empty
// list: validator, handler, AddDevice with its duplicate scan over the rows so far and its table read.
// Arguments: count, and the address table (see SubnetSource).
void BM_ListFill(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<Received> dh, moi;
    for (const auto& camera : Cameras((count + 1) / 2, count / 2)) {
        if (camera.protocol == camsim::CameraProtocol::Dh) {
            dh.push_back(Hold(camsim::BuildDhSearchReply(camera)));
        } else {
            moi.push_back(Hold(camsim::BuildMoiSearchReply(camera)));
        }
    }
    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    core::DeviceListOptions options;
    options.subnetAddresses = SubnetSource(state.range(1));
    core::DeviceList list(table, options);
    for (auto _ : state) {
        state.PauseTiming();
        list.ClearDeviceList();
        state.ResumeTiming();
        for (std::size_t i = 0; i < dh.size() || i < moi.size(); ++i) {
            if (i < dh.size()) {
                const auto a = dh::ValidateDhDatagram(dh[i].buffer.data(), dh[i].length);
                protocols::ChannelSource::HandReply(
                    dh::DhFormat(), a->command, a->payload, 0,
                    [&](const device::DeviceEntry& e) { (&list)->AddEntry(e); });
            }
            if (i < moi.size()) {
                const auto a = moi::ValidateMoiDatagram(moi[i].buffer.data(), moi[i].length);
                protocols::ChannelSource::HandReply(
                    moi::MoiFormat(), a->command, a->payload, 0,
                    [&](const device::DeviceEntry& e) { (&list)->AddEntry(e); });
            }
        }
    }
    if (list.RowCount() != static_cast<std::size_t>(count)) state.SkipWithError("rows missing");
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ListFill)
    ->ArgsProduct({{1, 64, 254, 1000}, {1, 2, 0}})
    ->ArgNames({"replies", "table"})
    ->Unit(benchmark::kMicrosecond);

// The second reply of a camera (the search goes out twice): the duplicate test among `rows` rows,
// no table read.
void BM_DuplicateReply(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const auto dh = DhReplies(rows);
    texts::UiTextTable table{};
    texts::FillUiTexts(table, 2);
    core::DeviceList list(table);
    for (const auto& r : dh) {
        const auto a = dh::ValidateDhDatagram(r.buffer.data(), r.length);
        protocols::ChannelSource::HandReply(dh::DhFormat(), a->command, a->payload, 0,
                                            [&](const device::DeviceEntry& e) { (&list)->AddEntry(e); });
    }
    const Received& last = dh.back();
    for (auto _ : state) {
        const auto a = dh::ValidateDhDatagram(last.buffer.data(), last.length);
        protocols::ChannelSource::HandReply(dh::DhFormat(), a->command, a->payload, 0,
                                            [&](const device::DeviceEntry& e) { (&list)->AddEntry(e); });
    }
    if (list.RowCount() != static_cast<std::size_t>(rows)) state.SkipWithError("a duplicate was added");
}
BENCHMARK(BM_DuplicateReply)->Arg(1)->Arg(254)->Arg(1000)->Arg(10000)->ArgName("rows");

}  // namespace

int main(int argc, char** argv) {
    // The address-table read opens a netlink socket; like everything here it runs only in the lab.
    korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
