#include "faces/win32/Picture.h"

#include <cstdint>

namespace korvane::win32 {

namespace {

std::uint32_t BigEndian32(const BYTE* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

Picture::Picture(int resourceId) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) return;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    auto* bytes = static_cast<BYTE*>(LockResource(loaded));
    // The PNG signature, then IHDR with the width and height.
    if (bytes == nullptr || size < 24) return;
    m_width = static_cast<int>(BigEndian32(bytes + 16));
    m_height = static_cast<int>(BigEndian32(bytes + 20));
    m_icon = CreateIconFromResourceEx(bytes, size, TRUE, 0x00030000, m_width, m_height, LR_DEFAULTCOLOR);
}

Picture::~Picture() {
    if (m_icon != nullptr) DestroyIcon(m_icon);
}

void Picture::Draw(HDC dc, POINT at, double scale) const {
    if (m_icon == nullptr) return;
    DrawIconEx(dc, at.x, at.y, m_icon, static_cast<int>(m_width * scale + 0.5),
               static_cast<int>(m_height * scale + 0.5), 0, nullptr, DI_NORMAL);
}

}  // namespace korvane::win32
