// An answer of a camera's device service: the same bytes through every answer parser, the SOAP
// fault reader, and (as a WWW-Authenticate value) the login challenge reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "protocols/onvif/OnvifDevice.h"
#include "transport/HttpDigest.h"

using namespace korvane;
using onvif::kMaxOnvifListItems;
using onvif::kMaxOnvifText;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);

    const auto fault = onvif::ParseSoapFault(answer);
    if (fault) {
        FUZZ_CHECK(fault->code.size() <= kMaxOnvifText && fault->subcode.size() <= kMaxOnvifText &&
                   fault->reason.size() <= kMaxOnvifText);
    }
    const bool refusable = size > onvif::kMaxOnvifAnswer ||
                           answer.find("<!DOCTYPE") != std::string_view::npos ||
                           answer.find("<!ENTITY") != std::string_view::npos;
    if (refusable) FUZZ_CHECK(!fault);

    // A parser succeeds only on an answer that is no fault; its texts and lists stay within the caps.
    const auto info = onvif::ParseDeviceInformation(answer);
    if (info) {
        FUZZ_CHECK(!fault && !refusable);
        for (const auto* text :
             {&info.value().manufacturer, &info.value().model, &info.value().firmwareVersion,
              &info.value().serialNumber, &info.value().hardwareId}) {
            FUZZ_CHECK(text->size() <= kMaxOnvifText);
        }
    } else if (fault) {
        FUZZ_CHECK(info.error().kind == onvif::OnvifErrorKind::Fault ||
                   info.error().kind == onvif::OnvifErrorKind::LoginRefused);
    }
    if (const auto interfaces = onvif::ParseNetworkInterfaces(answer)) {
        FUZZ_CHECK(!fault && interfaces.value().size() <= kMaxOnvifListItems);
        for (const auto& item : interfaces.value()) {
            FUZZ_CHECK(!item.token.empty() && item.token.size() <= kMaxOnvifText);
            FUZZ_CHECK(item.manual.size() <= kMaxOnvifListItems);
            for (const auto& prefix : item.manual) FUZZ_CHECK(prefix.prefixLength <= 32);
            if (item.fromDhcp) FUZZ_CHECK(item.fromDhcp->prefixLength <= 32);
        }
    }
    if (const auto gateways = onvif::ParseNetworkDefaultGateway(answer)) {
        FUZZ_CHECK(!fault && gateways.value().size() <= kMaxOnvifListItems);
    }
    if (const auto dns = onvif::ParseDns(answer)) {
        FUZZ_CHECK(!fault && dns.value().manual.size() <= kMaxOnvifListItems &&
                   dns.value().viaDhcp.size() <= kMaxOnvifListItems);
    }
    if (const auto protocols = onvif::ParseNetworkProtocols(answer)) {
        FUZZ_CHECK(!fault && protocols.value().size() <= kMaxOnvifListItems);
        for (const auto& protocol : protocols.value()) {
            FUZZ_CHECK(protocol.ports.size() <= kMaxOnvifListItems);
            for (const auto port : protocol.ports) FUZZ_CHECK(port != 0);
        }
    }
    if (onvif::ParseSystemDateAndTime(answer)) FUZZ_CHECK(!fault);
    if (onvif::ParseSetNetworkInterfaces(answer)) FUZZ_CHECK(!fault);
    if (onvif::ParseEmptyAnswer(answer, "SystemRebootResponse")) FUZZ_CHECK(!fault);

    const std::vector<std::string> header = {std::string(answer.substr(0, 4096))};
    const auto challenges = transport::ParseAuthChallenges(header);
    for (const auto& digest : challenges.digests) FUZZ_CHECK(!digest.nonce.empty());
    if (const auto chosen = transport::ChooseDigest(challenges)) {
        const std::string authorization =
            transport::DigestAuthorization(*chosen, "admin", "pw", "POST", "/onvif/device_service", "c", 1);
        FUZZ_CHECK(authorization.starts_with("Digest username=\"admin\""));
    }
    return 0;
}
