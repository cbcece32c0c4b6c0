// The credits dialog Varnolt_P: its window and controls laid out in twips, the zooms to and from
// the cursor, the link, and the text fire's platform side: printing the credit lines, seeding
// the fire from them and pushing each pass's picture to the screen, at most once a refresh.
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cmath>
#include <cstdint>

#include "credits_dialog.h"
#include "form_numbers.h"
#include "forms_win32.h"
#include "host_values_win32.h"
#include "text_fire.h"

namespace varnolt {

namespace {

int16_t& savedCursorX = hostValues.savedCursorX;
int16_t& savedCursorY = hostValues.savedCursorY;

constexpr char kCaption[] = "Varnolt(ScreenSaver)";
constexpr char kDialogClass[] = "Varnolt_P";
constexpr char kDisplayClass[] = "Varnolt_P.Display";
constexpr char kHomePage[] = VARNOLT_HOME_PAGE;
// "ＭＳ Ｐゴシック"
constexpr wchar_t kLinkFontName[] = L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF";

constexpr int kLinkId = 2;
constexpr int kOkId = 3;
constexpr COLORREF kOkGrey = RGB(224, 224, 224);

struct TwipsRect {
    int left, top, width, height;
};
constexpr int kDialogWidthTwips = 6270;
constexpr int kDialogHeightTwips = 4155;
constexpr TwipsRect kDisplayTwips = {120, 120, 6000, 3420};
constexpr TwipsRect kLinkTwips = {120, 3720, 3285, 195};
constexpr TwipsRect kOkTwips = {4680, 3660, 1455, 375};

struct CreditLine {
    const char* text;
    double factor;  // the line's top sits at (H - text height) x factor
};
constexpr CreditLine kCreditLines[] = {{"Designed", 1 / 5.0}, {"by", 2.5 / 5}, {"k-dorun", 4 / 5.0}};
constexpr int kCreditPoints = 36;
constexpr double kLinkPoints = 9.75;

struct CreditsDialog {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HWND display = nullptr;
    HWND link = nullptr;
    HWND ok = nullptr;
    // Display's persistent image, which it repaints itself from.
    HDC displayDc = nullptr;
    HBITMAP displayImage = nullptr;
    HGDIOBJ blankImage = nullptr;  // what the memory DC held before displayImage
    HFONT creditFont = nullptr;
    HFONT linkFont = nullptr;
    HCURSOR linkPointer = nullptr;
    bool hourglass = false;
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
    int dpiY = 96;

