#include "app/cli/EnglishTexts.h"

#include "core/HostNumber.h"

namespace korvane::cli {

std::string_view NetworkFieldName(core::NetworkField field) {
    switch (field) {
        case core::NetworkField::Ip:
            return "ip";
        case core::NetworkField::Mask:
            return "mask";
        case core::NetworkField::Gateway:
            return "gateway";
        case core::NetworkField::Dns:
            return "dns";
        case core::NetworkField::HttpPort:
            return "httpPort";
        case core::NetworkField::Dhcp:
            return "dhcp";
    }
    return "setting";
}

std::string HostNumberRangeText() {
    return "from " + std::to_string(core::kFirstHostNumber) + " to " + std::to_string(core::kLastHostNumber);
}

std::string_view SettingsFieldName(core::SettingsField field) {
    switch (field) {
        case core::SettingsField::Ip:
            return "IP address";
        case core::SettingsField::Mask:
            return "subnet mask";
        case core::SettingsField::Gateway:
            return "gateway";
        case core::SettingsField::Port:
            return "HTTP port";
        case core::SettingsField::User:
            return "user name";
        case core::SettingsField::Password:
            return "password";
    }
    return "setting";
}

std::string_view SettingsProblemText(core::SettingsProblem problem) {
    switch (problem) {
        case core::SettingsProblem::NotAnAddress:
            return "is not an IPv4 address";
        case core::SettingsProblem::MaskNotContiguous:
            return "is not a run of ones followed by zeros";
        case core::SettingsProblem::MaskEmpty:
            return "must not be 0.0.0.0";
        case core::SettingsProblem::AddressUnusable:
            return "cannot be used by a camera (0.0.0.0, 127.x.x.x, multicast or reserved)";
        case core::SettingsProblem::AddressIsNetwork:
            return "is the network address of its subnet";
        case core::SettingsProblem::AddressIsBroadcast:
            return "is the broadcast address of its subnet";
        case core::SettingsProblem::GatewayOutsideSubnet:
            return "lies outside the camera's subnet";
        case core::SettingsProblem::GatewayIsAddress:
            return "is the camera's own address";
        case core::SettingsProblem::PortZero:
            return "must not be 0";
        case core::SettingsProblem::TooLongForProtocol:
            return "is longer than the 13 bytes an MO_I camera takes";
    }
    return "is not valid";
}

}  // namespace korvane::cli
