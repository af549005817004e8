// A new password set on an ONVIF camera leaves no copy behind in freed memory, whether the login
// goes by HTTP Digest or by a WS-Security UsernameToken: this binary's operator delete looks into
// every block handed back while a change runs. Its own binary, since it replaces the global
// allocation functions.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>

#include "protocols/onvif/OnvifClient.h"
#include "tests/onvif/OnvifAnswers.h"
#include "tests/onvif/OnvifTestSupport.h"

namespace {

// Longer than a string's inner buffer, so that every copy of them would be a heap block.
constexpr std::string_view kNewPassword = "NewSecretPassword-4711-xyz";
constexpr std::string_view kLoginPassword = "LoginSecretPassword-0815";

std::atomic<bool> g_watching{false};
std::atomic<int> g_newLeft{0};
std::atomic<int> g_loginLeft{0};

bool Holds(const void* block, std::size_t size, std::string_view text) {
    return memmem(block, size, text.data(), text.size()) != nullptr;
}

void Looked(void* block) {
    if (!block || !g_watching.load()) return;
    const std::size_t size = malloc_usable_size(block);
    if (Holds(block, size, kNewPassword)) ++g_newLeft;
    if (Holds(block, size, kLoginPassword)) ++g_loginLeft;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* block) noexcept {
    Looked(block);
    std::free(block);
}
void operator delete[](void* block) noexcept {
    operator delete(block);
}
void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace korvane::transport {
namespace {

namespace answers = onvifanswers;

const std::string kUsers = answers::Envelope(
    "<tds:GetUsersResponse><tds:User><tt:Username>admin</tt:Username><tt:UserLevel>Administrator"
    "</tt:UserLevel></tds:User></tds:GetUsersResponse>");
const std::pair<std::string, std::string> kDigest = {
    "WWW-Authenticate", R"(Digest realm="cam", qop="auth", nonce="abc123", algorithm=MD5)"};
const std::pair<std::string, std::string> kStaleDigest = {
    "WWW-Authenticate", R"(Digest realm="cam", qop="auth", nonce="def456", algorithm=MD5, stale=true)"};

// Answers from a script and counts the SetUser bodies that carried the new password; keeps no
// copy of a body.
class Camera : public HttpTransport, public onviftest::AnswerScript {
public:
    HttpResult<HttpResponse> Post(const HttpRequest& request) override {
        if (request.body.View().find("<tds:SetUser>") != std::string_view::npos &&
            request.body.View().find(kNewPassword) != std::string_view::npos)
            ++setUserSent;
        if (script.empty()) return HttpError{HttpErrorKind::Unreachable, "script ended"};
        auto next = std::move(script.front());
        script.pop_front();
        return next;
    }
    int setUserSent = 0;
};

TEST(OnvifPasswordWipe, NoFreedBufferHoldsTheNewOrTheLoginPasswordAfterAChange) {
    struct Case {
        const char* name;
        void (*script)(Camera&);
        int setUserSent;
    };
    const Case cases[] = {
        {"HTTP Digest, SetUser sent again after a stale nonce",
         [](Camera& camera) {
             camera.Answer(401, "", {kDigest});
             camera.Answer(200, kUsers);
             camera.Answer(401, "", {kStaleDigest});
             camera.Answer(200, answers::Empty("SetUserResponse"));
         },
         2},
        {"WS-Security UsernameToken",
         [](Camera& camera) {
             camera.Answer(400, answers::NotAuthorized());
             camera.Answer(200, answers::SystemDateAndTime(2026, 12, 16, 15, 0, 0));
             camera.Answer(200, kUsers);
             camera.Answer(200, answers::Empty("SetUserResponse"));
         },
         1},
    };
    for (const Case& c : cases) {
        g_newLeft = 0;
        g_loginLeft = 0;
        auto camera = std::make_shared<Camera>();
        c.script(*camera);
        g_watching = true;
        {
            onvif::OnvifClient client("http://192.168.1.108/onvif/device_service",
                                      device::Credentials{"admin", util::SecretText(kLoginPassword)}, camera);
            const util::SecretText password(kNewPassword);
            const auto set = client.SetPassword("admin", password);
            EXPECT_TRUE(set) << c.name << ": " << set.error().text;
        }
        g_watching = false;
        EXPECT_EQ(camera->setUserSent, c.setUserSent) << c.name;
        EXPECT_TRUE(camera->script.empty()) << c.name;
        EXPECT_EQ(g_newLeft.load(), 0) << c.name << ": freed blocks that held the new password";
        EXPECT_EQ(g_loginLeft.load(), 0) << c.name << ": freed blocks that held the login password";
    }
}

}  // namespace
}  // namespace korvane::transport