    int16_t picWidth = 0;
    int16_t picHeight = 0;
    bool running = false;
    CreditPalette creditPalette{};
    TextFire fire;
    CreditRandom random;
};
CreditsDialog dialog;

int twipsToPixelsX(double twips) {
    return twipsToPixels(twips, dialog.twipsPerPixelX).value_or(0);
}

int twipsToPixelsY(double twips) {
    return twipsToPixels(twips, dialog.twipsPerPixelY).value_or(0);
}

void placeChild(HWND child, const TwipsRect& r) {
    MoveWindow(child, twipsToPixelsX(r.left), twipsToPixelsY(r.top), twipsToPixelsX(r.width),
               twipsToPixelsY(r.height), FALSE);
}

void letEventsThrough() {
    forms::doEvents();
}

void setHourglass(bool on) {
    dialog.hourglass = on;
    forms::setMousePointer(on ? forms::MousePointer::Hourglass : forms::MousePointer::Default);
}

// --- The text fire's platform side -----------------------------------------------------------

void refreshDisplay() {
    InvalidateRect(dialog.display, nullptr, FALSE);
    UpdateWindow(dialog.display);
}

BITMAPINFOHEADER colorBufHeader(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // positive: rows bottom-up, as colorBuf holds them
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    return header;
}

void getbits() {
    BITMAP description{};
    // sizeof, not 24: BITMAP holds a pointer and is 32 bytes on x86_64.
    if (!GetObjectA(dialog.displayImage, sizeof description, &description)) {
        return;
    }
    if (!createTextFire(dialog.fire, description.bmWidth, description.bmHeight)) {
        return;
    }
    BITMAPINFOHEADER header = colorBufHeader(description.bmWidth, description.bmHeight);
    // GetDIBits wants the bitmap out of every device context while it reads.
    SelectObject(dialog.displayDc, dialog.blankImage);
    GetDIBits(dialog.displayDc, dialog.displayImage, 0, description.bmHeight,
              dialog.fire.colorBuf.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    SelectObject(dialog.displayDc, dialog.displayImage);
}

void setbits() {
    const TextFire& fire = dialog.fire;
    if (fire.colorBuf.empty()) {
        return;
    }
    BITMAPINFOHEADER header = colorBufHeader(fire.width, fire.height);
    StretchDIBits(dialog.displayDc, 0, 0, fire.width, fire.height, 0, 0, fire.width, fire.height,
                  fire.colorBuf.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, SRCCOPY);
    refreshDisplay();
}

float secondsSinceMidnight() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return static_cast<float>(now.wHour * 3600 + now.wMinute * 60 + now.wSecond + now.wMilliseconds / 1000.0);
}

// Waits, letting window events through as they come, until the next pass is due: one pass per
// display refresh instead of as many as the processor allows.
class PassPacer {
public:
    PassPacer() {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        HDC screen = GetDC(nullptr);
        int refresh = screen ? GetDeviceCaps(screen, VREFRESH) : 0;
        if (screen) {
            ReleaseDC(nullptr, screen);
        }
        // 0 and 1 stand for the hardware's default rate.
        if (refresh <= 1) {
            refresh = 60;
        }
        interval_ = frequency.QuadPart / refresh;
        msPerTick_ = 1000.0 / static_cast<double>(frequency.QuadPart);
        due_ = now();
        // Millisecond waits: the default 15.6 ms tick would allow only about 32 passes a second.
        timeBeginPeriod(1);
    }

    void waitForNextPass() {
        due_ += interval_;
        // A pass that overran is not made up for with a burst of passes.
        if (now() - due_ > interval_) {
            due_ = now();
        }
        for (;;) {
            const LONGLONG left = due_ - now();
            if (left <= 0) {
                return;
            }
            const DWORD waitMs = static_cast<DWORD>(std::ceil(static_cast<double>(left) * msPerTick_));
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT) == WAIT_OBJECT_0) {
                letEventsThrough();
            }
        }
    }

private:
    static LONGLONG now() {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        return counter.QuadPart;
    }

    LONGLONG interval_ = 0;
    LONGLONG due_ = 0;
    double msPerTick_ = 0;
};

void runme() {
    PassPacer pacer;
    while (dialog.running) {
        dialog.random.reseed(secondsSinceMidnight());
        burnTextFire(dialog.fire, dialog.creditPalette, dialog.random);
        letEventsThrough();
        setbits();
        pacer.waitForNextPass();
    }
}

void printCreditLines() {
    const int w = dialog.picWidth;
    const int h = dialog.picHeight;
    HDC dc = dialog.displayDc;
    HGDIOBJ previousFont = SelectObject(dc, dialog.creditFont);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    for (const CreditLine& line : kCreditLines) {
        const int length = lstrlenA(line.text);
        SIZE extent{};
        if (!GetTextExtentPoint32A(dc, line.text, length, &extent)) {
            continue;
        }
        const auto x = toInt32((w - extent.cx) / 2.0);
        const auto y = toInt32((h - extent.cy) * line.factor);
        if (x && y) {
            TextOutA(dc, *x, *y, line.text, length);
        }
    }
    SelectObject(dc, previousFont);
}

void drawCredits() {
    dialog.running = false;
    PatBlt(dialog.displayDc, 0, 0, dialog.picWidth, dialog.picHeight, BLACKNESS);
    printCreditLines();
    getbits();
    const TextFire& fire = dialog.fire;
    for (int y = 0; y < fire.height; ++y) {
        for (int x = 0; x < fire.width; ++x) {
            if (GetPixel(dialog.displayDc, x, y) != 0) {
                seedTextFire(dialog.fire, dialog.creditPalette, x, y);
            }
        }
        letEventsThrough();
    }
    dialog.running = true;
    runme();
}

