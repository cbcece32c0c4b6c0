// The form layer's services on the Windows user interface.
#include "forms_win32.h"

#include <ole2.h>
#include <olectl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "form_numbers.h"

namespace varnolt::forms {

namespace {

constexpr wchar_t kFormClass[] = L"VarnoltForm";
constexpr wchar_t kPictureBoxClass[] = L"VarnoltPictureBox";
constexpr wchar_t kLabelClass[] = L"VarnoltLabel";
// Marks the button windows that are ours, and which Button each one is.
constexpr wchar_t kButtonProperty[] = L"VarnoltButton";
constexpr UINT_PTR kTimerId = 1;

int loadedForms = 0;
MousePointer mousePointer = MousePointer::Default;

HCURSOR pointerCursor() {
    return LoadCursorA(nullptr, mousePointer == MousePointer::Hourglass ? IDC_WAIT : IDC_ARROW);
}

HBRUSH solidBrush(COLORREF colour) { return CreateSolidBrush(colour); }

void fillRect(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = solidBrush(colour);
    if (brush == nullptr) return;
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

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
    if (RegisterClassExW(&windowClass) != 0) return true;
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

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

int clientWidthOf(HWND window) {
    RECT r{};
    return window != nullptr && GetClientRect(window, &r) ? r.right - r.left : 0;
}

int clientHeightOf(HWND window) {
    RECT r{};
    return window != nullptr && GetClientRect(window, &r) ? r.bottom - r.top : 0;
}

// Draws area of window's image into dc, the window's device context.
void drawImage(HDC dc, HWND window, const PersistentImage& image, COLORREF background,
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
    if (dc == nullptr) return;
    drawImage(dc, window, image, background, paint.rcPaint);
    EndPaint(window, &paint);
}

// One message of an event loop, after the form around the focus has had its dialog keys.
void dispatch(MSG& message) {
    if (Form::takesDialogKey(message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

int runSkippingFailures(std::initializer_list<Step> steps) {
    int failed = 0;
    for (const Step& step : steps) {
        bool succeeded = false;
        try {
            succeeded = step.run();
        } catch (const std::exception&) {
            succeeded = false;
        }
        if (!succeeded) ++failed;
    }
    // Nothing of a skipped step's failure reaches the next handler.
    SetLastError(0);
    return failed;
}

std::wstring programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

void endProgram() { ExitProcess(0); }

int runEventLoop() {
    if (loadedForms == 0) return 0;
    MSG message;
    BOOL got;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
        if (got == -1) return 1;
        dispatch(message);
    }
    return static_cast<int>(message.wParam);
}

void doEvents() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The outer loop ends the program; it must still see the request.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(message);
    }
}

void messageBox(const wchar_t* applicationTitle, const wchar_t* text) {
    MessageBoxW(nullptr, text, applicationTitle, MB_OK);
}

std::wstring startablePath(const std::wstring& path) {
    // CreateProcess takes no longer program path, long-path awareness or not (and Wine none
    // at all); a folder deep down still has a short form on most volumes.
    if (path.size() < MAX_PATH) return path;
    std::wstring shortPath(path.size() + 1, L'\0');
    const DWORD length =
        GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    if (length == 0 || length >= MAX_PATH) return {};
    shortPath.resize(length);
    return shortPath;
}

bool canOpenForReading(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool opened = file != INVALID_HANDLE_VALUE;
    if (opened) CloseHandle(file);
    SetLastError(0);
    return opened;
}

void setMousePointer(MousePointer pointer) {
    mousePointer = pointer;
    SetCursor(pointerCursor());
}

TwipsPerPixel twipsPerPixel() {
    HDC screen = GetDC(nullptr);
    int dpiX = 0;
    int dpiY = 0;
    if (screen != nullptr) {
        dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
    }
    return {varnolt::twipsPerPixel(dpiX), varnolt::twipsPerPixel(dpiY)};
}

TwipsSize screenSizeTwips() {
    const TwipsPerPixel perPixel = twipsPerPixel();
    return {GetSystemMetrics(SM_CXSCREEN) * perPixel.x, GetSystemMetrics(SM_CYSCREEN) * perPixel.y};
}

// --- PersistentImage ----------------------------------------------------------------------

PersistentImage::~PersistentImage() {
    if (dc_ != nullptr) {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

bool PersistentImage::ensureSize(int width, int height, COLORREF fill) {
    if (width <= width_ && height <= height_) return true;
    const int newWidth = std::max({width, width_, 1});
    const int newHeight = std::max({height, height_, 1});
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return false;
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, newWidth, newHeight);
    ReleaseDC(nullptr, screen);
    if (dc == nullptr || bitmap == nullptr) {
        if (dc != nullptr) DeleteDC(dc);
        if (bitmap != nullptr) DeleteObject(bitmap);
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
    if (dc_ == nullptr) return false;
    fillRect(dc_, RECT{0, 0, width_, height_}, fill);
    return true;
}

void PersistentImage::paintInto(HDC target, const RECT& area) const {
    if (dc_ == nullptr) return;
    BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, dc_,
           area.left, area.top, SRCCOPY);
}

int PersistentImage::getBits(BITMAPINFO& format, void* bits) {
    if (dc_ == nullptr) return 0;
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
    if (dc == nullptr) return false;
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t chosen[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, chosen);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return lstrcmpiW(chosen, face) == 0;
}

}  // namespace

Font::~Font() {
    if (font_ != nullptr) DeleteObject(font_);
}

bool Font::create(const FontDesign& design) {
    const int dpiY = static_cast<int>(std::lround(kTwipsPerInch / twipsPerPixel().y));
    const auto height = toInt32(design.points * dpiY / 72.0);
    if (!height) return false;
    HFONT font = createFont(design, *height, design.charset);
    if (font != nullptr && design.charset != DEFAULT_CHARSET && !hasFace(font, design.name)) {
        // Without the face asked for the system may pick one of that character set without
        // Latin letters, which would show as boxes: let it choose by name and letters instead.
        DeleteObject(font);
        font = createFont(design, *height, DEFAULT_CHARSET);
    }
    if (font == nullptr) return false;
    if (font_ != nullptr) DeleteObject(font_);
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
        if (object != nullptr) object->Release();
    }
};

}  // namespace

std::optional<Picture> Picture::fromResource(HMODULE module, const wchar_t* name) {
    if (module == nullptr) module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceW(module, name, MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (resource == nullptr) return std::nullopt;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return std::nullopt;

    // The stream owns a movable copy: OleLoadPicture reads from an HGLOBAL stream.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy == nullptr) return std::nullopt;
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
                for (DWORD& p : out.pixels_) p &= 0x00FFFFFF;
                result = std::move(out);
            }
        }
    }
    if (picture.object != nullptr) {
        picture.object->Release();
        picture.object = nullptr;
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}

