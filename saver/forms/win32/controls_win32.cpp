// The form layer's controls: picture boxes, labels and push buttons inside a form.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "forms_internal_win32.h"
#include "forms_win32.h"

namespace varnolt::forms {

namespace {

constexpr wchar_t kPictureBoxClass[] = L"VarnoltPictureBox";
constexpr wchar_t kLabelClass[] = L"VarnoltLabel";
// Marks the button windows that are ours, and which Button each one is.
constexpr wchar_t kButtonProperty[] = L"VarnoltButton";

}  // namespace

// --- PictureBox ---------------------------------------------------------------------------

PictureBox::PictureBox(COLORREF background) : background_(background) {}

PictureBox::~PictureBox() {
    if (window_ != nullptr) {
        forgetOwner(window_);
        DestroyWindow(window_);
    }
}

bool PictureBox::create(Form& form, int x, int y, int width, int height) {
    if (!form.loaded() || window_ != nullptr) {
        return false;
    }
    if (!registerClass(kPictureBoxClass, windowProc, nullptr)) {
        return false;
    }
    window_ =
        CreateWindowExW(0, kPictureBoxClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y,
                        width, height, form.handle(), nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        return false;
    }
    return image_.ensureSize(width, height, background_);
}

bool PictureBox::move(int x, int y, int width, int height) {
    if (window_ == nullptr || !MoveWindow(window_, x, y, width, height, TRUE)) {
        return false;
    }
    return image_.ensureSize(width, height, background_);
}

bool PictureBox::setBackground(COLORREF colour) {
    background_ = colour;
    const bool cleared = image_.clear(colour);
    refresh();
    return cleared;
}

void PictureBox::refresh() {
    if (window_ == nullptr) {
        return;
    }
    // Drawn straight through the window's device context: under Wine an invalidation and the
    // paint message it brings took three times as long, which the credits fire pays each pass.
    HDC dc = GetDC(window_);
    if (dc == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    paintImageArea(dc, window_, image_, background_, client);
    ReleaseDC(window_, dc);
}

bool PictureBox::setFont(const FontDesign& design) { return font_.create(design); }

std::optional<SIZE> PictureBox::textSize(const std::wstring& text) {
    HDC dc = image_.dc();
    if (dc == nullptr) {
        return std::nullopt;
    }
    HGDIOBJ previous =
        SelectObject(dc, font_.handle() != nullptr ? font_.handle() : GetStockObject(SYSTEM_FONT));
    SIZE extent{};
    const BOOL measured =
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    if (!measured) {
        return std::nullopt;
    }
    return extent;
}

bool PictureBox::print(int x, int y, const std::wstring& text) {
    HDC dc = image_.dc();
    if (dc == nullptr) {
        return false;
    }
    HGDIOBJ previous =
        SelectObject(dc, font_.handle() != nullptr ? font_.handle() : GetStockObject(SYSTEM_FONT));
    SetTextColor(dc, foreColour_);
    SetBkMode(dc, TRANSPARENT);
    const BOOL printed = TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    SelectObject(dc, previous);
    return printed != FALSE;
}

int PictureBox::innerWidth() const { return clientWidthOf(window_); }
int PictureBox::innerHeight() const { return clientHeightOf(window_); }

LRESULT CALLBACK PictureBox::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = ownerOf<PictureBox>(window, message, lParam);
    if (box != nullptr) {
        switch (message) {
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT:
                paintFromImage(window, box->image_, box->background_);
                return 0;
            case WM_SETCURSOR:
                SetCursor(pointerCursor());
                return TRUE;
            case WM_NCDESTROY:
                box->window_ = nullptr;
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- Label --------------------------------------------------------------------------------

Label::Label(LabelDesign design) : design_(std::move(design)) {}

Label::~Label() {
    if (window_ != nullptr) {
        forgetOwner(window_);
        DestroyWindow(window_);
    }
}

bool Label::create(Form& form, int x, int y, int width, int height, std::function<void()> click) {
    if (!form.loaded() || window_ != nullptr) {
        return false;
    }
    if (!registerClass(kLabelClass, windowProc, nullptr)) {
        return false;
    }
    form_ = &form;
    click_ = std::move(click);
    font_.create(design_.font);
    window_ = CreateWindowExW(0, kLabelClass, design_.text.c_str(),
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width, height,
                              form.handle(), nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        return false;
    }
    if (design_.autoSize) {
        HDC dc = GetDC(window_);
        if (dc != nullptr) {
            HGDIOBJ previous = SelectObject(dc, font_.handle());
            SIZE extent{};
            if (GetTextExtentPoint32W(dc, design_.text.c_str(),
                                      static_cast<int>(design_.text.size()), &extent)) {
                SetWindowPos(window_, nullptr, 0, 0, extent.cx, extent.cy,
                             SWP_NOMOVE | SWP_NOZORDER);
            }
            SelectObject(dc, previous);
            ReleaseDC(window_, dc);
        }
    }
    return true;
}

void Label::paint() {
    PAINTSTRUCT paintInfo;
    HDC dc = BeginPaint(window_, &paintInfo);
    if (dc == nullptr) {
        return;
    }
    RECT client{};
    GetClientRect(window_, &client);
    if (design_.transparent && form_ != nullptr && form_->image().dc() != nullptr) {
        POINT origin{0, 0};
        MapWindowPoints(window_, form_->handle(), &origin, 1);
        BitBlt(dc, 0, 0, client.right, client.bottom, form_->image().dc(), origin.x, origin.y,
               SRCCOPY);
    } else {
        fillRect(dc, client, design_.backColour);
    }
    HGDIOBJ previous = SelectObject(
        dc, font_.handle() != nullptr ? font_.handle() : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, design_.foreColour);
    SetBkMode(dc, TRANSPARENT);
    // Laid out as a static text control lays out its text.
    DrawTextW(dc, design_.text.c_str(), static_cast<int>(design_.text.size()), &client,
              DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, previous);
    EndPaint(window_, &paintInfo);
}

LRESULT CALLBACK Label::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* label = ownerOf<Label>(window, message, lParam);
    if (label != nullptr) {
        switch (message) {
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT:
                label->paint();
                return 0;
            case WM_SETCURSOR:
                // The hourglass is application-wide and wins over the label's own pointer.
                if (currentMousePointer() == MousePointer::Default &&
                    label->design_.pointer != nullptr) {
                    SetCursor(label->design_.pointer);
                } else {
                    SetCursor(pointerCursor());
                }
                return TRUE;
            case WM_LBUTTONDOWN:
                // At the press, as a static text control that notifies its clicks does.
                if (label->click_) {
                    label->click_();
                }
                return 0;
            case WM_NCDESTROY:
                label->window_ = nullptr;
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- Button -------------------------------------------------------------------------------

Button::Button(ButtonDesign design) : design_(std::move(design)) {}

Button::~Button() {
    if (window_ != nullptr) {
        RemovePropW(window_, kButtonProperty);
        DestroyWindow(window_);
    }
}

bool Button::create(Form& form, int x, int y, int width, int height, std::function<void()> click) {
    if (!form.loaded() || window_ != nullptr) {
        return false;
    }
    click_ = std::move(click);
    // Owner-drawn, so that the face takes its colour; the form hands the drawing back here.
    window_ = CreateWindowExW(0, L"BUTTON", design_.caption.c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, x, y, width,
                              height, form.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
        return false;
    }
    SetPropW(window_, kButtonProperty, this);
    return true;
}

Button* Button::of(HWND window) {
    return window != nullptr ? static_cast<Button*>(GetPropW(window, kButtonProperty)) : nullptr;
}

void Button::draw(const DRAWITEMSTRUCT& item) const {
    RECT r = item.rcItem;
    fillRect(item.hDC, r, design_.face);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawEdge(item.hDC, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDOUTER, BF_RECT);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    HGDIOBJ previous = SelectObject(item.hDC, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(item.hDC, design_.caption.c_str(), static_cast<int>(design_.caption.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, previous);
    if (item.itemState & ODS_FOCUS) {
        InflateRect(&r, -4, -4);
        DrawFocusRect(item.hDC, &r);
    }
}

}  // namespace varnolt::forms
