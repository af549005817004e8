#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "tools/netnsguard/NetnsGuard.h"

// The main of every UI test binary: one QApplication for all tests of the binary, and the same
// network-namespace guard as every other test binary (the window opens sockets).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    bool listing = testing::GTEST_FLAG(list_tests);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    }
    if (!listing) korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    return RUN_ALL_TESTS();
}
