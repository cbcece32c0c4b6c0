// The form layer's forms: top-level windows with their handlers, geometry in twips and timer.
#include <optional>
#include <string>

#include "form_numbers.h"
#include "forms_internal_win32.h"
#include "forms_win32.h"

namespace varnolt::forms {

namespace {

constexpr wchar_t kFormClass[] = L"VarnoltForm";
constexpr UINT_PTR kTimerId = 1;

int loadedForms = 0;

// Forms with different icons need classes of their own.
std::wstring formClassFor(const wchar_t* iconResource) {
    std::wstring name = kFormClass;
    if (iconResource != nullptr) {
        if (IS_INTRESOURCE(iconResource)) {
            name += L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(iconResource));
        } else {
            name += L"." + std::wstring(iconResource);
        }
    }
    return name;
}

}  // namespace

bool registerClass(const wchar_t* name, WNDPROC procedure, const wchar_t* iconResource) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    // The form draws its own background from its image; the pointer is the application's.
    windowClass.hbrBackground = nullptr;
    windowClass.hCursor = nullptr;
    if (iconResource != nullptr) {
        windowClass.hIcon = LoadIconW(windowClass.hInstance, iconResource);
    }
    if (RegisterClassExW(&windowClass) != 0) {
        return true;
    }
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int clientWidthOf(HWND window) {
    RECT r{};
    return window != nullptr && GetClientRect(window, &r) ? r.right - r.left : 0;
}

int clientHeightOf(HWND window) {
    RECT r{};
    return window != nullptr && GetClientRect(window, &r) ? r.bottom - r.top : 0;
}

bool anyFormLoaded() { return loadedForms > 0; }

// --- Form ---------------------------------------------------------------------------------

Form::Form(FormDesign design) : design_(design) {}

Form::~Form() {
    if (window_ != nullptr) {
        forgetOwner(window_);
        DestroyWindow(window_);
        destroyed();
    }
}

bool Form::load() {
    if (window_ != nullptr) {
        return true;
    }
    const std::wstring className = formClassFor(design_.iconResource);
    if (!registerClass(className.c_str(), windowProc, design_.iconResource)) {
        return false;
    }
    // Made hidden at the default place and size; the load handler sizes and shows it.
    HWND window =
        CreateWindowExW(design_.extendedStyle, className.c_str(), design_.caption,
                        design_.style & ~WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr) {
        return false;
    }
    ++loadedForms;
    unloading_ = false;
    unloadRan_ = false;
    image_.ensureSize(clientWidth(), clientHeight(), design_.background);
    onLoad();
    return true;
}

bool Form::show() {
    if (window_ == nullptr) {
        return false;
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    return UpdateWindow(window_) != FALSE;
}

void Form::showModal() {
    if (window_ == nullptr && !load()) {
        return;
    }
    show();
    MSG message;
    while (window_ != nullptr) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program's own loop must see the request to end.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (got == -1) {
            return;
        }
        deliverMessage(message);
    }
}

void Form::unload() {
    if (window_ == nullptr || unloading_) {
        return;
    }
    unloading_ = true;
    enableTimer(false);
    onClosing();
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

bool Form::moveTwips(double left, double top, double width, double height) {
    const TwipsPerPixel perPixel = twipsPerPixel();
    const auto x = twipsToPixels(left, perPixel.x);
    const auto y = twipsToPixels(top, perPixel.y);
    const auto w = twipsToPixels(width, perPixel.x);
    const auto h = twipsToPixels(height, perPixel.y);
    if (window_ == nullptr || !x || !y || !w || !h || *w < 0 || *h < 0) {
        return false;
    }
    return MoveWindow(window_, *x, *y, *w, *h, TRUE) != FALSE;
}

bool Form::moveTwips(double left, double top) {
    const TwipsPerPixel perPixel = twipsPerPixel();
    const auto x = twipsToPixels(left, perPixel.x);
    const auto y = twipsToPixels(top, perPixel.y);
    if (window_ == nullptr || !x || !y) {
        return false;
    }
    return SetWindowPos(window_, nullptr, *x, *y, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool Form::setClientSizeTwips(double width, double height) {
    const TwipsPerPixel perPixel = twipsPerPixel();
    const auto w = twipsToPixels(width, perPixel.x);
    const auto h = twipsToPixels(height, perPixel.y);
    if (window_ == nullptr || !w || !h || *w < 0 || *h < 0) {
        return false;
    }
    RECT outer{0, 0, *w, *h};
    if (!AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)),
                            FALSE, static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE)))) {
        return false;
    }
    return SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