bool Picture::draw(HDC target, int x, int y, const RECT& clip) const {
    const int left = std::max<int>(x, clip.left);
    const int top = std::max<int>(y, clip.top);
    const int right = std::min<int>(x + width_, clip.right);
    const int bottom = std::min<int>(y + height_, clip.bottom);
    if (right <= left || bottom <= top) return true;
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

// --- PictureBox ---------------------------------------------------------------------------

PictureBox::PictureBox(COLORREF background) : background_(background) {}

PictureBox::~PictureBox() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

bool PictureBox::create(Form& form, int x, int y, int width, int height) {
    if (!form.loaded() || window_ != nullptr) return false;
    if (!registerClass(kPictureBoxClass, windowProc, nullptr)) return false;
    window_ =
        CreateWindowExW(0, kPictureBoxClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y,
                        width, height, form.handle(), nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) return false;
    return image_.ensureSize(width, height, background_);
}

bool PictureBox::move(int x, int y, int width, int height) {
    if (window_ == nullptr || !MoveWindow(window_, x, y, width, height, TRUE)) return false;
    return image_.ensureSize(width, height, background_);
}

bool PictureBox::setBackground(COLORREF colour) {
    background_ = colour;
    const bool cleared = image_.clear(colour);
    refresh();
    return cleared;
}

void PictureBox::refresh() {
    if (window_ == nullptr) return;
    // Drawn straight through the window's device context: under Wine an invalidation and the
    // paint message it brings took three times as long, which the credits fire pays each pass.
    HDC dc = GetDC(window_);
    if (dc == nullptr) return;
    RECT client{};
    GetClientRect(window_, &client);
    drawImage(dc, window_, image_, background_, client);
    ReleaseDC(window_, dc);
}

bool PictureBox::setFont(const FontDesign& design) { return font_.create(design); }

std::optional<SIZE> PictureBox::textSize(const std::wstring& text) {
    HDC dc = image_.dc();
    if (dc == nullptr) return std::nullopt;
    HGDIOBJ previous =
        SelectObject(dc, font_.handle() != nullptr ? font_.handle() : GetStockObject(SYSTEM_FONT));
    SIZE extent{};
    const BOOL measured =
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    if (!measured) return std::nullopt;
    return extent;
}

bool PictureBox::print(int x, int y, const std::wstring& text) {
    HDC dc = image_.dc();
    if (dc == nullptr) return false;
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
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* box = reinterpret_cast<PictureBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

bool Label::create(Form& form, int x, int y, int width, int height, std::function<void()> click) {
    if (!form.loaded() || window_ != nullptr) return false;
    if (!registerClass(kLabelClass, windowProc, nullptr)) return false;
    form_ = &form;
    click_ = std::move(click);
    font_.create(design_.font);
    window_ = CreateWindowExW(0, kLabelClass, design_.text.c_str(),
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width, height,
                              form.handle(), nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) return false;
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
    if (dc == nullptr) return;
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
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* label = reinterpret_cast<Label*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (label != nullptr) {
        switch (message) {
            case WM_ERASEBKGND:
                return 1;
            case WM_PAINT:
                label->paint();
                return 0;
            case WM_SETCURSOR:
                // The hourglass is application-wide and wins over the label's own pointer.
                if (mousePointer == MousePointer::Default && label->design_.pointer != nullptr) {
                    SetCursor(label->design_.pointer);
                } else {
                    SetCursor(pointerCursor());
                }
                return TRUE;
            case WM_LBUTTONDOWN:
                // At the press, as a static text control that notifies its clicks does.
                if (label->click_) label->click_();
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
    if (!form.loaded() || window_ != nullptr) return false;
    click_ = std::move(click);
    // Owner-drawn, so that the face takes its colour; the form hands the drawing back here.
    window_ = CreateWindowExW(0, L"BUTTON", design_.caption.c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, x, y, width,
                              height, form.handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) return false;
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

// --- Form ---------------------------------------------------------------------------------

Form::Form(FormDesign design) : design_(design) {}

Form::~Form() {
    if (window_ != nullptr) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        destroyed();
    }
}

bool Form::load() {
    if (window_ != nullptr) return true;
    const std::wstring className = formClassFor(design_.iconResource);
    if (!registerClass(className.c_str(), windowProc, design_.iconResource)) return false;
    // Made hidden at the default place and size; the load handler sizes and shows it.
    HWND window =
        CreateWindowExW(design_.extendedStyle, className.c_str(), design_.caption,
                        design_.style & ~WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr) return false;
    ++loadedForms;
    unloading_ = false;
    unloadRan_ = false;
    image_.ensureSize(clientWidth(), clientHeight(), design_.background);
    onLoad();
    return true;
}

bool Form::show() {
    if (window_ == nullptr) return false;
    ShowWindow(window_, SW_SHOWNORMAL);
    return UpdateWindow(window_) != FALSE;
}

void Form::showModal() {
    if (window_ == nullptr && !load()) return;
    show();
    MSG message;
    while (window_ != nullptr) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The program's own loop must see the request to end.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (got == -1) return;
        dispatch(message);
    }
}

void Form::unload() {
    if (window_ == nullptr || unloading_) return;
    unloading_ = true;
    enableTimer(false);
    onClosing();
    if (window_ != nullptr) DestroyWindow(window_);
}

bool Form::moveTwips(double left, double top, double width, double height) {
    const TwipsPerPixel perPixel = twipsPerPixel();
    const auto x = twipsToPixels(left, perPixel.x);
    const auto y = twipsToPixels(top, perPixel.y);
    const auto w = twipsToPixels(width, perPixel.x);
    const auto h = twipsToPixels(height, perPixel.y);
    if (window_ == nullptr || !x || !y || !w || !h || *w < 0 || *h < 0) return false;
    return MoveWindow(window_, *x, *y, *w, *h, TRUE) != FALSE;
}

bool Form::moveTwips(double left, double top) {
    const TwipsPerPixel perPixel = twipsPerPixel();
    const auto x = twipsToPixels(left, perPixel.x);
    const auto y = twipsToPixels(top, perPixel.y);
    if (window_ == nullptr || !x || !y) return false;
    return SetWindowPos(window_, nullptr, *x, *y, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

bool Form::setClientSizeTwips(double width, double height) {
    const TwipsPerPixel perPixel = twipsPerPixel();
    const auto w = twipsToPixels(width, perPixel.x);
    const auto h = twipsToPixels(height, perPixel.y);
    if (window_ == nullptr || !w || !h || *w < 0 || *h < 0) return false;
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
    if (window_ == nullptr || !GetWindowRect(window_, &r)) return std::nullopt;
    const TwipsPerPixel perPixel = twipsPerPixel();
    return TwipsSize{(r.right - r.left) * perPixel.x, (r.bottom - r.top) * perPixel.y};
}

int Form::clientWidth() const { return clientWidthOf(window_); }
int Form::clientHeight() const { return clientHeightOf(window_); }

bool Form::setBackground(COLORREF colour) {
    design_.background = colour;
    const bool cleared = image_.clear(colour);
    if (window_ != nullptr) InvalidateRect(window_, nullptr, FALSE);
    return cleared;
}

void Form::setIcons(HICON large, HICON small) {
    if (window_ == nullptr) return;
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

bool Form::setTimerInterval(UINT intervalMs) {
    timerIntervalMs_ = intervalMs;
    return !timerEnabled_ || enableTimer(true);
}

bool Form::enableTimer(bool enabled) {
    timerEnabled_ = enabled;
    if (window_ == nullptr) return false;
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
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(root, GWLP_USERDATA));
    return form != nullptr && form->onDialogKey(static_cast<UINT>(message.wParam));
}

void Form::destroyed() {
    window_ = nullptr;
    timerEnabled_ = false;
    if (--loadedForms == 0) PostQuitMessage(0);
}

LRESULT CALLBACK Form::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<Form*>(create->lpCreateParams);
        form->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return form->handle(message, wParam, lParam);
}

LRESULT Form::handle(UINT message, WPARAM wParam, LPARAM lParam) {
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
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            destroyed();
            return DefWindowProcW(window, message, wParam, lParam);
        }
        case WM_TIMER:
            if (wParam == kTimerId && timerEnabled_) onTimer();
            return 0;
        case WM_COMMAND:
            if (Button* button = Button::of(reinterpret_cast<HWND>(lParam))) {
                if (HIWORD(wParam) == BN_CLICKED && button->click_) button->click_();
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
    if (const std::optional<LRESULT> handled = onMessage(message, wParam, lParam)) return *handled;
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace varnolt::forms
