// The form layer's drawing: persistent images, fonts and pictures decoded by the system.
#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "form_numbers.h"
#include "forms_internal_win32.h"
#include "forms_win32.h"

namespace varnolt::forms {

namespace {

HBRUSH solidBrush(COLORREF colour) { return CreateSolidBrush(colour); }

}  // namespace

void fillRect(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = solidBrush(colour);
    if (brush == nullptr) {
        return;
    }
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// Draws area of window's image into dc, the window's device context.
void paintImageArea(HDC dc, HWND window, const PersistentImage& image, COLORREF background,
                    const RECT& area) {
    image.paintInto(dc, area);
    // What lies beyond the image shows the fill colour.
    RECT client{};
    GetClientRect(window, &client);
    if (client.right > image.width()) {
        fillRect(dc, RECT{image.width(), 0, client.right, client.bottom}, background);
    }
    if (client.bottom > image.height()) {
        fillRect(
            dc, RECT{0, image.height(), std::min<LONG>(client.right, image.width()), client.bottom},
            background);
    }
}

void paintFromImage(HWND window, const PersistentImage& image, COLORREF background) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) {
        return;
    }
    paintImageArea(dc, window, image, background, paint.rcPaint);
    EndPaint(window, &paint);
}

// --- PersistentImage ----------------------------------------------------------------------

PersistentImage::~PersistentImage() {
    if (dc_ != nullptr) {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
    }
}

bool PersistentImage::ensureSize(int width, int height, COLORREF fill) {
    if (width <= width_ && height <= height_) {
        return true;
    }
    const int newWidth = std::max({width, width_, 1});
    const int newHeight = std::max({height, height_, 1});
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        return false;
    }
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, newWidth, newHeight);
    ReleaseDC(nullptr, screen);
    if (dc == nullptr || bitmap == nullptr) {
        if (dc != nullptr) {
            DeleteDC(dc);
        }
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    fillRect(dc, RECT{0, 0, newWidth, newHeight}, fill);
    if (dc_ != nullptr) {
        BitBlt(dc, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    dc_ = dc;
    bitmap_ = bitmap;
    previous_ = previous;
    width_ = newWidth;
    height_ = newHeight;
    return true;
}

bool PersistentImage::clear(COLORREF fill) {
    if (dc_ == nullptr) {
        return false;
    }
    fillRect(dc_, RECT{0, 0, width_, height_}, fill);
    return true;
}

void PersistentImage::paintInto(HDC target, const RECT& area) const {
    if (dc_ == nullptr) {
        return;
    }
    BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, dc_,
           area.left, area.top, SRCCOPY);
}

int PersistentImage::getBits(BITMAPINFO& format, void* bits) {
    if (dc_ == nullptr) {
        return 0;
    }
    // GetDIBits wants the bitmap out of every device context while it reads.
    SelectObject(dc_, previous_);
    const int rows =
        GetDIBits(dc_, bitmap_, 0, static_cast<UINT>(std::abs(format.bmiHeader.biHeight)), bits,
                  &format, DIB_RGB_COLORS);
    SelectObject(dc_, bitmap_);
    return rows;
}

// --- Font ---------------------------------------------------------------------------------

namespace {

HFONT createFont(const FontDesign& design, int height, BYTE charset) {
    return CreateFontW(-height, 0, 0, 0, design.bold ? FW_BOLD : FW_NORMAL, FALSE,
                       design.underline ? TRUE : FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       design.name);
}

bool hasFace(HFONT font, const wchar_t* face) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t chosen[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, chosen);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return lstrcmpiW(chosen, face) == 0;
}

}  // namespace

