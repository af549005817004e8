#include "platform/PageBlock.h"

#include <sys/mman.h>

#include <new>

namespace korvane::platform {

PageBlock::PageBlock(std::size_t bytes) : m_size(bytes) {
    void* data = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    m_data = static_cast<std::uint8_t*>(data);
}

PageBlock::~PageBlock() {
    munmap(m_data, m_size);
}

void PageBlock::Discard() {
    madvise(m_data, m_size, MADV_DONTNEED);
}

}  // namespace korvane::platform
