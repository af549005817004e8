#include "faces/win32/Picture.h"

#include <wincodec.h>

#include <vector>

namespace korvane::win32 {

namespace {

// Releases a COM interface at the end of its scope.
template <class T>
class Com {
public:
    Com() = default;
    ~Com() {
        if (m_pointer != nullptr) m_pointer->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    T** Out() { return &m_pointer; }
    T* operator->() const { return m_pointer; }
    T* Get() const { return m_pointer; }

private:
    T* m_pointer = nullptr;
};

}  // namespace

Picture::Picture(int resourceId) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) return;
    auto* bytes = static_cast<BYTE*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    if (bytes == nullptr || size == 0) return;

    // The window thread may or may not have COM already; either way it is there for the decoding.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        Com<IWICImagingFactory> factory;
        Com<IWICStream> stream;
        Com<IWICBitmapDecoder> decoder;
        Com<IWICBitmapFrameDecode> frame;
        Com<IWICFormatConverter> converter;
        UINT width = 0, height = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IWICImagingFactory, reinterpret_cast<void**>(factory.Out()))) &&
            SUCCEEDED(factory->CreateStream(stream.Out())) &&
            SUCCEEDED(stream->InitializeFromMemory(bytes, size)) &&
            SUCCEEDED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                       decoder.Out())) &&
            SUCCEEDED(decoder->GetFrame(0, frame.Out())) &&
            SUCCEEDED(factory->CreateFormatConverter(converter.Out())) &&
            SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA,
                                            WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->GetSize(&width, &height)) && width > 0 && height > 0) {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(info.bmiHeader);
            info.bmiHeader.biWidth = static_cast<LONG>(width);
            info.bmiHeader.biHeight = -static_cast<LONG>(height);
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* pixels = nullptr;
            HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
            if (bitmap != nullptr && SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                                                     static_cast<BYTE*>(pixels)))) {
                m_bitmap = bitmap;
                m_width = static_cast<int>(width);
                m_height = static_cast<int>(height);
            } else if (bitmap != nullptr) {
                DeleteObject(bitmap);
            }
        }
    }
    if (SUCCEEDED(com)) CoUninitialize();
}

Picture::~Picture() {
    if (m_bitmap != nullptr) DeleteObject(m_bitmap);
}

HICON Picture::MakeIcon() const {
    if (m_bitmap == nullptr) return nullptr;
    // The alpha of the colour bitmap decides; the mask only has to be there.
    std::vector<BYTE> zeros(static_cast<std::size_t>((m_width + 15) / 16 * 2 * m_height), 0);
    HBITMAP mask = CreateBitmap(m_width, m_height, 1, 1, zeros.data());
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = m_bitmap;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    return icon;
}

void Picture::Draw(HDC dc, POINT at, double scale) const {
    if (m_bitmap == nullptr) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ before = SelectObject(source, m_bitmap);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, at.x, at.y, static_cast<int>(m_width * scale + 0.5),
               static_cast<int>(m_height * scale + 0.5), source, 0, 0, m_width, m_height, blend);
    SelectObject(source, before);
    DeleteDC(source);
}

}  // namespace korvane::win32
