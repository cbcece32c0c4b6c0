// The renderer's 24-bit screen image: a DIB section with its own memory device context that
// takes a copy of the whole screen and hands its pixels to the effect as packed rows.
#pragma once

#include <cstdint>

#include "desktop_picture.h"

namespace varnolt {

class ImageCanvas final : public DesktopPicture {
public:
    // Reads the screen's logical pixels per inch when the first canvas is made; throws
    // std::runtime_error when no screen device context can be had.
    ImageCanvas();
    ~ImageCanvas() override;
    ImageCanvas(const ImageCanvas&) = delete;
    ImageCanvas& operator=(const ImageCanvas&) = delete;

    // Replaces the image with a blank one of this size.
    bool create(int width, int height);
    void destroy();
    // Replaces the image with a copy of the whole screen at the screen's size.
    bool captureDesktop();
    void selectBitmap();
    void deselectBitmap();

    int width() const override { return m_width; }
    int height() const override { return m_height; }
    void copyPixelsTo(unsigned char* dst) const override;

    int stride() const { return m_stride; }
    // The DIB section's rows, m_stride bytes apart; null while the canvas holds no image.
    unsigned char* bits() const { return m_bits; }
    bool bitmapSelected() const { return m_oldbitmap != nullptr; }
    // The memory device context (HDC) and DIB section (HBITMAP) of the image; null without one.
    void* deviceContext() const { return m_hdc; }
    void* bitmap() const { return m_hbitmap; }

    static int32_t logPixelsX() { return m_logpixelsx; }
    static int32_t logPixelsY() { return m_logpixelsy; }

private:
    void* m_hdc = nullptr;      // HDC
    void* m_hbitmap = nullptr;  // HBITMAP
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    // BITMAPINFO: a 40-byte header and one colour entry, kept as bytes so that this header
    // needs no Windows headers.
    alignas(4) unsigned char m_bmi[44] = {};
    void* m_oldbitmap = nullptr;  // HGDIOBJ
    unsigned char* m_bits = nullptr;

    static int32_t m_logpixelsx;
    static int32_t m_logpixelsy;
};

}  // namespace varnolt
