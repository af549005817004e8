#include "protocols/moi/MoiRow.h"

#include "protocols/ChannelSource.h"
#include "protocols/moi/MoiProtocol.h"
#include "util/SecretText.h"

namespace korvane::moi {

namespace {

std::string_view Kind(std::string_view) {
    return "AJ";
}

std::vector<std::uint8_t> SetRequest(const device::DeviceRecord& record) {
    auto request = BuildMoiSetRequest(record);
    std::vector<std::uint8_t> bytes(request.begin(), request.end());
    util::WipeBytes(request.data(), request.size());
    return bytes;
}

}  // namespace

protocols::ChannelFormat MoiFormat() {
    return {"MO_I", kProtocolMoi, kMoiChannel, &SendMoiSearch, &SetRequest, &DecodeMoiReply};
}

protocols::ProtocolRow MoiRow() {
    protocols::ProtocolRow row;
    row.name = "MO_I";
    row.shortName = "moi";
    row.id = kProtocolMoi;
    row.kind = &Kind;
    row.discoveryPort = kMoiPort;
    row.portOffset = kMoiPortOffset;
    row.limits.user = kMoiCredentialBytes;
    row.limits.password = kMoiCredentialBytes;
    row.capabilities.settingsByDatagram = true;
    row.capabilities.fixedSizeReplies = true;
    row.factory = [](const protocols::SourceContext& context) -> std::unique_ptr<protocols::Source> {
        return std::make_unique<protocols::ChannelSource>(MoiFormat(), context.addresses, context.onEntry,
                                                          context.console, context.portBase,
                                                          context.discoveryPorts);
    };
    return row;
}

}  // namespace korvane::moi
