// ImageCanvas over GDI: a top-down 24-bit DIB section in a memory device context, filled from
// the desktop window's device context.
#include "image_canvas.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace varnolt {

static_assert(sizeof(BITMAPINFO) == 44, "m_bmi in image_canvas.h holds one BITMAPINFO");

int32_t ImageCanvas::m_logpixelsx = 0;
int32_t ImageCanvas::m_logpixelsy = 0;

ImageCanvas::ImageCanvas() {
    if (m_logpixelsx != 0 || m_logpixelsy != 0) {
        return;
    }
    HDC screen = CreateCompatibleDC(nullptr);
    if (!screen) {
        throw std::runtime_error("failed to init m_logpixelsx and/or m_logpixelsy");
    }
    m_logpixelsx = GetDeviceCaps(screen, LOGPIXELSX);
    m_logpixelsy = GetDeviceCaps(screen, LOGPIXELSY);
    DeleteDC(screen);
}

ImageCanvas::~ImageCanvas() { destroy(); }

bool ImageCanvas::create(int width, int height) {
    destroy();
    m_width = width;
    m_height = height;
    m_stride = ((width * 24 + 31) & ~31) / 8;

    m_hdc = CreateCompatibleDC(nullptr);
    if (!m_hdc) {
        return false;
    }

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;  // negative: top row first in memory
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    std::memcpy(m_bmi, &info, sizeof info);

    void* bits = nullptr;
    m_hbitmap = CreateDIBSection(static_cast<HDC>(m_hdc), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hbitmap) {
        destroy();
        return false;
    }
    m_bits = static_cast<unsigned char*>(bits);
    // The pixel memory is read and written directly from here on.
    GdiFlush();
    return true;
}

void ImageCanvas::destroy() {
    deselectBitmap();
    if (m_hbitmap) {
        DeleteObject(static_cast<HBITMAP>(m_hbitmap));
        m_hbitmap = nullptr;
    }
    if (m_hdc) {
        DeleteDC(static_cast<HDC>(m_hdc));
        m_hdc = nullptr;
    }
    m_bits = nullptr;
}

void ImageCanvas::selectBitmap() {
    if (m_hdc) {
        m_oldbitmap = SelectObject(static_cast<HDC>(m_hdc), static_cast<HBITMAP>(m_hbitmap));
    }
}

void ImageCanvas::deselectBitmap() {
    if (m_hdc && m_oldbitmap) {
        SelectObject(static_cast<HDC>(m_hdc), static_cast<HGDIOBJ>(m_oldbitmap));
        m_oldbitmap = nullptr;
    }
}

bool ImageCanvas::captureDesktop() {
    HWND desktop = GetDesktopWindow();
    if (!desktop) {
        return false;
    }
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    HDC desktopDc = GetDCEx(desktop, nullptr, DCX_WINDOW | DCX_CACHE);
    if (!desktopDc) {
        return false;
    }
    if (!create(screenWidth, screenHeight)) {
        ReleaseDC(desktop, desktopDc);
        return false;
    }
    selectBitmap();
    if (!BitBlt(static_cast<HDC>(m_hdc), 0, 0, m_width, m_height, desktopDc, 0, 0, SRCCOPY)) {
        destroy();
        ReleaseDC(desktop, desktopDc);
        return false;
    }
    deselectBitmap();
    ReleaseDC(desktop, desktopDc);
    return true;
}

void ImageCanvas::copyPixelsTo(unsigned char* dst) const {
    if (!dst || !m_bits) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 3;
    for (int y = 0; y < m_height; ++y) {
        std::memcpy(dst + y * rowBytes, m_bits + static_cast<std::size_t>(y) * m_stride, rowBytes);
    }
}

}  // namespace varnolt
