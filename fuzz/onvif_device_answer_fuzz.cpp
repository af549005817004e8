// An answer of a camera's device service: the same bytes through every answer parser, the SOAP
// fault reader, and (as a WWW-Authenticate value) the login challenge reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/HttpDigest.h"
#include "discovery/OnvifDevice.h"
#include "fuzz/FuzzCheck.h"

using namespace korvane;
using discovery::kMaxOnvifListItems;
using discovery::kMaxOnvifText;

// Reads the input for a SOAP fault first and keeps that verdict, because the later parsers are
// judged against it: where a fault was read, none of them may succeed. The parsers do not feed one
// another, so their order is free as long as the fault is read before them. The login part at the
// end stands apart: it takes the start of the input as a header value and goes from the challenges
// to the chosen digest to an Authorization text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);

    const auto fault = discovery::ParseSoapFault(answer);
    if (fault) {
        FUZZ_CHECK(fault->code.size() <= kMaxOnvifText && fault->subcode.size() <= kMaxOnvifText &&
                   fault->reason.size() <= kMaxOnvifText);
    }
    // A plain, case-sensitive byte search, so a declaration counts wherever it stands, even inside
    // an XML comment. An answer of exactly kMaxOnvifAnswer bytes is still within the limit.
    const bool refusable = size > discovery::kMaxOnvifAnswer ||
                           answer.find("<!DOCTYPE") != std::string_view::npos ||
                           answer.find("<!ENTITY") != std::string_view::npos;
    if (refusable) FUZZ_CHECK(!fault);

    // A parser succeeds only on an answer that is no fault; its texts and lists stay within the caps.
    const auto info = discovery::ParseDeviceInformation(answer);
    if (info) {
        FUZZ_CHECK(!fault && !refusable);
        // Pointers spare copying the strings; they stay valid because info outlives the loop.
        for (const auto* text :
             {&info.value().manufacturer, &info.value().model, &info.value().firmwareVersion,
              &info.value().serialNumber, &info.value().hardwareId}) {
            FUZZ_CHECK(text->size() <= kMaxOnvifText);
        }
    } else if (fault) {
        // A fault may come back as either kind; another kind would hide that the answer held a
        // readable fault.
        FUZZ_CHECK(info.error().kind == discovery::OnvifErrorKind::Fault ||
                   info.error().kind == discovery::OnvifErrorKind::LoginRefused);
    }
    if (const auto interfaces = discovery::ParseNetworkInterfaces(answer)) {
        FUZZ_CHECK(!fault && interfaces.value().size() <= kMaxOnvifListItems);
        for (const auto& item : interfaces.value()) {
            FUZZ_CHECK(!item.token.empty() && item.token.size() <= kMaxOnvifText);
            FUZZ_CHECK(item.manual.size() <= kMaxOnvifListItems);
            // 32 is the longest IPv4 prefix; 0 passes as well.
            for (const auto& prefix : item.manual) FUZZ_CHECK(prefix.prefixLength <= 32);
            if (item.fromDhcp) FUZZ_CHECK(item.fromDhcp->prefixLength <= 32);
        }
    }
    if (const auto gateways = discovery::ParseNetworkDefaultGateway(answer)) {
        FUZZ_CHECK(!fault && gateways.value().size() <= kMaxOnvifListItems);
    }
    if (const auto dns = discovery::ParseDns(answer)) {
        FUZZ_CHECK(!fault && dns.value().manual.size() <= kMaxOnvifListItems &&
                   dns.value().viaDhcp.size() <= kMaxOnvifListItems);
    }
    if (const auto protocols = discovery::ParseNetworkProtocols(answer)) {
        FUZZ_CHECK(!fault && protocols.value().size() <= kMaxOnvifListItems);
        for (const auto& protocol : protocols.value()) {
            FUZZ_CHECK(protocol.ports.size() <= kMaxOnvifListItems);
            for (const auto port : protocol.ports) FUZZ_CHECK(port != 0);
        }
    }
    if (discovery::ParseSystemDateAndTime(answer)) FUZZ_CHECK(!fault);
    if (discovery::ParseSetNetworkInterfaces(answer)) FUZZ_CHECK(!fault);
    if (discovery::ParseEmptyAnswer(answer, "SystemRebootResponse")) FUZZ_CHECK(!fault);

    // substr stops at the end of a shorter answer, so 100 bytes give a 100-byte value and an empty
    // answer an empty one.
    const std::vector<std::string> header = {std::string(answer.substr(0, 4096))};
    const auto challenges = discovery::ParseAuthChallenges(header);
    for (const auto& digest : challenges.digests) FUZZ_CHECK(!digest.nonce.empty());
    // There may be no digest to choose, and then no header is built. The arguments besides the
    // challenge are constants.
    if (const auto chosen = discovery::ChooseDigest(challenges)) {
        const std::string authorization =
            discovery::DigestAuthorization(*chosen, "admin", "pw", "POST", "/onvif/device_service", "c", 1);
        FUZZ_CHECK(authorization.starts_with("Digest username=\"admin\""));
    }
    return 0;
}
