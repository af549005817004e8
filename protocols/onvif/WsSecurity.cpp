#include "protocols/onvif/WsSecurity.h"

#include <cstdio>
#include <string>

#include "platform/Hashes.h"
#include "protocols/onvif/SoapXml.h"
#include "util/SecretText.h"

namespace korvane::onvif {

std::string PasswordDigest(std::span<const std::uint8_t> nonce, std::string_view created,
                           std::string_view password) {
    util::SecretText input(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
    input.Append(created);
    input.Append(password);
    return platform::Base64(platform::Sha1(platform::AsBytes(input.View())));
}

std::string FormatUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto days = floor<std::chrono::days>(seconds);
    const year_month_day date{days};
    const hh_mm_ss clock{seconds - days};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string UsernameTokenHeader(std::string_view user, std::string_view password,
                                std::span<const std::uint8_t> nonce, std::string_view created) {
    std::string out;
    out += R"(<wsse:Security s:mustUnderstand="1")";
    out +=
        R"( xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd")";
    out +=
        R"( xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">)";
    out += "<wsse:UsernameToken><wsse:Username>" + XmlEscape(user) + "</wsse:Username>";
    out +=
        R"(<wsse:Password Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest">)";
    out += PasswordDigest(nonce, created, password) + "</wsse:Password>";
    out +=
        R"(<wsse:Nonce EncodingType="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary">)";
    out += platform::Base64(nonce) + "</wsse:Nonce>";
    out += "<wsu:Created>" + XmlEscape(created) + "</wsu:Created></wsse:UsernameToken></wsse:Security>";
    return out;
}

}  // namespace korvane::onvif
