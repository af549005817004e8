#include "protocols/DeviceKind.h"

#include "device/DeviceRecord.h"
#include "util/DottedNumbers.h"

namespace korvane::protocols {

std::string_view DeviceKind(std::int32_t protocol, std::string_view systemVersion) {
    if (protocol == device::kProtocolMoi) return "AJ";
    if (protocol == device::kProtocolOnvif) return "ONVIF";
    const util::DottedNumbers numbers = util::ScanDottedNumbers(systemVersion);
    if (numbers.count >= 3 && numbers.values[0] == 67 && numbers.values[2] > 60) return "H";
    return "J";
}

std::string_view ProtocolName(std::int32_t protocol) {
    if (protocol == device::kProtocolDh) return "DH";
    if (protocol == device::kProtocolOnvif) return "ONVIF";
    return "MO_I";
}

}  // namespace korvane::protocols
