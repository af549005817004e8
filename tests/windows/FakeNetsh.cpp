// Stands in for netsh in the tests of the Windows Firewall facts: KORVANE_FAKE_NETSH says which
// firewall it describes. It prints what netsh prints for the two questions Korvane asks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char* kProfile = R"(
%s Profile Settings:
----------------------------------------------------------------------
State                                 %s
Firewall Policy                       %s,AllowOutbound
LocalFirewallRules                    N/A (GPO-store only)
InboundUserNotification               Enable

Ok.

)";

const char* kRule = R"(
Rule Name:                            Korvane discovery replies
----------------------------------------------------------------------
Enabled:                              %s
Direction:                            In
Profiles:                             Domain,Private,Public
LocalIP:                              Any
RemoteIP:                             Any
Protocol:                             UDP
RemotePort:                           8600,10000,3702
Edge traversal:                       No
Action:                               Allow
Ok.

)";

}  // namespace

int main(int argc, char** argv) {
    const char* mode = std::getenv("KORVANE_FAKE_NETSH");
    const std::string firewall = mode ? mode : "";
    const bool profileQuestion = argc == 4 && std::strcmp(argv[2], "show") == 0;
    if (firewall == "hang") std::this_thread::sleep_for(std::chrono::seconds(60));
    if (firewall == "garbage") {
        std::puts("The following command was not found: advfirewall show currentprofile.");
        return 1;
    }
    if (profileQuestion) {
        const bool off = firewall == "off";
        const bool allowInbound = firewall == "allow-inbound";
        std::printf(kProfile, "Public", off ? "OFF" : "ON", allowInbound ? "AllowInbound" : "BlockInbound");
        return 0;
    }
    if (firewall == "rule" || firewall == "disabled-rule") {
        std::printf(kRule, firewall == "rule" ? "Yes" : "No");
        return 0;
    }
    std::puts("\nNo rules match the specified criteria.\n");
    return 1;
}
