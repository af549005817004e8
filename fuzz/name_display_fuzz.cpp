// A camera's name as the list shows it: whatever bytes arrive, the display text is valid UTF-8
// without characters that could hide or reorder what the list shows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzUtf8.h"
#include "util/NameDisplay.h"

using namespace korvane;

namespace {

bool Hidden(std::uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 ||
           c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string shown = util::ToDisplayText(input);

    const auto shownPoints = fuzz::DecodeUtf8(shown);
    FUZZ_CHECK(shownPoints.has_value());
    for (const std::uint32_t c : *shownPoints) FUZZ_CHECK(!Hidden(c));
    // Every replaced character or ill-formed piece is at least one byte and becomes one "?".
    FUZZ_CHECK(shown.size() <= input.size());
    FUZZ_CHECK(util::ToDisplayText(shown) == shown);

    // A well-formed name keeps its characters one for one; only the hidden ones turn into "?",
    // and printable ASCII always stays.
    if (const auto inputPoints = fuzz::DecodeUtf8(input)) {
        FUZZ_CHECK(inputPoints->size() == shownPoints->size());
        for (std::size_t i = 0; i < inputPoints->size(); ++i) {
            const std::uint32_t in = (*inputPoints)[i];
            const std::uint32_t out = (*shownPoints)[i];
            FUZZ_CHECK(out == in || out == '?');
            if (Hidden(in)) FUZZ_CHECK(out == '?');
            if (in >= 0x20 && in < 0x7F) FUZZ_CHECK(out == in);
        }
    }

    const std::string name = util::DisplayName(input);
    if (!shown.empty() && shown.front() == '?') {
        FUZZ_CHECK(name == std::string_view(shown).substr(1));
    } else {
        FUZZ_CHECK(name == shown);
    }
    return 0;
}
