#include <gtest/gtest.h>

#include <cstring>

#include "tools/netnsguard/NetnsGuard.h"

// Every test binary may open sockets (directly or through the code it tests), so none of them
// runs in the machine's own network namespace. Listing tests is harmless and allowed anywhere.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    }
    if (!listing && !testing::GTEST_FLAG(list_tests)) {
        korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    }
    return RUN_ALL_TESTS();
}
