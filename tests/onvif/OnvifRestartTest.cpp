// The restart of a listed ONVIF camera: one SystemReboot to the device-service address its row
// holds, with the login; nothing at all to a row whose address may not be contacted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ServiceCalls.h"
#include "protocols/dh/DhProtocol.h"
#include "protocols/onvif/WsDiscovery.h"
#include "tests/onvif/OnvifAnswers.h"
#include "tests/onvif/OnvifTestSupport.h"

namespace korvane::core {
namespace {

namespace answers = transport::onvifanswers;

class OneAnswerCamera : public transport::HttpTransport {
public:
    explicit OneAnswerCamera(std::string body) : m_body(std::move(body)) {}
    transport::HttpResult<transport::HttpResponse> Post(const transport::HttpRequest& request) override {
        requests.push_back(transport::onviftest::Kept(request));
        transport::HttpResponse response;
        response.status = 200;
        response.body = m_body;
        return response;
    }
    std::vector<transport::onviftest::SentRequest> requests;

private:
    std::string m_body;
};

device::DeviceEntry OnvifRow(std::string serviceUrl) {
    device::DeviceEntry entry{};
    entry.protocol = onvif::kProtocolOnvif;
    entry.serviceUrl = std::move(serviceUrl);
    return entry;
}

TEST(RestartByService, SendsSystemRebootToTheRowsDeviceService) {
    auto camera = std::make_shared<OneAnswerCamera>(answers::SystemReboot());
    const protocols::ServiceAccess access{camera, {"admin", "admin"}};
    ASSERT_TRUE(core::RestartByService(OnvifRow("http://192.168.1.21/onvif/device_service"), access));
    ASSERT_EQ(camera->requests.size(), 1u);
    EXPECT_EQ(camera->requests[0].url, "http://192.168.1.21/onvif/device_service");
    EXPECT_NE(camera->requests[0].body.find("<tds:SystemReboot/>"), std::string::npos);
}

TEST(RestartByService, ARowWithoutAContactableServiceIsSentNothing) {
    auto camera = std::make_shared<OneAnswerCamera>(answers::SystemReboot());
    const protocols::ServiceAccess access{camera, {"admin", "admin"}};
    device::DeviceEntry dh = OnvifRow("http://192.168.1.21/onvif/device_service");
    dh.protocol = dh::kProtocolDh;
    for (const device::DeviceEntry& row : {OnvifRow(""), dh}) {
        const auto restarted = core::RestartByService(row, access);
        ASSERT_FALSE(restarted);
        EXPECT_EQ(restarted.error().kind, protocols::ServiceErrorKind::Unreachable);
    }
    EXPECT_TRUE(camera->requests.empty());
}

}  // namespace
}  // namespace korvane::core
