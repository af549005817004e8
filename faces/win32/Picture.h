#pragma once

#include <windows.h>

namespace korvane::win32 {

// An image resource of res/ (icon 128, bitmap 136), linked in as its PNG (faces/win32/Face.rc) and
// made an icon of its own size, so that it is drawn with its alpha. Null when it cannot be read.
class Picture {
public:
    explicit Picture(int resourceId);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HICON Icon() const { return m_icon; }
    // Drawn at its own size times `scale` (the window's DPI over 96) from `at`, as a picture static
    // shows it.
    void Draw(HDC dc, POINT at, double scale) const;

private:
    HICON m_icon = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace korvane::win32
