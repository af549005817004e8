// Runs a fuzz target over saved inputs without libFuzzer, so that any compiler can build it and
// the seed corpus and every saved finding run as an ordinary test. Arguments: files or folders.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/netnsguard/NetnsGuard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

bool Replay(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A heap copy of exactly the input's size, as libFuzzer hands it over, so that AddressSanitizer
    // sees a read past its end.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    std::uint8_t empty = 0;
    LLVMFuzzerTestOneInput(input.empty() ? &empty : input.data(), input.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    korvane::netnsguard::RequirePrivateNetworkNamespace(argv[0]);
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) inputs.push_back(entry.path());
            }
        } else {
            inputs.push_back(path);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs given\n", argv[0]);
        return 1;
    }
    int failed = 0;
    for (const auto& path : inputs) {
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        if (!Replay(path)) ++failed;
    }
    std::printf("replayed %zu inputs, %d unreadable\n", inputs.size() - static_cast<std::size_t>(failed),
                failed);
    return failed == 0 ? 0 : 1;
}