// --- Zooms, close, link ----------------------------------------------------------------------

void zoom(HWND window, bool fromCursor) {
    const RECT point = {savedCursorX, savedCursorY, savedCursorX, savedCursorY};
    RECT frame;
    if (!GetWindowRect(window, &frame)) {
        return;
    }
    DrawAnimatedRects(window, IDANI_CAPTION, fromCursor ? &point : &frame, fromCursor ? &frame : &point);
}

[[noreturn]] void closeRequest() {
    zoom(dialog.window, false);
    dialog.running = false;
    // Ends the program where it stands: no further fire pass and no window events.
    forms::endProgram();
}

void openHomePage() {
    setHourglass(true);
    ShellExecuteA(dialog.window, "open", kHomePage, "", "", SW_SHOWNORMAL);
    setHourglass(false);
}

// --- Window procedures -----------------------------------------------------------------------

void onClose(HWND) {
    closeRequest();
}

void onCommand(HWND, int id, HWND, UINT code) {
    if (id == kOkId && code == BN_CLICKED) {
        closeRequest();  // unloading raises the close request, which ends the program
    } else if (id == kLinkId && code == STN_CLICKED) {
        openHomePage();
    }
}

HBRUSH onCtlColorStatic(HWND, HDC dc, HWND, int) {
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
}

void onDrawItem(HWND, const DRAWITEMSTRUCT* item) {
    RECT r = item->rcItem;
    HBRUSH face = CreateSolidBrush(kOkGrey);
    FillRect(item->hDC, &r, face);
    DeleteObject(face);
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    DrawEdge(item->hDC, &r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDOUTER, BF_RECT);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, RGB(0, 0, 0));
    HGDIOBJ previous = SelectObject(item->hDC, GetStockObject(DEFAULT_GUI_FONT));
    DrawTextA(item->hDC, "OK", 2, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item->hDC, previous);
    if (item->itemState & ODS_FOCUS) {
        InflateRect(&r, -4, -4);
        DrawFocusRect(item->hDC, &r);
    }
}

BOOL onSetCursor(HWND window, HWND over, UINT hitTest, UINT message) {
    if (dialog.hourglass) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return TRUE;
    }
    if (over == dialog.link && dialog.linkPointer) {
        SetCursor(dialog.linkPointer);
        return TRUE;
    }
    return FORWARD_WM_SETCURSOR(window, over, hitTest, message, DefWindowProcA);
}

LRESULT CALLBACK dialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        HANDLE_MSG(window, WM_CLOSE, onClose);
        HANDLE_MSG(window, WM_COMMAND, onCommand);
        HANDLE_MSG(window, WM_CTLCOLORSTATIC, onCtlColorStatic);
        HANDLE_MSG(window, WM_DRAWITEM, onDrawItem);
        HANDLE_MSG(window, WM_SETCURSOR, onSetCursor);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void onDisplayPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (dc && dialog.displayDc) {
        const RECT& r = paint.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, dialog.displayDc, r.left, r.top, SRCCOPY);
    }
    EndPaint(window, &paint);
}

BOOL onDisplayEraseBackground(HWND, HDC) {
    return TRUE;  // the persistent image covers it all
}

LRESULT CALLBACK displayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        HANDLE_MSG(window, WM_PAINT, onDisplayPaint);
        HANDLE_MSG(window, WM_ERASEBKGND, onDisplayEraseBackground);
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

// --- Building the window ---------------------------------------------------------------------

