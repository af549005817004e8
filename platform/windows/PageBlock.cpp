#include "platform/PageBlock.h"

#include <windows.h>

#include <new>

namespace korvane::platform {

PageBlock::PageBlock(std::size_t bytes) : m_size(bytes) {
    void* data = VirtualAlloc(nullptr, m_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!data) throw std::bad_alloc();
    m_data = static_cast<std::uint8_t*>(data);
}

PageBlock::~PageBlock() {
    VirtualFree(m_data, 0, MEM_RELEASE);
}

void PageBlock::Discard() {
    DiscardVirtualMemory(m_data, m_size);
}

}  // namespace korvane::platform
