#include "core/SettingsCheck.h"

#include <algorithm>

#include "core/LoginPolicy.h"
#include "platform/LocalAddressTable.h"

namespace korvane::core {

namespace {

// The address checks apply to the camera's own address; the mask is already known to be good.
std::optional<SettingsProblem> AddressProblem(std::uint32_t ip, std::uint32_t mask) {
    const std::uint32_t firstOctet = ip >> 24;
    if (ip == 0 || firstOctet == 127 || firstOctet >= 224) {
        return SettingsProblem::AddressUnusable;
    }
    // /31 and /32 have no network or broadcast address of their own.
    if (mask != 0xFFFFFFFFu && mask != 0xFFFFFFFEu) {
        if ((ip & ~mask) == 0) {
            return SettingsProblem::AddressIsNetwork;
        }
        if ((ip & ~mask) == ~mask) {
            return SettingsProblem::AddressIsBroadcast;
        }
    }
    return std::nullopt;
}

}  // namespace

bool IsContiguousMask(std::uint32_t mask) {
    if (mask == 0) {
        return false;
    }
    const std::uint32_t inverted = ~mask;
    return (inverted & (inverted + 1)) == 0;
}

std::vector<SettingsIssue> CheckNetworkSettings(const device::DeviceRecord& record, std::int32_t protocol) {
    std::vector<SettingsIssue> issues;
    if (record.dhcp == 0) {
        const auto ip = platform::ParseDottedQuad(device::ReadText(record.ip));
        const auto mask = platform::ParseDottedQuad(device::ReadText(record.mask));
        const auto gateway = platform::ParseDottedQuad(device::ReadText(record.gateway));

        bool maskGood = false;
        if (!mask) {
            issues.push_back({SettingsField::Mask, SettingsProblem::NotAnAddress});
        } else if (*mask == 0) {
            issues.push_back({SettingsField::Mask, SettingsProblem::MaskEmpty});
        } else if (!IsContiguousMask(*mask)) {
            issues.push_back({SettingsField::Mask, SettingsProblem::MaskNotContiguous});
        } else {
            maskGood = true;
        }

        if (!ip) {
            issues.push_back({SettingsField::Ip, SettingsProblem::NotAnAddress});
        } else if (const auto problem = AddressProblem(*ip, maskGood ? *mask : 0xFFFFFFFFu)) {
            issues.push_back({SettingsField::Ip, *problem});
        }

        if (!gateway) {
            issues.push_back({SettingsField::Gateway, SettingsProblem::NotAnAddress});
        } else if (*gateway != 0 && ip) {
            if (*gateway == *ip) {
                issues.push_back({SettingsField::Gateway, SettingsProblem::GatewayIsAddress});
            } else if (maskGood && (*gateway & *mask) != (*ip & *mask)) {
                issues.push_back({SettingsField::Gateway, SettingsProblem::GatewayOutsideSubnet});
            }
        }
        // Sort by field so that a form shows the first field first.
        std::stable_sort(issues.begin(), issues.end(), [](const SettingsIssue& a, const SettingsIssue& b) {
            return static_cast<int>(a.field) < static_cast<int>(b.field);
        });
    }

    if (device::GetHttpPort(record) == 0) {
        issues.push_back({SettingsField::Port, SettingsProblem::PortZero});
    }
    const LoginLimits limits = LimitsOf(protocol);
    if (CheckUser(device::ReadText(record.user), limits).result == LoginFit::UserTooLong) {
        issues.push_back({SettingsField::User, SettingsProblem::TooLongForProtocol});
    }
    if (CheckPassword(device::ReadText(record.password), limits).result == LoginFit::PasswordTooLong) {
        issues.push_back({SettingsField::Password, SettingsProblem::TooLongForProtocol});
    }
    return issues;
}

std::optional<SettingsIssue> FirstSettingsIssue(const device::DeviceRecord& record, std::int32_t protocol) {
    auto issues = CheckNetworkSettings(record, protocol);
    if (issues.empty()) {
        return std::nullopt;
    }
    return issues.front();
}

}  // namespace korvane::core
