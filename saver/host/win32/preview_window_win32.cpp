// The preview window Varnolt_R and its set-up inside the preview area's window.
#include "preview_window_win32.h"

#include <cstdint>

#include "command_line.h"
#include "form_numbers.h"

namespace varnolt {

namespace {

// The still of the burning desktop, 152 x 112 pixels, stored as a JPEG resource.
constexpr wchar_t kPreviewPictureResource[] = L"PREVIEW_JPEG";

// A preview area is a small part of some window. The desktop is none: a preview there would
// cover the screen and, as the desktop never goes, nothing would end it; nor is a window whose
// inside is larger than the primary monitor.
bool isPreviewArea(HWND parent) {
    if (parent == GetDesktopWindow() || parent == GetShellWindow()) {
        return false;
    }
    RECT inside{};
    if (!GetClientRect(parent, &inside)) {
        return false;
    }
    return inside.right - inside.left <= GetSystemMetrics(SM_CXSCREEN) &&
           inside.bottom - inside.top <= GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace

Varnolt_R::Varnolt_R()
    : Form({L"Preview Window", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, RGB(0, 0, 0),
            nullptr}) {}

void Varnolt_R::onLoad() {
    picture = forms::Picture::fromResource(nullptr, kPreviewPictureResource);
    if (picture) {
        placeImage(picture->width(), picture->height());
    }
}

bool Varnolt_R::placeImage(int width, int height) {
    if (width < 0 || height < 0) {
        return false;
    }
    Img_Prev = RECT{0, 0, width, height};
    drawImage();
    return true;
}

void Varnolt_R::drawImage() {
    // The picture at its own size from the top-left corner; the rest shows the black fill.
    if (!image().ensureSize(clientWidth(), clientHeight(), RGB(0, 0, 0))) {
        return;
    }
    image().clear(RGB(0, 0, 0));
    if (picture) {
        picture->draw(image().dc(), 0, 0, Img_Prev);
    }
    if (handle() != nullptr) {
        InvalidateRect(handle(), nullptr, FALSE);
    }
}

void Varnolt_R::onUnload() { PostMessageW(handle(), WM_CLOSE, 0, 0); }

bool setUpPreview(const std::wstring& argumentText, Varnolt_R& window) {
    int32_t parentHandle = 0;
    RECT parentRect{0, 0, 0, 0};
    int16_t widthTwips = 0;
    int16_t heightTwips = 0;
    HWND parent = nullptr;
    const forms::TwipsPerPixel perPixel = forms::twipsPerPixel();
    forms::runSkippingFailures({
        {"read the parent handle",
         [&] {
             const std::optional<int32_t> read = readParentHandle(argumentText);
             if (read) {
                 parentHandle = *read;
             }
             return read.has_value();
         }},
        {"read the parent rectangle",
         [&] {
             // A window handle carries 32 significant bits on both architectures.
             parent = reinterpret_cast<HWND>(static_cast<intptr_t>(parentHandle));
             return GetWindowRect(parent, &parentRect) != FALSE;
         }},
        {"preview width",
         [&] {
             const auto w = toInt16(perPixel.x * (parentRect.right - parentRect.left));
             if (w) {
                 widthTwips = *w;
             }
             return w.has_value();
         }},
        {"preview height",
         [&] {
             const auto h = toInt16(perPixel.y * (parentRect.bottom - parentRect.top));
             if (h) {
                 heightTwips = *h;
             }
             return h.has_value();
         }},
    });
    // With no usable parent the window could never be seen, sized or closed, and the host
    // would live on for nothing: the set-up ends here instead.
    if (parentHandle == 0 || !IsWindow(parent) || !isPreviewArea(parent)) {
        return false;
    }
    forms::runSkippingFailures({
        {"load Varnolt_R", [&] { return window.load(); }},
        {"become a child window",
         [&] {
             SetLastError(0);
             const LONG style = GetWindowLongW(window.handle(), GWL_STYLE);
             if (style == 0 && GetLastError() != 0) {
                 return false;
             }
             // A child cannot also be a pop-up: SetParent asks for WS_POPUP to be cleared.
             return SetWindowLongW(window.handle(), GWL_STYLE,
                                   (style | WS_CHILD) & ~static_cast<LONG>(WS_POPUP)) != 0 ||
                    GetLastError() == 0;
         }},
        {"set the parent", [&] { return SetParent(window.handle(), parent) != nullptr; }},
        {"cover the preview area", [&] { return window.moveTwips(0, 0, widthTwips, heightTwips); }},
        {"size Img_Prev",
         [&] {
             const auto w = toInt32(widthTwips / perPixel.x);
             const auto h = toInt32(heightTwips / perPixel.y);
             return w && h && window.placeImage(*w, *h);
         }},
        {"show", [&] { return window.show(); }},
    });
    // A parent that went away during the set-up leaves a window nobody can see or close.
    return window.loaded() && GetParent(window.handle()) == parent;
}

}  // namespace varnolt
