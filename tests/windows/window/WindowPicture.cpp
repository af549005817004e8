#include "tests/windows/window/WindowPicture.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace korvane::wintest {

namespace {

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    Put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    Put32(out, Crc32(typed.data(), typed.size()));
}

// An RGB PNG with its image in stored (uncompressed) deflate blocks: plain, and enough for a test's pictures.
bool WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<std::uint8_t>& bgra) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            raw.push_back(bgra[at + 2]);
            raw.push_back(bgra[at + 1]);
            raw.push_back(bgra[at]);
        }
    }
    std::vector<std::uint8_t> deflated{0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
        deflated.push_back(at + size >= raw.size() ? 1 : 0);
        deflated.push_back(static_cast<std::uint8_t>(size & 0xFF));
        deflated.push_back(static_cast<std::uint8_t>(size >> 8));
        deflated.push_back(static_cast<std::uint8_t>(~size & 0xFF));
        deflated.push_back(static_cast<std::uint8_t>((~size >> 8) & 0xFF));
        deflated.insert(deflated.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                        raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        if (raw.empty()) break;
    }
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Put32(deflated, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", deflated);
    Chunk(png, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(file);
}

bool Capture(HDC source, int x, int y, int width, int height, HWND window,
             const std::filesystem::path& path) {
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ before = SelectObject(memory, bitmap);
    bool drawn = false;
    if (window != nullptr) drawn = PrintWindow(window, memory, 0) != FALSE;
    if (!drawn) drawn = BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY) != FALSE;
    GdiFlush();
    std::vector<std::uint8_t> pixels(
        static_cast<std::uint8_t*>(bits),
        static_cast<std::uint8_t*>(bits) + static_cast<std::size_t>(width) * height * 4);
    SelectObject(memory, before);
    DeleteObject(bitmap);
    DeleteDC(memory);
    return drawn && WritePng(path, width, height, pixels);
}

}  // namespace

bool SaveWindowPicture(HWND window, const std::filesystem::path& path) {
    RECT rect;
    GetWindowRect(window, &rect);
    HDC screen = GetDC(nullptr);
    // What the screen shows of it, frame included; the window's own drawing where that fails.
    const bool saved =
        Capture(screen, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, path) ||
        Capture(screen, 0, 0, rect.right - rect.left, rect.bottom - rect.top, window, path);
    ReleaseDC(nullptr, screen);
    return saved;
}

bool SaveScreenPicture(const RECT& area, const std::filesystem::path& path) {
    HDC screen = GetDC(nullptr);
    const bool saved =
        Capture(screen, area.left, area.top, area.right - area.left, area.bottom - area.top, nullptr, path);
    ReleaseDC(nullptr, screen);
    return saved;
}

}  // namespace korvane::wintest
