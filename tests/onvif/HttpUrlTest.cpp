#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "transport/HttpUrl.h"

namespace korvane {
namespace {

struct UrlCase {
    const char* url;
    bool parses;
    std::uint32_t host = 0;
    std::uint16_t port = 0;
    const char* path = "";
};

TEST(HttpUrl, NumericUrlTable) {
    const UrlCase cases[] = {
        {"http://192.168.1.108/onvif/device_service", true, 0xC0A8016Cu, 80, "/onvif/device_service"},
        {"HTTP://10.0.0.1:8080", true, 0x0A000001u, 8080, "/"},
        {"http://10.0.0.1:65535?x=1", true, 0x0A000001u, 65535, "/?x=1"},
        {"http://10.0.0.1:0/", false},
        {"http://10.0.0.1:65536/", false},
        {"http://10.0.0.1:/", false},
        {"http://10.0.0.1:80x/", false},
        {"http://user@10.0.0.1/", false},
        {"http://camera.local/", false},
        {"http://127.1/", false},
        {"http:///path", false},
        {"https://10.0.0.1/", false},
        {"http://10.0.0.1/a b", false},
        {"http://10.0.0.1/a\x7f", false},
        {"", false},
    };
    for (const UrlCase& c : cases) {
        const std::optional<transport::HttpUrl> url = transport::ParseNumericHttpUrl(c.url);
        ASSERT_EQ(c.parses, url.has_value()) << c.url;
        if (!url) continue;
        EXPECT_EQ(c.host, url->host) << c.url;
        EXPECT_EQ(c.port, url->port) << c.url;
        EXPECT_EQ(c.path, url->path) << c.url;
    }
}

TEST(HttpUrl, FormatNamesThePortAlways) {
    EXPECT_EQ("http://192.168.1.108:80/onvif/device_service",
              transport::FormatHttpUrl({0xC0A8016Cu, 80, "/onvif/device_service"}));
}

TEST(HttpUrl, SplitKeepsAHostNameAndAnEmptyPath) {
    const auto parts = transport::SplitHttpUrl("http://camera.local:8000");
    ASSERT_TRUE(parts);
    EXPECT_EQ("camera.local", parts->host);
    EXPECT_EQ(std::optional<std::uint16_t>(8000), parts->port);
    EXPECT_EQ("", parts->path);
    EXPECT_EQ("/x", transport::PathOrDefault("x"));
}

}  // namespace
}  // namespace korvane
