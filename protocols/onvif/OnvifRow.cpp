#include "protocols/onvif/OnvifRow.h"

#include "protocols/onvif/OnvifDeviceService.h"
#include "protocols/onvif/OnvifSource.h"
#include "protocols/onvif/WsDiscovery.h"

namespace korvane::onvif {

namespace {

std::string_view Kind(std::string_view) {
    return kOnvifName;
}

}  // namespace

protocols::ProtocolRow OnvifRow() {
    protocols::ProtocolRow row;
    row.name = std::string(kOnvifName);
    row.shortName = "onvif";
    row.id = kProtocolOnvif;
    row.kind = &Kind;
    row.discoveryPort = kOnvifDiscoveryPort;
    row.portOffset = kOnvifPortOffset;
    row.capabilities.settingsByService = true;
    row.capabilities.information = true;
    row.capabilities.reboot = true;
    row.capabilities.time = true;
    row.capabilities.password = true;
    row.capabilities.dhcp = true;
    row.capabilities.replyTellsAddressOnly = true;
    row.factory = [](const protocols::SourceContext& context) -> std::unique_ptr<protocols::Source> {
        return std::make_unique<OnvifSource>(context.addresses, context.onEntry, context.portBase,
                                             context.discoveryPorts);
    };
    row.deviceService = &MakeOnvifDeviceService;
    return row;
}

}  // namespace korvane::onvif
