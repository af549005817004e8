#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::platform {

// Memory straight from the system in whole pages, whose pages can be handed back while the block
// stays: after Discard its bytes are undefined and a page takes memory again only when written.
class PageBlock {
public:
    explicit PageBlock(std::size_t bytes);
    ~PageBlock();
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }
    // Only while nobody reads or writes the block.
    void Discard();

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace korvane::platform
