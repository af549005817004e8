// The device kind from a camera's system version text, and the dotted-number reading behind it,
// against the C library's "%d.%d.%d.%d".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "device/DeviceRecord.h"
#include "fuzz/FuzzCheck.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/moi/MoiProtocol.h"
#include "util/DottedNumbers.h"

using namespace korvane;

namespace {

// sscanf's %d is undefined past the int range; compare only where every number fits.
bool NumbersFitInt(std::string_view text) {
    std::size_t run = 0;
    for (const char c : text) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run > 9) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::int32_t protocol = (data[0] & 1) != 0 ? dh::kProtocolDh : moi::kProtocolMoi;
    // The version arrives in a record slot, so the text never holds a NUL.
    std::string_view version(reinterpret_cast<const char*>(data) + 1, size - 1);
    version = version.substr(0, version.find('\0'));

    const std::string_view kind = builtin::Protocols().Kind(protocol, version);
    FUZZ_CHECK(kind == "H" || kind == "J" || kind == "AJ");
    FUZZ_CHECK((kind == "AJ") == (protocol == moi::kProtocolMoi));

    const util::DottedNumbers numbers = util::ScanDottedNumbers(version);
    FUZZ_CHECK(numbers.count >= 0 && numbers.count <= 4);
    const std::optional<int> fourth = util::FourthNumber(version);
    FUZZ_CHECK(fourth.has_value() == (numbers.count == 4));
    if (fourth) FUZZ_CHECK(*fourth == numbers.values[3]);

    if (!NumbersFitInt(version)) return 0;
    const std::string text(version);
    int v[4] = {0, 0, 0, 0};
    const int scanned = std::sscanf(text.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
    const int count = scanned < 0 ? 0 : scanned;
    FUZZ_CHECK(numbers.count == count);
    for (int i = 0; i < count; ++i) FUZZ_CHECK(numbers.values[static_cast<std::size_t>(i)] == v[i]);
    if (protocol == dh::kProtocolDh) {
        FUZZ_CHECK(kind == ((count >= 3 && v[0] == 67 && v[2] > 60) ? "H" : "J"));
    }
    return 0;
}