// The dialog's own icon, drawn here from the fire's colours: a flame on black.
HICON makeFlameIcon(int size) {
    BITMAPINFO info{};
    info.bmiHeader = colorBufHeader(size, -size);
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    HICON icon = nullptr;
    if (color && mask && bits) {
        CreditPalette palette;
        buildCreditPalette(palette);
        auto* pixels = static_cast<uint32_t*>(bits);
        for (int y = 0; y < size; ++y) {
            const double v = (y + 0.5) / size;  // 0 at the top
            const double halfWidth = 0.42 * std::sin(3.14159265 * std::pow(v, 0.7)) + 1e-6;
            for (int x = 0; x < size; ++x) {
                const double u = std::fabs((x + 0.5) / size - 0.5) / halfWidth;
                const double heat = u < 1 ? (1 - u * u) * (0.35 + 0.65 * v) : 0;
                const CreditColor c = palette[static_cast<int>(heat * 191)];
                pixels[y * size + x] = 0xFF000000u | (c.r << 16) | (c.g << 8) | c.b;
            }
        }
        HDC maskDc = CreateCompatibleDC(nullptr);
        HGDIOBJ previous = SelectObject(maskDc, mask);
        PatBlt(maskDc, 0, 0, size, size, BLACKNESS);  // all opaque
        SelectObject(maskDc, previous);
        DeleteDC(maskDc);
        ICONINFO iconInfo = {TRUE, 0, 0, mask, color};
        icon = CreateIconIndirect(&iconInfo);
    }
    if (color) {
        DeleteObject(color);
    }
    if (mask) {
        DeleteObject(mask);
    }
    return icon;
}

void registerClasses() {
    WNDCLASSEXA dialogClass{};
    dialogClass.cbSize = sizeof dialogClass;
    dialogClass.lpfnWndProc = dialogWindowProc;
    dialogClass.hInstance = dialog.instance;
    dialogClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    dialogClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    dialogClass.lpszClassName = kDialogClass;
    dialogClass.hIcon = makeFlameIcon(GetSystemMetrics(SM_CXICON));
    dialogClass.hIconSm = makeFlameIcon(GetSystemMetrics(SM_CXSMICON));
    RegisterClassExA(&dialogClass);

    WNDCLASSEXA displayClass{};
    displayClass.cbSize = sizeof displayClass;
    displayClass.lpfnWndProc = displayWindowProc;
    displayClass.hInstance = dialog.instance;
    displayClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    displayClass.lpszClassName = kDisplayClass;
    RegisterClassExA(&displayClass);
}

void readScreenScale() {
    const forms::TwipsPerPixel perPixel = forms::twipsPerPixel();
    dialog.twipsPerPixelX = perPixel.x;
    dialog.twipsPerPixelY = perPixel.y;
    dialog.dpiY = static_cast<int>(std::lround(kTwipsPerInch / perPixel.y));
}

void createDisplayImage() {
    RECT inner;
    GetClientRect(dialog.display, &inner);
    HDC screen = GetDC(nullptr);
    dialog.displayDc = CreateCompatibleDC(screen);
    dialog.displayImage = CreateCompatibleBitmap(screen, inner.right, inner.bottom);
    ReleaseDC(nullptr, screen);
    if (dialog.displayDc && dialog.displayImage) {
        dialog.blankImage = SelectObject(dialog.displayDc, dialog.displayImage);
        PatBlt(dialog.displayDc, 0, 0, inner.right, inner.bottom, BLACKNESS);
    }
}

HFONT createLinkFont(int height, BYTE charset) {
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kLinkFontName);
}

bool hasFace(HFONT font, const wchar_t* face) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc || !font) {
        if (dc) {
            DeleteDC(dc);
        }
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t chosen[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, chosen);
    SelectObject(dc, previous);
    DeleteDC(dc);
    return lstrcmpiW(chosen, face) == 0;
}

