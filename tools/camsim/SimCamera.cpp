#include "tools/camsim/SimCamera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/LocalAddressTable.h"

namespace korvane::camsim {

namespace {

using device::ReadText;
using device::WriteText;

// Offset of the device record in a DH datagram: two magic bytes and two type bytes come before it.
constexpr std::size_t kDhHeader = 4;
// Offset of the body in an MO_I datagram; the body offsets used below count from here.
constexpr std::size_t kMoiHeader = 23;
// The ID and name fields sit back to back at the start of the search reply's body, so 13 + 21 = 34
// is where its addresses begin. Changing a width means moving the later offsets too.
constexpr std::size_t kMoiIdWidth = 13;
constexpr std::size_t kMoiNameWidth = 21;

// Host-order mask, so 24 gives 0xFFFFFF00. Zero is handled apart because shifting a 32-bit value
// by 32 is undefined; prefixLength must not exceed 32.
std::uint32_t PrefixMask(int prefixLength) {
    return prefixLength <= 0 ? 0 : 0xFFFFFFFFu << (32 - prefixLength);
}

// The values a camera gets for every key its description leaves out.
SimCamera GeneratedCamera(CameraProtocol protocol, int index, int protocolIndex,
                          const CameraDefaults& defaults) {
    SimCamera camera;
    camera.protocol = protocol;
    camera.reply = defaults.reply;
    const std::uint32_t mask = PrefixMask(defaults.prefixLength);
    const std::uint32_t network = defaults.network & mask;
    const std::uint32_t lastHost = (network | ~mask) - 1;
    device::DeviceRecord& r = camera.record;
    WriteText(r.ip, platform::FormatDottedQuad(network + 1 + static_cast<std::uint32_t>(index)));
    WriteText(r.mask, platform::FormatDottedQuad(mask));
    WriteText(r.gateway, platform::FormatDottedQuad(lastHost));
    WriteText(r.dns, platform::FormatDottedQuad(lastHost));
    WriteText(r.extraAddress, "0.0.0.0");
    device::SetHttpPort(r, 80);
    char text[64];
    if (protocol == CameraProtocol::Dh) {
        std::snprintf(text, sizeof text, "DHSIM%08d", protocolIndex + 1);
        WriteText(r.p2pId, text);
        std::snprintf(text, sizeof text, "DH Camera %d", protocolIndex + 1);
        WriteText(r.name, text);
        WriteText(r.systemVersion, "2.800.0.5");
        WriteText(r.appVersion, "3.1.0.7");
    } else if (protocol == CameraProtocol::Onvif) {
        OnvifSettings& o = camera.onvif;
        std::snprintf(text, sizeof text, "ONVSIM%07d", protocolIndex + 1);
        WriteText(r.p2pId, text);
        o.serial = text;
        std::snprintf(text, sizeof text, "urn:uuid:6b6f7276-616e-4500-8000-%012d", protocolIndex + 1);
        o.endpoint = text;
        std::snprintf(text, sizeof text, "ONVIF Camera %d", protocolIndex + 1);
        WriteText(r.name, text);
        o.hardware = "KSIM-100";
        o.model = "KSIM-100";
        o.hardwareId = "KSIM-HW1";
        WriteText(r.systemVersion, o.firmware);
        camera.user = "admin";
        camera.password = "admin";
    } else {
        std::snprintf(text, sizeof text, "MOISIM%07d", protocolIndex + 1);
        WriteText(r.p2pId, text);
        std::snprintf(text, sizeof text, "MO_I Camera %d", protocolIndex + 1);
        WriteText(r.name, text);
        WriteText(r.systemVersion, "1.2.3.4");
        WriteText(r.appVersion, "1.0.4.2");
    }
    return camera;
}

// Tells whether `count` cameras get distinct host addresses, leaving out the network and broadcast
// addresses. The reason is written only on failure, and `error` may be null.
bool FitsSubnet(int count, const CameraDefaults& defaults, std::string* error) {
    // A /24 has 256 - 2 = 254 hosts. /31 and /32 count as 0, since for /32 the subtraction 1 - 2
    // would wrap to a huge unsigned number. The 64-bit shift keeps a prefix of 0 defined.
    const std::uint64_t hosts = defaults.prefixLength >= 31 ? 0 : (1ull << (32 - defaults.prefixLength)) - 2;
    if (static_cast<std::uint64_t>(count) <= hosts) return true;
    if (error)
        *error =
            "the subnet has room for " + std::to_string(hosts) + " cameras, not " + std::to_string(count);
    return false;
}

// Four numbers joined by "." as four bytes; each number keeps its low 8 bits, so "-56" is 200.
std::optional<std::array<std::uint8_t, 4>> VersionBytes(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    int count = 0;
    std::size_t pos = 0;
    while (count < 4) {
        // With no further dot, find returns npos, and min turns that into the end of the text.
        // After a trailing dot `pos` equals the size, which substr still accepts and answers with
        // an empty piece.
        const std::size_t end = std::min(text.find('.', pos), text.size());
        // strtol needs a terminated string, which a string_view doesn't promise, hence the copy.
        const std::string piece(text.substr(pos, end - pos));
        char* stop = nullptr;
        const long value = std::strtol(piece.c_str(), &stop, 10);
        // An empty piece has to be tested separately: strtol would stop at its terminator and look
        // like a successful 0. Anything left after the digits, as in "5b", is refused.
        if (piece.empty() || *stop != '\0') return std::nullopt;
        bytes[static_cast<std::size_t>(count++)] = static_cast<std::uint8_t>(value & 0xFF);
        if (end == text.size()) break;
        pos = end + 1;
    }
    if (count != 4) return std::nullopt;
    return bytes;
}

std::array<std::uint8_t, 4> AddressOctets(const char (&slot)[16]) {
    const std::uint32_t value = platform::ParseDottedQuad(ReadText(slot)).value_or(0);
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::string OctetsText(const std::uint8_t* octets) {
    return platform::FormatDottedQuad(static_cast<std::uint32_t>(octets[0]) << 24 |
                                      static_cast<std::uint32_t>(octets[1]) << 16 |
                                      static_cast<std::uint32_t>(octets[2]) << 8 | octets[3]);
}

// The first `width` bytes of a text, zero-padded.
bool SameFixedField(const std::uint8_t* field, std::string_view text, std::size_t width) {
    // Bytes past the end of the text must be zero, so a field holding "admin1" doesn't match
    // "admin". Text beyond `width` is not compared.
    for (std::size_t i = 0; i < width; ++i) {
        const auto expected = i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{0};
        if (field[i] != expected) return false;
    }
    return true;
}

// Replaces whatever `out` held with a bare header, so it must run before a body is appended. The
// opcode at 4 and the body length at 15 are both little-endian: a length of 65 is stored as 41 00
// 00 00. The other header bytes stay zero.
void PutMoiHeader(std::vector<std::uint8_t>& out, std::uint16_t opcode, std::uint32_t bodyLength) {
    out.assign(kMoiHeader, 0);
    std::memcpy(out.data(), "MO_I", 4);
    out[4] = static_cast<std::uint8_t>(opcode);
    out[5] = static_cast<std::uint8_t>(opcode >> 8);
    for (int i = 0; i < 4; ++i)
        out[15 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bodyLength >> (8 * i));
}

bool ApplyJson(SimCamera& camera, const nlohmann::json& item, std::string* error) {
    static const std::set<std::string> known = {
        "protocol",     "ip",   "mask",          "gateway",    "dns",           "httpPort",
        "p2pId",        "name", "systemVersion", "appVersion", "dhcp",          "reply",
        "extraAddress", "user", "password",      "settleMs",   "ignoresUnicast"};
    for (const auto& [key, value] : item.items()) {
        if (!known.count(key)) {
            *error = "unknown key \"" + key + "\"";
            return false;
        }
    }
    device::DeviceRecord& r = camera.record;
    const auto address = [&](const char* key, char(&slot)[16]) {
        if (!item.contains(key)) return true;
        const std::string text = item.at(key).get<std::string>();
        if (!platform::ParseDottedQuad(text)) {
            *error = std::string(key) + " \"" + text + "\" is not a dotted-quad address";
            return false;
        }
        WriteText(slot, text);
        return true;
    };
    if (!address("ip", r.ip) || !address("mask", r.mask) || !address("gateway", r.gateway) ||
        !address("dns", r.dns) || !address("extraAddress", r.extraAddress)) {
        return false;
    }
    if (item.contains("httpPort")) {
        const int port = item.at("httpPort").get<int>();
        if (port < 0 || port > 65535) {
            *error = "httpPort " + std::to_string(port) + " is out of range";
            return false;
        }
        device::SetHttpPort(r, static_cast<std::uint16_t>(port));
    }
    if (item.contains("p2pId")) WriteText(r.p2pId, item.at("p2pId").get<std::string>());
    if (item.contains("name")) WriteText(r.name, item.at("name").get<std::string>());
    for (const auto& [key, slot] :
         {std::pair{"systemVersion", r.systemVersion}, std::pair{"appVersion", r.appVersion}}) {
        if (!item.contains(key)) continue;
        const std::string text = item.at(key).get<std::string>();
        if (camera.protocol == CameraProtocol::Moi && !VersionBytes(text)) {
            *error = std::string(key) + " \"" + text + "\" is not four numbers joined by \".\"";
            return false;
        }
        WriteText(slot, 16, text);
    }
    if (item.contains("dhcp")) device::SetDhcp(r, item.at("dhcp").get<bool>());
    if (item.contains("reply")) {
        const std::string mode = item.at("reply").get<std::string>();
        if (mode != "unicast" && mode != "broadcast") {
            *error = "reply must be \"unicast\" or \"broadcast\", not \"" + mode + "\"";
            return false;
        }
        camera.reply = mode == "unicast" ? ReplyMode::Unicast : ReplyMode::Broadcast;
    }
    if (item.contains("user")) camera.user = item.at("user").get<std::string>();
    if (item.contains("password")) camera.password = item.at("password").get<std::string>();
    if (item.contains("ignoresUnicast")) camera.ignoresUnicast = item.at("ignoresUnicast").get<bool>();
    if (item.contains("settleMs")) {
        camera.settleMs = item.at("settleMs").get<int>();
        if (camera.settleMs < 0 || camera.settleMs > 600000) {
            *error = "settleMs must be 0..600000";
            return false;
        }
    }
    return true;
}

bool ApplyOnvifJson(SimCamera& camera, const nlohmann::json& item, std::string* error) {
    static const std::set<std::string> known = {
        "protocol",     "name",     "hardware",   "ip",      "mask",     "gateway",      "dns",
        "httpPort",     "dhcp",     "endpoint",   "user",    "password", "auth",         "clockOffsetSeconds",
        "rebootNeeded", "rebootMs", "xaddrs",     "silent",  "delayMs",  "manufacturer", "model",
        "firmware",     "serial",   "hardwareId", "html401", "hostile",  "floodCount",   "lateAnswers",
        "faultOnSet"};
    for (const auto& [key, value] : item.items()) {
        if (!known.count(key)) {
            *error = "unknown key \"" + key + "\"";
            return false;
        }
    }
    nlohmann::json common = nlohmann::json::object();
    for (const char* key : {"ip", "mask", "gateway", "dns", "httpPort", "dhcp", "name", "user", "password"}) {
        if (item.contains(key)) common[key] = item.at(key);
    }
    if (!ApplyJson(camera, common, error)) return false;
    OnvifSettings& o = camera.onvif;
    for (const auto& [key, slot] : {std::pair{"endpoint", &o.endpoint}, std::pair{"hardware", &o.hardware},
                                    std::pair{"manufacturer", &o.manufacturer}, std::pair{"model", &o.model},
                                    std::pair{"firmware", &o.firmware}, std::pair{"serial", &o.serial},
                                    std::pair{"hardwareId", &o.hardwareId}}) {
        if (item.contains(key)) *slot = item.at(key).get<std::string>();
    }
    if (item.contains("endpoint") && o.endpoint.rfind("urn:uuid:", 0) != 0) {
        *error = "endpoint must start with urn:uuid:";
        return false;
    }
    WriteText(camera.record.systemVersion, o.firmware);
    if (item.contains("auth")) {
        static const std::pair<const char*, OnvifAuth> kinds[] = {
            {"digest", OnvifAuth::Digest}, {"wsse", OnvifAuth::Wsse}, {"both", OnvifAuth::Both},
            {"basic", OnvifAuth::Basic},   {"none", OnvifAuth::None}, {"digest-rfc2069", OnvifAuth::Rfc2069}};
        const std::string text = item.at("auth").get<std::string>();
        const auto* found = std::find_if(std::begin(kinds), std::end(kinds),
                                         [&](const auto& kind) { return text == kind.first; });
        if (found == std::end(kinds)) {
            *error = "auth must be digest, wsse, both, basic, none or digest-rfc2069, not \"" + text + "\"";
            return false;
        }
        o.auth = found->second;
    }
    if (item.contains("hostile")) {
        static const std::pair<const char*, OnvifHostile> kinds[] = {{"off", OnvifHostile::Off},
                                                                     {"huge", OnvifHostile::Huge},
                                                                     {"deep", OnvifHostile::Deep},
                                                                     {"entity", OnvifHostile::Entity},
                                                                     {"malformed", OnvifHostile::Malformed},
                                                                     {"flood", OnvifHostile::Flood}};
        const std::string text = item.at("hostile").get<std::string>();
        const auto* found = std::find_if(std::begin(kinds), std::end(kinds),
                                         [&](const auto& kind) { return text == kind.first; });
        if (found == std::end(kinds)) {
            *error = "hostile must be off, huge, deep, entity, malformed or flood, not \"" + text + "\"";
            return false;
        }
        o.hostile = found->second;
    }
    if (item.contains("clockOffsetSeconds")) o.clockOffsetSeconds = item.at("clockOffsetSeconds").get<int>();
    if (item.contains("rebootNeeded")) o.rebootNeeded = item.at("rebootNeeded").get<bool>();
    if (item.contains("rebootMs")) o.rebootMs = item.at("rebootMs").get<int>();
    if (item.contains("silent")) o.silent = item.at("silent").get<bool>();
    if (item.contains("html401")) o.html401 = item.at("html401").get<bool>();
    if (item.contains("xaddrs")) o.xaddrs = item.at("xaddrs").get<std::vector<std::string>>();
    if (item.contains("delayMs")) {
        o.delayMs = item.at("delayMs").get<int>();
        if (o.delayMs < 0 || o.delayMs > 600000) {
            *error = "delayMs must be 0..600000";
            return false;
        }
    }
    if (item.contains("lateAnswers")) {
        const auto& late = item.at("lateAnswers");
        if (!late.is_array()) {
            *error = "lateAnswers must be a list of {\"operation\", \"delayMs\", \"from\"}";
            return false;
        }
        for (const auto& entry : late) {
            if (!entry.is_object() || !entry.contains("operation") || !entry.contains("delayMs")) {
                *error = "each of lateAnswers needs operation and delayMs";
                return false;
            }
            OnvifSettings::LateAnswer answer;
            answer.delayMs = entry.at("delayMs").get<int>();
            answer.from = entry.value("from", 1);
            if (answer.delayMs < 0 || answer.delayMs > 600000 || answer.from < 1) {
                *error = "lateAnswers: delayMs must be 0..600000 and from at least 1";
                return false;
            }
            o.lateAnswers[entry.at("operation").get<std::string>()] = answer;
        }
    }
    if (item.contains("faultOnSet")) {
        o.faultOnSet = item.at("faultOnSet").get<int>();
        if (o.faultOnSet < 0) {
            *error = "faultOnSet must be 0 or more";
            return false;
        }
    }
    if (item.contains("floodCount")) {
        o.floodCount = item.at("floodCount").get<int>();
        if (o.floodCount < 1 || o.floodCount > 100000) {
            *error = "floodCount must be 1..100000";
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<SimCamera>> GenerateCameras(int dhCount, int moiCount,
                                                      const CameraDefaults& defaults, std::string* error,
                                                      int onvifCount) {
    // Negative counts are ruled out first, since FitsSubnet converts its count to unsigned.
    if (dhCount < 0 || moiCount < 0 || onvifCount < 0 ||
        !FitsSubnet(dhCount + moiCount + onvifCount, defaults, error))
        return std::nullopt;
    std::vector<SimCamera> cameras;
    for (int i = 0; i < dhCount; ++i) cameras.push_back(GeneratedCamera(CameraProtocol::Dh, i, i, defaults));
    for (int i = 0; i < moiCount; ++i) {
        // The address index continues where the previous protocol stopped. With 2 DH, 1 MO_I and 1
        // ONVIF camera in the default subnet, the addresses end in .1 and .2, then .3, then .4.
        cameras.push_back(GeneratedCamera(CameraProtocol::Moi, dhCount + i, i, defaults));
    }
    for (int i = 0; i < onvifCount; ++i) {
        cameras.push_back(GeneratedCamera(CameraProtocol::Onvif, dhCount + moiCount + i, i, defaults));
    }
    return cameras;
}

std::optional<std::vector<SimCamera>> CamerasFromJson(const std::string& text, const CameraDefaults& defaults,
                                                      std::string* error) {
    // Stays empty while all is well, so it serves as the success flag as well as the message.
    // Library exceptions are turned into a reason below, and `error` may be null.
    std::string reason;
    try {
        const auto document = nlohmann::json::parse(text);
        if (!document.is_array()) {
            // The size is checked before an entry is read, so generated addresses stay in the
            // subnet. An empty array passes and yields an empty list, not a failure.
            reason = "the camera file must hold a JSON array of objects";
        } else if (FitsSubnet(static_cast<int>(document.size()), defaults, &reason)) {
            std::vector<SimCamera> cameras;
            // Indexed by the CameraProtocol value, so a new protocol needs a larger array.
            int protocolCounts[3] = {0, 0, 0};
            for (std::size_t i = 0; i < document.size() && reason.empty(); ++i) {
                const auto& item = document[i];
                if (!item.is_object()) {
                    reason = "camera " + std::to_string(i) + " is not an object";
                    break;
                }
                // A missing protocol means DH; one that isn't a string throws and ends in the
                // handler below.
                const std::string protocolName = item.value("protocol", std::string("DH"));
                if (protocolName != "DH" && protocolName != "MO_I" && protocolName != "onvif") {
                    reason =
                        "camera " + std::to_string(i) + ": protocol must be \"DH\", \"MO_I\" or \"onvif\"";
                    break;
                }
                const auto protocol = protocolName == "DH"     ? CameraProtocol::Dh
                                      : protocolName == "MO_I" ? CameraProtocol::Moi
                                                               : CameraProtocol::Onvif;
                int& counter = protocolCounts[static_cast<int>(protocol)];
                // An entry uses up its address position even when it names its own ip. For DH,
                // onvif, DH the generated addresses end in .1, .2, .3, while the IDs are
                // DHSIM00000001, ONVSIM0000001 and DHSIM00000002.
                SimCamera camera = GeneratedCamera(protocol, static_cast<int>(i), counter++, defaults);
                std::string why;
                const bool taken = protocol == CameraProtocol::Onvif ? ApplyOnvifJson(camera, item, &why)
                                                                     : ApplyJson(camera, item, &why);
                if (!taken) {
                    reason = "camera " + std::to_string(i) + ": " + why;
                    break;
                }
                cameras.push_back(std::move(camera));
            }
            if (reason.empty()) return cameras;
        }
    } catch (const nlohmann::json::exception& e) {
        // Receives both syntax errors and wrong value types; the text is the library's own,
        // without the "camera N" prefix.
        reason = e.what();
    }
    if (error) *error = reason;
    return std::nullopt;
}

// Recognises requests only: replies, with DH type 01 08 or MO_I opcode 1, come out as None, so a
// camera hearing another's reply doesn't take it for a request. Each length test runs before the
// bytes it covers are read.
RequestKind ClassifyRequest(const std::uint8_t* data, std::size_t length) {
    if (length >= kDhHeader && data[0] == 'D' && data[1] == 'H') {
        if (data[2] == 0x01 && data[3] == 0x01) return RequestKind::DhSearch;
        // A set request must hold the full record, because ApplyDhSet reads it without another
        // length check. Extra bytes at the end are tolerated.
        if (data[2] == 0x02 && data[3] == 0x01 && length >= kDhHeader + device::kDeviceRecordSize) {
            return RequestKind::DhSet;
        }
        return RequestKind::None;
    }
    if (length >= kMoiHeader && std::memcmp(data, "MO_I", 4) == 0) {
        const int opcode = data[4] | data[5] << 8;
        if (opcode == 0) return RequestKind::MoiSearch;
        // 84 is the 23-byte header plus a 61-byte body; the last byte ApplyMoiSet reads is
        // body[60].
        if (opcode == 2 && length >= 84) return RequestKind::MoiSet;
    }
    return RequestKind::None;
}

std::vector<std::uint8_t> BuildDhSearchReply(const SimCamera& camera) {
    std::vector<std::uint8_t> out = {'D', 'H', 0x01, 0x08};
    // Room for the record must exist before RecordToBytes writes through the pointer.
    out.resize(kDhHeader + device::kDeviceRecordSize);
    device::RecordToBytes(camera.record, out.data() + kDhHeader);
    return out;
}

// Differs from a search reply only in the third byte. It uses the current record, so building it
// after ApplyDhSet reports the settings just taken.
std::vector<std::uint8_t> BuildDhSetAcknowledgement(const SimCamera& camera) {
    std::vector<std::uint8_t> out = BuildDhSearchReply(camera);
    out[2] = 0x02;
    return out;
}

// Body layout: ID at 0, name at 13, four addresses from 34 to 49, system version at 54,
// application version at 58, port at 62. Bytes 50 to 53 and 64 are left zero.
std::vector<std::uint8_t> BuildMoiSearchReply(const SimCamera& camera) {
    std::vector<std::uint8_t> out;
    PutMoiHeader(out, 1, 65);
    out.resize(kMoiHeader + 65, 0);
    std::uint8_t* body = out.data() + kMoiHeader;
    const device::DeviceRecord& r = camera.record;
    const std::string_view id = ReadText(r.p2pId);
    // Copies at most the field width. A shorter ID is padded by the zeros already there; one that
    // fills all 13 bytes has no terminator.
    std::memcpy(body, id.data(), std::min(id.size(), kMoiIdWidth));
    const std::string_view name = ReadText(r.name);
    std::memcpy(body + 13, name.data(), std::min(name.size(), kMoiNameWidth));
    std::size_t offset = 34;
    for (const auto* slot : {&r.ip, &r.mask, &r.gateway, &r.dns}) {
        const auto octets = AddressOctets(*slot);
        std::copy(octets.begin(), octets.end(), body + offset);
        offset += 4;
    }
    const auto system = VersionBytes(ReadText(r.systemVersion)).value_or(std::array<std::uint8_t, 4>{});
    const auto app = VersionBytes(ReadText(r.appVersion)).value_or(std::array<std::uint8_t, 4>{});
    std::copy(system.begin(), system.end(), body + 54);
    std::copy(app.begin(), app.end(), body + 58);
    const std::uint16_t port = device::GetHttpPort(r);
    // The port is big-endian, unlike the little-endian numbers in the header: 8080 is sent as 1F
    // 90.
    body[62] = static_cast<std::uint8_t>(port >> 8);
    body[63] = static_cast<std::uint8_t>(port);
    return out;
}

const device::DeviceRecord& AnsweredRecord(const SimCamera& camera,
                                           std::chrono::steady_clock::time_point now) {
    return camera.settling && now < camera.settledAt ? *camera.settling : camera.record;
}

void StartSettling(SimCamera& camera, const device::DeviceRecord& before,
                   std::chrono::steady_clock::time_point now) {
    if (camera.settleMs <= 0) return;
    camera.settling = before;
    camera.settledAt = now + std::chrono::milliseconds(camera.settleMs);
}

// All checks come before the first copy, so a refused request leaves the record untouched.
bool ApplyDhSet(SimCamera& camera, const std::uint8_t* data, std::size_t length) {
    if (ClassifyRequest(data, length) != RequestKind::DhSet) return false;
    const device::DeviceRecord wanted = device::RecordFromBytes(data + kDhHeader);
    const std::string_view id = ReadText(camera.record.p2pId);
    // A camera without an ID takes no request; otherwise a request with a blank ID would match it.
    if (id.empty() || ReadText(wanted.p2pId) != id) return false;
    if (camera.user && ReadText(wanted.user) != *camera.user) return false;
    if (camera.password && ReadText(wanted.password) != *camera.password) return false;
    device::DeviceRecord& r = camera.record;
    // Only the network fields are taken over. ID, name and versions in the request are ignored, so
    // the camera can still be found by the same ID afterwards.
    std::memcpy(r.ip, wanted.ip, sizeof r.ip);
    std::memcpy(r.mask, wanted.mask, sizeof r.mask);
    std::memcpy(r.gateway, wanted.gateway, sizeof r.gateway);
    std::memcpy(r.dns, wanted.dns, sizeof r.dns);
    std::memcpy(r.httpPort, wanted.httpPort, sizeof r.httpPort);
    r.dhcp = wanted.dhcp;
    return true;
}

// Body layout: ID at 4, user at 17, password at 30, each 13 bytes, then four addresses from 43 and
// the port at 59. As with DH, nothing is changed until every check has passed.
bool ApplyMoiSet(SimCamera& camera, const std::uint8_t* data, std::size_t length) {
    if (ClassifyRequest(data, length) != RequestKind::MoiSet) return false;
    const std::uint8_t* body = data + kMoiHeader;
    const std::string_view id = ReadText(camera.record.p2pId);
    // A request has room for 13 ID bytes, so a longer ID is matched by its first 13. Generated IDs
    // such as MOISIM0000001 fit exactly.
    if (id.empty() || !SameFixedField(body + 4, id.substr(0, kMoiIdWidth), kMoiIdWidth)) return false;
    if (camera.user && !SameFixedField(body + 17, std::string_view(*camera.user).substr(0, 13), 13))
        return false;
    if (camera.password && !SameFixedField(body + 30, std::string_view(*camera.password).substr(0, 13), 13)) {
        return false;
    }
    device::DeviceRecord& r = camera.record;
    // The record keeps addresses as text, so the four raw octets are converted back to dotted
    // form.
    WriteText(r.ip, OctetsText(body + 43));
    WriteText(r.mask, OctetsText(body + 47));
    WriteText(r.gateway, OctetsText(body + 51));
    WriteText(r.dns, OctetsText(body + 55));
    // Big-endian as in the search reply: 1F 90 gives 8080. This format sets no DHCP flag, so the
    // record keeps its own.
    device::SetHttpPort(r, static_cast<std::uint16_t>(body[59] << 8 | body[60]));
    return true;
}

// Each case breaks one expectation of a search reply, such as its size, magic, type or declared
// length. Equal indexes give equal bytes, and index 6 repeats index 0.
std::vector<std::uint8_t> MalformedDatagram(CameraProtocol protocol, int index) {
    std::vector<std::uint8_t> out;
    if (protocol == CameraProtocol::Dh) {
        switch (index % 6) {
            case 0:
                // Right magic, but shorter than the 4-byte header.
                out = {'D', 'H'};
                break;
            case 1:
                // The magic letters are swapped while the type bytes are those of a real search
                // reply; resize fills only the bytes after these four.
                out = {'H', 'D', 0x01, 0x08};
                out.resize(324, 0x31);
                break;
            case 2:
                // Carries the type of a set acknowledgement, so it doesn't answer a search.
                out = {'D', 'H', 0x02, 0x08};
                out.resize(324, 0x32);
                break;
            case 3:
                // The search request itself, as a sender might hear its own broadcast; it carries
                // no record.
                out = {'D', 'H', 0x01, 0x01};
                break;
            case 4:
                out = {'D'};
                break;
            default:
                out.assign(1500, 0x58);
                break;
        }
        return out;
    }
    // Any protocol other than DH gets the MO_I cycle.
    switch (index % 6) {
        case 0:
            PutMoiHeader(out, 1, 65);
            // One byte short of the 23-byte header.
            out.resize(22);
            break;
        case 1:
            PutMoiHeader(out, 1, 65);
            // Turns the magic into "MO_J" while the size, 23 + 65 = 88, stays that of a real
            // reply.
            out[3] = 'J';
            out.resize(88, 0x41);
            break;
        case 2:
            // A search request, opcode 0 with a 4-byte body, in place of a reply.
            PutMoiHeader(out, 0, 4);
            out.insert(out.end(), {0, 0, 0, 1});
            break;
        case 3:
            // The header declares 64 body bytes but 88 - 23 = 65 follow, so only a check of the
            // declared length notices it.
            PutMoiHeader(out, 1, 64);
            out.resize(88, 0x42);
            break;
        case 4:
            // A set request's opcode with a consistent length, 23 + 61 = 84, so the opcode is what
            // tells it from a reply.
            PutMoiHeader(out, 2, 61);
            out.resize(84, 0x43);
            break;
        default:
            out.assign(1500, 0x58);
            break;
    }
    return out;
}

}  // namespace korvane::camsim
