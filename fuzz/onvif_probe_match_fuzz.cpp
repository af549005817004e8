// A datagram on the WS-Discovery socket, as the ONVIF source handles it: the ProbeMatches reader
// (the seeds relate to kOurs), then the name from the scopes and the choice of the address to
// contact for every match.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "protocols/onvif/WsDiscovery.h"
#include "transport/HttpUrl.h"

using namespace korvane;

namespace {

// Checks the caps on what the reader returns, then takes the matches one by one through the name
// and address choices. The constants below fix a network in which the sender is a neighbour of
// this computer, so an address must be found however poor the match's own list is. The chosen URL
// is finally parsed again and compared with the fields returned beside it.
const std::vector<std::string> kOurs = {"uuid:00010203-0405-4607-8809-0a0b0c0d0e0f", "uuid:other"};
constexpr std::uint32_t kLocal = 0xC0A80164u;  // 192.168.1.100/24
constexpr std::uint32_t kMask = 0xFFFFFF00u;
// Must stay in kLocal's subnet: both mask to 0xC0A80100, and the has_value check below rests on
// that.
constexpr std::uint32_t kSource = 0xC0A8016Cu;  // 192.168.1.108

bool HasSpace(const std::string& text) {
    return text.find_first_of(" \t\r\n") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const auto matches = onvif::ParseProbeMatches(datagram, kOurs);
    if (size > onvif::kMaxProbeMatchDatagram || datagram.find("<!DOCTYPE") != std::string_view::npos ||
        datagram.find("<!ENTITY") != std::string_view::npos) {
        FUZZ_CHECK(matches.empty());
    }
    FUZZ_CHECK(matches.size() <= onvif::kMaxProbeMatches);
    for (const auto& match : matches) {
        FUZZ_CHECK(!match.address.empty() && match.address.size() <= onvif::kMaxProbeFieldLength);
        FUZZ_CHECK(match.types.size() <= onvif::kMaxTypes);
        FUZZ_CHECK(match.scopes.size() <= onvif::kMaxScopes);
        FUZZ_CHECK(match.xaddrs.size() <= onvif::kMaxXAddrs);
        for (const auto* list : {&match.types, &match.scopes, &match.xaddrs}) {
            for (const std::string& item : *list) {
                FUZZ_CHECK(!item.empty() && item.size() <= onvif::kMaxProbeFieldLength && !HasSpace(item));
            }
        }
        std::size_t longest = 0;
        for (const std::string& scope : match.scopes) longest = std::max(longest, scope.size());
        FUZZ_CHECK(onvif::CameraNameFromScopes(match.scopes).size() <= longest);

        const std::uint32_t own[] = {kLocal, 0x7F000001u};
        const auto choice = onvif::ChooseXAddr(match.xaddrs, kSource, kLocal, kMask, own);
        FUZZ_CHECK(choice.has_value());  // the source lies in our subnet, so something qualifies
        FUZZ_CHECK((choice->host & kMask) == (kLocal & kMask));
        FUZZ_CHECK(choice->host != 0 && (choice->host >> 24) != 127 && (choice->host >> 16) != 0xA9FE);
        FUZZ_CHECK(choice->host != kLocal && choice->host != (kLocal & kMask) &&
                   choice->host != (kLocal | ~kMask));
        FUZZ_CHECK(!choice->path.empty() && choice->path.front() == '/');
        const auto reparsed = transport::ParseNumericHttpUrl(choice->url);
        FUZZ_CHECK(reparsed && reparsed->host == choice->host && reparsed->port == choice->port &&
                   reparsed->path == choice->path);
    }
    return 0;
}
