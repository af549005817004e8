// The pure pieces of the device list: name display, device kind, the "%d.%d.%d.%d" reading, the
// subnet test, the choice of host number for IP match and an ONVIF camera's row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceStore.h"
#include "core/HostNumber.h"
#include "core/SubnetTest.h"
#include "device/Identity.h"
#include "fuzz/FuzzUtf8.h"
#include "platform/LocalAddressTable.h"
#include "protocols/builtin/BuiltinProtocols.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/onvif/OnvifSource.h"
#include "protocols/onvif/WsDiscovery.h"
#include "util/DottedNumbers.h"
#include "util/NameDisplay.h"

namespace korvane::core {
namespace {

struct NameCase {
    const char* what;
    std::string in;
    std::string out;
};

TEST(DisplayName, Table) {
    const std::vector<NameCase> cases = {
        {"empty", "", ""},
        {"plain", "Front door", "Front door"},
        {"one leading question mark dropped", "?x", "x"},
        {"only one of two dropped", "??x", "?x"},
        {"question mark alone", "?", ""},
        {"inner question mark kept", "a?b", "a?b"},
        {"CJK kept", "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA", "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA"},
        {"umlaut kept",
         "Gr\xC3\xBC"
         "n",
         "Gr\xC3\xBC"
         "n"},
        {"four-byte character kept", "\xF0\x9F\x93\xB7 cam", "\xF0\x9F\x93\xB7 cam"},
        {"leading BOM becomes ? and is dropped",
         "\xEF\xBB\xBF"
         "Cam",
         "Cam"},
        {"inner BOM becomes ?", "Ca\xEF\xBB\xBFm", "Ca?m"},
        {"leading invalid byte dropped",
         "\xFF"
         "ab",
         "ab"},
        {"inner invalid byte",
         "a\xFF"
         "b",
         "a?b"},
        {"lone continuation byte",
         "a\x80"
         "b",
         "a?b"},
        {"truncated sequence at the end is one ?", "ab\xE6\x91", "ab?"},
        {"truncated sequence then ASCII", "a\xE6\x91z", "a?z"},
        {"overlong encoding, one ? per byte",
         "a\xC0\xAF"
         "b",
         "a??b"},
        {"encoded surrogate",
         "a\xED\xA0\x80"
         "b",
         "a???b"},
        {"beyond U+10FFFF",
         "a\xF4\x90\x80\x80"
         "b",
         "a????b"},
        {"control characters",
         "a\x1B[31mb\x7F"
         "c",
         "a?[31mb?c"},
        {"C1 control",
         "a\xC2\x85"
         "b",
         "a?b"},
        {"direction override",
         "a\xE2\x80\xAE"
         "b",
         "a?b"},
        {"zero-width space",
         "a\xE2\x80\x8B"
         "b",
         "a?b"},
        {"noncharacter U+FFFE",
         "a\xEF\xBF\xBE"
         "b",
         "a?b"},
        {"noncharacter U+FDD0",
         "a\xEF\xB7\x90"
         "b",
         "a?b"},
        {"two invalid leading bytes leave one",
         "\xFF\xFE"
         "x",
         "?x"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(util::DisplayName(c.in), c.out) << c.what;
    }
}

TEST(DisplayName, ResultIsAlwaysValidUtf8) {
    // Every byte value at every position of a short text.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; b += 7) {
            const std::string in{static_cast<char>(a), static_cast<char>(b), '\xE4', 'x'};
            const std::string out = util::ToDisplayText(in);
            EXPECT_TRUE(fuzz::DecodeUtf8(out).has_value()) << a << ' ' << b;
        }
    }
}

TEST(DeviceKind, Table) {
    struct Case {
        std::int32_t protocol;
        const char* version;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {1, "67.0.61.0", "H"},  {1, "67.0.60.0", "J"},  {1, "66.9.99.9", "J"},  {1, "67.2.61.5", "H"},
        {1, "68.2.61.5", "J"},  {1, "67.2", "J"},       {1, "67", "J"},         {1, "", "J"},
        {1, "67.x.61.0", "J"},  {1, " 67. 1. 99", "H"}, {1, "+67.0.+61", "H"},  {1, "67.0.99999999999", "H"},
        {1, "67.0.-61.0", "J"}, {1, "abc", "J"},        {0, "67.0.61.0", "AJ"}, {0, "", "AJ"},
        {0, "1.2.3.-56", "AJ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(builtin::Protocols().Kind(c.protocol, c.version), c.kind) << c.protocol << " " << c.version;
    }
}

TEST(DottedNumbers, ReadsAsTheFormatDoes) {
    struct Case {
        const char* text;
        int count;
        std::array<int, 4> values;
    };
    const std::vector<Case> cases = {
        {"192.168.1.13", 4, {192, 168, 1, 13}},
        {"1.2.3", 3, {1, 2, 3, 0}},
        {"1.2.3.4.5", 4, {1, 2, 3, 4}},
        {"1..2.3.4", 1, {1, 0, 0, 0}},
        {"10.0.0.12abc", 4, {10, 0, 0, 12}},
        {"1 .2.3.4", 1, {1, 0, 0, 0}},
        {"", 0, {0, 0, 0, 0}},
        {"-1.2.3.-4", 4, {-1, 2, 3, -4}},
        {"1.2.3.", 3, {1, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        const util::DottedNumbers n = util::ScanDottedNumbers(c.text);
        EXPECT_EQ(n.count, c.count) << c.text;
        EXPECT_EQ(n.values, c.values) << c.text;
    }
    EXPECT_EQ(util::FourthNumber("1.2.3"), std::nullopt);
    EXPECT_EQ(util::FourthNumber("1.2.3.4.5"), 4);
}

platform::AddressRow Row(std::uint32_t address, std::uint32_t mask) {
    return {address, mask, 0, "x"};
}

TEST(SubnetTest, Table) {
    const std::optional<std::vector<platform::AddressRow>> table = std::vector<platform::AddressRow>{
        Row(0x7F000001, 0xFF000000), Row(0xC0A80164, 0xFFFFFF00), Row(0x0A010203, 0xFFFF0000)};
    struct Case {
        const char* ip;
        const char* mask;
        bool same;
    };
    const std::vector<Case> cases = {
        {"192.168.1.20", "255.255.255.0", true},
        {"192.168.1.20", "255.255.0.0", false},  // inside, but the mask differs
        {"192.168.2.20", "255.255.255.0", false},
        {"10.1.200.7", "255.255.0.0", true},
        {"10.2.0.7", "255.255.0.0", false},
        {"127.0.0.9", "255.0.0.0", true},  // loopback takes part
        {"garbage", "255.255.255.0", false},
        {"192.168.1.20", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InLocalSubnet(table, c.ip, c.mask), c.same) << c.ip << " " << c.mask;
    }
    EXPECT_TRUE(InLocalSubnet(std::nullopt, "8.8.8.8", "255.255.255.0")) << "unreadable table";
    EXPECT_FALSE(InLocalSubnet(std::vector<platform::AddressRow>{}, "8.8.8.8", "255.255.255.0"))
        << "empty table";
}

TEST(HostNumber, ChoiceTable) {
    struct Case {
        const char* what;
        std::uint32_t local;
        std::uint32_t mask;
        std::vector<int> used;  // besides the local address's own fourth octet
        std::optional<int> chosen;
    };
    const std::vector<Case> cases = {
        {"rows .10 .11 .13 in 192.168.1.0/24", 0xC0A80164, 0xFFFFFF00, {10, 11, 13}, 12},
        {"local .10 and no rows", 0xC0A8010A, 0xFFFFFF00, {}, 11},
        {"12 used by a row of another interface", 0xC0A80164, 0xFFFFFF00, {10, 11, 12}, 13},
        {"/16 takes the local third octet", 0x0A010203, 0xFFFF0000, {}, 10},
        {"/25 upper half: .10 lies outside", 0xC0A801C8, 0xFFFFFF80, {}, 129},
        {"/25 upper half: network .128 never", 0xC0A801C8, 0xFFFFFF80, {129, 130}, 131},
        {"/25 lower half: as /24", 0xC0A80164, 0xFFFFFF80, {}, 10},
        {"/25 lower half: broadcast .127 never", 0xC0A80164, 0xFFFFFF80,
         [] {
             std::vector<int> v;
             for (int j = 10; j <= 126; ++j) v.push_back(j);
             return v;
         }(),
         std::nullopt},
        {"/30 around .201", 0xC0A801C9, 0xFFFFFFFC, {}, 202},
        {"/32 leaves nothing", 0xC0A801C9, 0xFFFFFFFF, {}, std::nullopt},
        {"all of 10..254 used", 0xC0A80105, 0xFFFFFF00,
         [] {
             std::vector<int> v;
             for (int j = 10; j <= 254; ++j) v.push_back(j);
             return v;
         }(),
         std::nullopt},
        {"0..9, 255 and out-of-range numbers do not matter",
         0xC0A80105,
         0xFFFFFF00,
         {0, 9, 255, 256, -10, 1000},
         10},
    };
    for (const Case& c : cases) {
        UsedHostNumbers used;
        for (int n : c.used) used.Add(n);
        used.Add(static_cast<int>(c.local & 0xFF));
        EXPECT_EQ(ChooseHostNumber(used, c.local, c.mask), c.chosen) << c.what;
    }
}

TEST(HostNumber, MatchedAddresses) {
    const MatchedAddresses a = MatchAddresses(0xC0A80164, 0xFFFFFF00, 12);
    EXPECT_EQ(a.ip, "192.168.1.12");
    EXPECT_EQ(a.mask, "255.255.255.0");
    EXPECT_EQ(a.gateway, "192.168.1.1");
    const MatchedAddresses b = MatchAddresses(0x0A010203, 0xFFFF0000, 10);
    EXPECT_EQ(b.ip, "10.1.2.10");
    EXPECT_EQ(b.mask, "255.255.0.0");
    EXPECT_EQ(b.gateway, "10.1.2.1");

    // The computer's default gateway where one lies in the subnet; else a.b.c.1.
    struct Case {
        const char* what;
        std::uint32_t local, mask;
        std::vector<std::uint32_t> gateways;
        const char* gateway;
    };
    const std::vector<Case> cases = {
        {"in the subnet", 0xC0A80164, 0xFFFFFF00, {0xC0A801FA}, "192.168.1.250"},
        {"the first that fits",
         0xC0A80164,
         0xFFFFFF00,
         {0x0A000001, 0xC0A801FE, 0xC0A801FA},
         "192.168.1.254"},
        {"another subnet's", 0xC0A80164, 0xFFFFFF00, {0x0A010201}, "192.168.1.1"},
        {"the network address", 0xC0A80164, 0xFFFFFF00, {0xC0A80100}, "192.168.1.1"},
        {"the broadcast address", 0xC0A80164, 0xFFFFFF00, {0xC0A801FF}, "192.168.1.1"},
        {"a /16 gateway outside a.b.c", 0x0A010203, 0xFFFF0000, {0x0A01FE01}, "10.1.254.1"},
        {"none", 0xC0A80164, 0xFFFFFF00, {}, "192.168.1.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchAddresses(c.local, c.mask, 12, c.gateways).gateway, c.gateway) << c.what;
}

// An ONVIF camera's row from one ProbeMatch that came from `source` on kv0 (192.168.1.100/24).
TEST(OnvifRow, AddressFromTheXAddrsOfTheReplysSegment) {
    struct Case {
        const char* what;
        std::vector<std::string> xaddrs;
        const char* source;
        const char* address;  // column 2
        const char* url;      // where the device service is contacted ("": nowhere)
    };
    const std::vector<Case> cases = {
        {"the XAddr in the subnet",
         {"http://10.0.0.9/onvif/device_service", "http://192.168.1.30:8080/onvif/device_service"},
         "192.168.1.31",
         "192.168.1.30:8080",
         "http://192.168.1.30:8080/onvif/device_service"},
        {"loopback and another subnet: the source with the first XAddr's port",
         {"http://172.16.5.5:8081/onvif/device_service", "http://127.0.0.1/onvif/device_service"},
         "192.168.1.31",
         "192.168.1.31:8081",
         "http://192.168.1.31:8081/onvif/device_service"},
        {"link-local only",
         {"http://169.254.3.4/onvif/device_service"},
         "192.168.1.31",
         "192.168.1.31:80",
         "http://192.168.1.31:80/onvif/device_service"},
        {"from outside the subnet: nothing is contacted",
         {"http://10.9.0.5:81/onvif/device_service"},
         "10.9.0.5",
         "Submask not match",
         ""},
        {"this computer's address: the source",
         {"http://192.168.1.100:8081/onvif/device_service"},
         "192.168.1.31",
         "192.168.1.31:8081",
         "http://192.168.1.31:8081/onvif/device_service"},
        {"from the segment's broadcast address: listed, but not as contactable",
         {"http://192.168.1.255/onvif/device_service"},
         "192.168.1.255",
         "Submask not match",
         ""},
    };
    const platform::AddressRow kv0{0xC0A80164u, 0xFFFFFF00u, 2, "kv0"};
    const AddressTable table = std::vector<platform::AddressRow>{kv0};
    const std::uint32_t own[] = {kv0.address};
    for (const Case& c : cases) {
        onvif::ProbeMatch match;
        match.address = "urn:uuid:6b6f7276-616e-4500-8000-000000000001";
        match.xaddrs = c.xaddrs;
        match.scopes = {"onvif://www.onvif.org/name/Hof%20Nord", "onvif://www.onvif.org/hardware/KSIM"};
        const device::DeviceEntry entry =
            onvif::OnvifSource::EntryOf(match, platform::InetAddr(c.source), kv0, 0, own);
        const DeviceRow row = MakeRow(entry, table, "Submask not match");
        EXPECT_EQ(row.kind, "ONVIF") << c.what;
        EXPECT_EQ(row.name, "Hof Nord") << c.what;
        EXPECT_EQ(row.address, c.address) << c.what;
        EXPECT_EQ(row.p2pId, match.address) << c.what;
        EXPECT_EQ(entry.serviceUrl, c.url) << c.what;
    }
}

TEST(OnvifRow, TheEndpointIsTheIdentity) {
    device::DeviceEntry a{};
    a.protocol = onvif::kProtocolOnvif;
    a.identity = "urn:uuid:6b6f7276-616e-4500-8000-000000000001";
    device::WriteText(a.record.ip, "192.168.1.30");
    device::DeviceEntry b = a;
    device::WriteText(b.record.ip, "10.1.0.7");  // the same camera heard on another interface
    device::DeviceEntry c = a;
    c.identity = "urn:uuid:6b6f7276-616e-4500-8000-000000000002";
    EXPECT_TRUE(device::SameIdentity(a, b));
    EXPECT_FALSE(device::SameIdentity(a, c));
    device::DeviceEntry dh = a;
    dh.protocol = dh::kProtocolDh;
    EXPECT_FALSE(device::SameIdentity(a, dh));
}

}  // namespace
}  // namespace korvane::core
