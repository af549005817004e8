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
    // MEM_RESET keeps the pages committed, so the block can never become unwritable; the system
    // takes them back without writing them out. (DiscardVirtualMemory would be the stronger call,
    // but older systems and Wine lack it, and Wine aborts the process when it is called.)
    VirtualAlloc(m_data, m_size, MEM_RESET, PAGE_READWRITE);
}

}  // namespace korvane::platform