void createLink() {
    dialog.link = CreateWindowExA(0, "STATIC", kHomePage, WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_LEFT, 0, 0, 0, 0,
                                  dialog.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLinkId)),
                                  dialog.instance, nullptr);
    const int height = toInt32(kLinkPoints * dialog.dpiY / 72.0).value_or(13);
    dialog.linkFont = createLinkFont(-height, SHIFTJIS_CHARSET);
    if (!hasFace(dialog.linkFont, kLinkFontName)) {
        // Without the Japanese face the system may pick one without Latin letters, and the
        // address would show as boxes: let it choose by name and letters instead.
        DeleteObject(dialog.linkFont);
        dialog.linkFont = createLinkFont(-height, DEFAULT_CHARSET);
    }
    SetWindowFont(dialog.link, dialog.linkFont, FALSE);
    placeChild(dialog.link, kLinkTwips);
    // The label sizes itself to its text from its place.
    HDC dc = GetDC(dialog.link);
    if (dc) {
        HGDIOBJ previous = SelectObject(dc, dialog.linkFont);
        SIZE extent{};
        if (GetTextExtentPoint32A(dc, kHomePage, lstrlenA(kHomePage), &extent)) {
            SetWindowPos(dialog.link, nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER);
        }
        SelectObject(dc, previous);
        ReleaseDC(dialog.link, dc);
    }
    // The label's own pointer: the system's hand, which users know from links.
    dialog.linkPointer = LoadCursor(nullptr, IDC_HAND);
}

// The window, created hidden at its outer size, with its controls.
bool createDialogWindow() {
    registerClasses();
    // The controls reach down to 4035 twips, so 6270 x 4155 twips is what the inside must hold: an
    // outer size of that would hide the OK button and the link under the caption and borders.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT outer = {0, 0, twipsToPixelsX(kDialogWidthTwips), twipsToPixelsY(kDialogHeightTwips)};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    dialog.window = CreateWindowExA(0, kDialogClass, kCaption, style, 0, 0, outer.right - outer.left,
                                    outer.bottom - outer.top, nullptr, nullptr, dialog.instance, nullptr);
    if (!dialog.window) {
        return false;
    }
    dialog.display = CreateWindowExA(0, kDisplayClass, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog.window,
                                     nullptr, dialog.instance, nullptr);
    placeChild(dialog.display, kDisplayTwips);
    createDisplayImage();
    const int creditHeight = toInt32(kCreditPoints * dialog.dpiY / 72.0).value_or(48);
    dialog.creditFont = CreateFontA(-creditHeight, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                    DEFAULT_PITCH | FF_DONTCARE, "Verdana");
    createLink();
    dialog.ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0,
                                dialog.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOkId)),
                                dialog.instance, nullptr);
    placeChild(dialog.ok, kOkTwips);
    return true;
}

// Centred across, with a third of the free height above: each difference in twips is rounded
// to an integer and then divided with the remainder dropped. The dialog counts as 6270 x 4155
// twips here, so that its corner lands where it always has although its frame is added outside.
void placeDialog() {
    const forms::TwipsSize screen = forms::screenSizeTwips();
    const auto freeWidth = toInt32(screen.width - kDialogWidthTwips);
    const auto freeHeight = toInt32(screen.height - kDialogHeightTwips);
    if (!freeWidth || !freeHeight) {
        return;
    }
    SetWindowPos(dialog.window, nullptr, twipsToPixelsX(*freeWidth / 2), twipsToPixelsY(*freeHeight / 3), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void saveCursorPoint() {
    POINT cursor{};
    const BOOL apiResult = GetCursorPos(&cursor);
    if (!apiResult) {
        savedCursorX = 0;
        savedCursorY = 0;
        return;
    }
    // A coordinate beyond 16 bits keeps the previous value, as the two steps fail one by one.
    if (const auto x = toInt16(cursor.x)) {
        savedCursorX = *x;
    }
    if (const auto y = toInt16(cursor.y)) {
        savedCursorY = *y;
    }
}

}  // namespace

void showCreditsDialog() {
    dialog.instance = GetModuleHandleA(nullptr);
    readScreenScale();
    if (createDialogWindow()) {
        setHourglass(false);
        placeDialog();
        saveCursorPoint();
        zoom(dialog.window, true);
        RECT inner{};
        GetClientRect(dialog.display, &inner);
        dialog.picWidth = toInt16(inner.right).value_or(dialog.picWidth);
        dialog.picHeight = toInt16(inner.bottom).value_or(dialog.picHeight);
        buildCreditPalette(dialog.creditPalette);
        ShowWindow(dialog.window, SW_SHOW);
        UpdateWindow(dialog.window);
        drawCredits();
    }
    forms::endProgram();
}

}  // namespace varnolt
