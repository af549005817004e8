#pragma once

#include <windows.h>

namespace korvane::win32 {

// An image resource of res/ (icon 128, bitmap 136), linked in as its PNG (faces/win32/Face.rc.in),
// decoded by the imaging component into a bitmap with its alpha, and as an icon for the window's
// title. Empty when it cannot be read.
class Picture {
public:
    explicit Picture(int resourceId);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // A new icon of the picture; the caller destroys it. Null when empty.
    HICON MakeIcon() const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Drawn at its own size times `scale` (the window's DPI over 96) from `at`, as a picture static
    // shows it.
    void Draw(HDC dc, POINT at, double scale) const;

private:
    HBITMAP m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace korvane::win32
