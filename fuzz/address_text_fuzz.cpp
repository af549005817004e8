// Address texts as cameras and users write them: the strict dotted-quad reader, the inet_addr
// reading of the subnet test, and the octets that an MO_I set request carries.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/LocalAddressTable.h"
#include "protocols/moi/MoiProtocol.h"

using namespace korvane;

namespace {

std::array<std::uint8_t, 4> OctetsOf(std::uint32_t hostOrder) {
    return {static_cast<std::uint8_t>(hostOrder >> 24), static_cast<std::uint8_t>(hostOrder >> 16),
            static_cast<std::uint8_t>(hostOrder >> 8), static_cast<std::uint8_t>(hostOrder)};
}

// The set request's octets by the C library: split at ".", empty pieces skipped, the first four
// pieces through strtoll, low 8 bits. Nullopt where strtoll overflows (atoi is undefined there).
std::optional<std::array<std::uint8_t, 4>> LibraryOctets(std::string_view text) {
    std::array<std::uint8_t, 4> octets{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (count < 4 && start <= text.size()) {
        const std::size_t dot = text.find('.', start);
        const std::size_t end = dot == text.npos ? text.size() : dot;
        if (end > start) {
            const std::string piece(text.substr(start, end - start));
            errno = 0;
            const long long value = std::strtoll(piece.c_str(), nullptr, 10);
            if (errno == ERANGE) return std::nullopt;
            octets[count++] = static_cast<std::uint8_t>(static_cast<unsigned long long>(value) & 0xFF);
        }
        start = end + 1;
    }
    return octets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    // The strict reader accepts exactly the texts that the formatter prints.
    if (const auto parsed = platform::ParseDottedQuad(raw)) {
        FUZZ_CHECK(platform::FormatDottedQuad(*parsed) == raw);
        FUZZ_CHECK(platform::InetAddr(raw) == *parsed);
        FUZZ_CHECK(moi::MoiAddressOctets(raw) == OctetsOf(*parsed));
    }
    if (size >= 4) {
        const std::uint32_t address = static_cast<std::uint32_t>(data[0]) << 24 |
                                      static_cast<std::uint32_t>(data[1]) << 16 |
                                      static_cast<std::uint32_t>(data[2]) << 8 | data[3];
        const std::string printed = platform::FormatDottedQuad(address);
        FUZZ_CHECK(printed.size() <= 15);
        FUZZ_CHECK(platform::ParseDottedQuad(printed) == address);
        FUZZ_CHECK(platform::InetAddr(printed) == address);
        FUZZ_CHECK(moi::MoiAddressOctets(printed) == OctetsOf(address));
    }

    // Texts from a record slot end at their first NUL.
    const std::string_view text = raw.substr(0, raw.find('\0'));
    (void)platform::InetAddr(text);
    const std::array<std::uint8_t, 4> octets = moi::MoiAddressOctets(text);
    if (const auto expected = LibraryOctets(text)) FUZZ_CHECK(octets == *expected);
    return 0;
}