Font::~Font() {
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

bool Font::create(const FontDesign& design) {
    const int dpiY = static_cast<int>(std::lround(kTwipsPerInch / twipsPerPixel().y));
    const auto height = toInt32(design.points * dpiY / 72.0);
    if (!height) {
        return false;
    }
    HFONT font = createFont(design, *height, design.charset);
    if (font != nullptr && design.charset != DEFAULT_CHARSET && !hasFace(font, design.name)) {
        // Without the face asked for the system may pick one of that character set without
        // Latin letters, which would show as boxes: let it choose by name and letters instead.
        DeleteObject(font);
        font = createFont(design, *height, DEFAULT_CHARSET);
    }
    if (font == nullptr) {
        return false;
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = font;
    return true;
}

// --- Picture ------------------------------------------------------------------------------

namespace {

// Releases a COM object when it goes out of scope.
template <typename Interface>
struct ComReleaser {
    Interface* object = nullptr;
    ~ComReleaser() {
        if (object != nullptr) {
            object->Release();
        }
    }
};

}  // namespace

std::optional<Picture> Picture::fromResource(HMODULE module, const wchar_t* name) {
    if (module == nullptr) {
        module = GetModuleHandleW(nullptr);
    }
    HRSRC resource = FindResourceW(module, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (resource == nullptr) {
        return std::nullopt;
    }
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) {
        return std::nullopt;
    }

    // The stream owns a movable copy: OleLoadPicture reads from an HGLOBAL stream.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy == nullptr) {
        return std::nullopt;
    }
    void* target = GlobalLock(copy);
    if (target == nullptr) {
        GlobalFree(copy);
        return std::nullopt;
    }
    CopyMemory(target, bytes, size);
    GlobalUnlock(copy);
    ComReleaser<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(copy, TRUE, &stream.object))) {
        GlobalFree(copy);
        return std::nullopt;
    }
    // COM may already be set up, in whichever apartment; the picture needs it either way.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComReleaser<IPicture> picture;
    const HRESULT decoded = OleLoadPicture(stream.object, static_cast<LONG>(size), FALSE,
                                           IID_IPicture, reinterpret_cast<void**>(&picture.object));
    std::optional<Picture> result;
    OLE_HANDLE handle = 0;
    SHORT type = PICTYPE_UNINITIALIZED;
    if (SUCCEEDED(decoded) && SUCCEEDED(picture.object->get_Type(&type)) &&
        type == PICTYPE_BITMAP && SUCCEEDED(picture.object->get_Handle(&handle))) {
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle));
        BITMAP shape{};
        if (GetObjectW(bitmap, sizeof shape, &shape) != 0 && shape.bmWidth > 0 &&
            shape.bmHeight > 0) {
            Picture out;
            out.width_ = shape.bmWidth;
            out.height_ = shape.bmHeight;
            out.pixels_.resize(static_cast<std::size_t>(out.width_) * out.height_);
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof info.bmiHeader;
            info.bmiHeader.biWidth = out.width_;
            info.bmiHeader.biHeight = -out.height_;  // top row first
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            HDC screen = GetDC(nullptr);
            const int rows = GetDIBits(screen, bitmap, 0, out.height_, out.pixels_.data(), &info,
                                       DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            if (rows == shape.bmHeight) {
                for (DWORD& p : out.pixels_) {
                    p &= 0x00FFFFFF;
                }
                result = std::move(out);
            }
        }
    }
    if (picture.object != nullptr) {
        picture.object->Release();
        picture.object = nullptr;
    }
    if (SUCCEEDED(com)) {
        CoUninitialize();
    }
    return result;
}

bool Picture::draw(HDC target, int x, int y, const RECT& clip) const {
    const int left = std::max<int>(x, clip.left);
    const int top = std::max<int>(y, clip.top);
    const int right = std::min<int>(x + width_, clip.right);
    const int bottom = std::min<int>(y + height_, clip.bottom);
    if (right <= left || bottom <= top) {
        return true;
    }
    // Only the visible part is handed over, whole, so no source origin convention is involved.
    const int w = right - left;
    const int h = bottom - top;
    std::vector<DWORD> part(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < h; ++row) {
        const DWORD* from = &pixels_[static_cast<std::size_t>(top - y + row) * width_ + (left - x)];
        std::copy(from, from + w, &part[static_cast<std::size_t>(row) * w]);
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int copied = StretchDIBits(target, left, top, w, h, 0, 0, w, h, part.data(), &info,
                                     DIB_RGB_COLORS, SRCCOPY);
    return copied > 0;
}

}  // namespace varnolt::forms