std::optional<TwipsSize> Form::sizeTwips() const {
    RECT r{};
    if (window_ == nullptr || !GetWindowRect(window_, &r)) {
        return std::nullopt;
    }
    const TwipsPerPixel perPixel = twipsPerPixel();
    return TwipsSize{(r.right - r.left) * perPixel.x, (r.bottom - r.top) * perPixel.y};
}

int Form::clientWidth() const { return clientWidthOf(window_); }
int Form::clientHeight() const { return clientHeightOf(window_); }

bool Form::setBackground(COLORREF colour) {
    design_.background = colour;
    const bool cleared = image_.clear(colour);
    if (window_ != nullptr) {
        InvalidateRect(window_, nullptr, FALSE);
    }
    return cleared;
}

void Form::setIcons(HICON large, HICON small) {
    if (window_ == nullptr) {
        return;
    }
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

bool Form::setTimerInterval(UINT intervalMs) {
    timerIntervalMs_ = intervalMs;
    return !timerEnabled_ || enableTimer(true);
}

bool Form::enableTimer(bool enabled) {
    timerEnabled_ = enabled;
    if (window_ == nullptr) {
        return false;
    }
    if (!enabled || timerIntervalMs_ == 0) {
        KillTimer(window_, kTimerId);
        return true;
    }
    return SetTimer(window_, kTimerId, timerIntervalMs_, nullptr) != 0;
}

bool Form::takesDialogKey(const MSG& message) {
    if (message.message != WM_KEYDOWN ||
        (message.wParam != VK_ESCAPE && message.wParam != VK_RETURN)) {
        return false;
    }
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    // Only a window of this class carries its form; a message box's keys stay its own.
    if (root == nullptr ||
        GetWindowLongPtrW(root, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&Form::windowProc)) {
        return false;
    }
    auto* form = ownerOf<Form>(root);
    return form != nullptr && form->onDialogKey(static_cast<UINT>(message.wParam));
}

void Form::destroyed() {
    window_ = nullptr;
    timerEnabled_ = false;
    if (--loadedForms == 0) {
        PostQuitMessage(0);
    }
}

LRESULT CALLBACK Form::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = ownerOf<Form>(window, message, lParam);
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCCREATE) {
        form->window_ = window;
    }
    return form->handleMessage(message, wParam, lParam);
}

LRESULT Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = window_;
    switch (message) {
        case WM_CLOSE:
            unload();
            return 0;
        case WM_DESTROY:
            // Also reached when a parent window takes this one down without a close request.
            if (!unloadRan_) {
                unloadRan_ = true;
                KillTimer(window, kTimerId);
                onUnload();
            }
            return 0;
        case WM_NCDESTROY: {
            // The last message a window gets, even when its parent's process ends without
            // destroying it.
            forgetOwner(window);
            destroyed();
            return DefWindowProcW(window, message, wParam, lParam);
        }
        case WM_TIMER:
            if (wParam == kTimerId && timerEnabled_) {
                onTimer();
            }
            return 0;
        case WM_COMMAND:
            if (Button* button = Button::of(reinterpret_cast<HWND>(lParam))) {
                if (HIWORD(wParam) == BN_CLICKED && button->click_) {
                    button->click_();
                }
                return 0;
            }
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (Button* button = Button::of(item->hwndItem)) {
                button->draw(*item);
                return TRUE;
            }
            break;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paintFromImage(window, image_, design_.background);
            return 0;
        case WM_SIZE:
            image_.ensureSize(LOWORD(lParam), HIWORD(lParam), design_.background);
            break;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(pointerCursor());
                return TRUE;
            }
            break;
    }
    if (const std::optional<LRESULT> handled = onMessage(message, wParam, lParam)) {
        return *handled;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace varnolt::forms
