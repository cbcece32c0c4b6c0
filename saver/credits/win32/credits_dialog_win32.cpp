// The credits dialog Varnolt_P, a form of the host's: its picture area, link and OK button laid
// out in twips, the zooms to and from the cursor, the link, and the text fire's platform side:
// printing the credit lines, seeding the fire from them and pushing each pass's picture to the
// screen, at most once a refresh.
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

#include "credits_dialog.h"
#include "form_numbers.h"
#include "forms_win32.h"
#include "saver_names.h"
#include "text_fire.h"

namespace varnolt {

namespace {

// The host-wide cursor point, given by showCreditsDialog.
int16_t* savedCursorX = nullptr;
int16_t* savedCursorY = nullptr;

constexpr char kHomePage[] = VARNOLT_HOME_PAGE;
// "ＭＳ Ｐゴシック"
constexpr wchar_t kLinkFontName[] = L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF";
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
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
    const wchar_t* text;
    double factor;  // the line's top sits at (H - text height) x factor
};
constexpr CreditLine kCreditLines[] = {
    {L"Designed", 1 / 5.0}, {L"by", 2.5 / 5}, {L"k-dorun", 4 / 5.0}};
constexpr double kCreditPoints = 36;
constexpr double kLinkPoints = 9.75;

int twipsToPixelsX(double twips) {
    return twipsToPixels(twips, forms::twipsPerPixel().x).value_or(0);
}

int twipsToPixelsY(double twips) {
    return twipsToPixels(twips, forms::twipsPerPixel().y).value_or(0);
}

// The address as the label shows it: the bytes read in the system's code page.
std::wstring homePageText() {
    wchar_t text[512] = {};
    MultiByteToWideChar(CP_ACP, 0, kHomePage, -1, text, static_cast<int>(std::size(text)));
    return text;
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

float secondsSinceMidnight() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return static_cast<float>(now.wHour * 3600 + now.wMinute * 60 + now.wSecond +
                              now.wMilliseconds / 1000.0);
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
            const DWORD waitMs =
                static_cast<DWORD>(std::ceil(static_cast<double>(left) * msPerTick_));
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT) ==
                WAIT_OBJECT_0) {
                forms::doEvents();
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
                const Rgb c = palette[static_cast<int>(heat * 191)];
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

// --- Zooms (the start-up module's procedures) -------------------------------------------------

void zoom(HWND window, bool fromCursor) {
    const RECT point = {*savedCursorX, *savedCursorY, *savedCursorX, *savedCursorY};
    RECT frame;
    if (!GetWindowRect(window, &frame)) {
        return;
    }
    DrawAnimatedRects(window, IDANI_CAPTION, fromCursor ? &point : &frame,
                      fromCursor ? &frame : &point);
}

void ZoomFromCursor(HWND window) { zoom(window, true); }

void ZoomToCursor(HWND window) { zoom(window, false); }

// --- The dialog ------------------------------------------------------------------------------

class Varnolt_P : public forms::Form {
public:
    Varnolt_P()
        : Form({kCreditsCaptionWide.data(),
                WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, kBlack, nullptr}),
          Display(kBlack),
          lbl_URL({homePageText(),
                   {kLinkFontName, kLinkPoints, false, true, SHIFTJIS_CHARSET},
                   kWhite,
                   true,
                   kBlack,
                   // The label's own pointer: the system's hand, which users know from links.
                   LoadCursor(nullptr, IDC_HAND),
                   true}),
          Cmd_OK({L"OK", kOkGrey}) {}

protected:
    void onLoad() override;
    void onClosing() override;
    bool onDialogKey(UINT virtualKey) override;

private:
    void layOut();
    void Cmd_OK_Click();
    void lbl_URL_Click();

    // The text fire's platform side.
    void Initialize();
    void Getbits();
    void Setbits();
    void Runme();
    void printCreditLines();
    void DrawCredits();

    forms::PictureBox Display;
    forms::Label lbl_URL;
    forms::Button Cmd_OK;

    int16_t picWidth = 0;
    int16_t picHeight = 0;
    bool running = false;
    CreditPalette creditPalette{};
    TextFire fire;
    CreditRandom random;
};

// What the form is made with: its inside, icon and controls.
void Varnolt_P::layOut() {
    forms::runSkippingFailures({
        // The controls reach down to 4035 twips, so 6270 x 4155 twips is what the inside must
        // hold: an outer size of that would hide the OK button and the link under the caption
        // and borders.
        {"size the inside",
         [&] { return setClientSizeTwips(kDialogWidthTwips, kDialogHeightTwips); }},
        {"icon",
         [&] {
             setIcons(makeFlameIcon(GetSystemMetrics(SM_CXICON)),
                      makeFlameIcon(GetSystemMetrics(SM_CXSMICON)));
         }},
        {"Display",
         [&] {
             return Display.create(
                 *this, twipsToPixelsX(kDisplayTwips.left), twipsToPixelsY(kDisplayTwips.top),
                 twipsToPixelsX(kDisplayTwips.width), twipsToPixelsY(kDisplayTwips.height));
         }},
        {"Display's font",
         [&] {
             return Display.setFont({L"Verdana", kCreditPoints, true});
         }},
        {"Display's text colour", [&] { Display.setForeColour(kWhite); }},
        {"lbl_URL",
         [&] {
             return lbl_URL.create(*this, twipsToPixelsX(kLinkTwips.left),
                                   twipsToPixelsY(kLinkTwips.top), twipsToPixelsX(kLinkTwips.width),
                                   twipsToPixelsY(kLinkTwips.height), [this] { lbl_URL_Click(); });
         }},
        {"Cmd_OK",
         [&] {
             return Cmd_OK.create(*this, twipsToPixelsX(kOkTwips.left),
                                  twipsToPixelsY(kOkTwips.top), twipsToPixelsX(kOkTwips.width),
                                  twipsToPixelsY(kOkTwips.height), [this] { Cmd_OK_Click(); });
         }},
    });
}

void Varnolt_P::onLoad() {
    layOut();
    forms::runSkippingFailures({
        {"default pointer", [] { forms::setMousePointer(forms::MousePointer::Default); }},
        // Centred across, with a third of the free height above: each difference in twips is
        // rounded to an integer and then divided with the remainder dropped. The dialog counts as
        // 6270 x 4155 twips here, so that its corner lands where it always has although its frame
        // is added outside.
        {"place",
         [&] {
             const forms::TwipsSize screen = forms::screenSizeTwips();
             const auto freeWidth = toInt32(screen.width - kDialogWidthTwips);
             const auto freeHeight = toInt32(screen.height - kDialogHeightTwips);
             if (!freeWidth || !freeHeight) {
                 return false;
             }
             const int32_t left = *freeWidth / 2;
             const int32_t top = *freeHeight / 3;
             return moveTwips(left, top);
         }},
        {"save the cursor point",
         [&] {
             POINT cursor{};
             const BOOL apiResult = GetCursorPos(&cursor);
             if (!apiResult) {
                 *savedCursorX = 0;
                 *savedCursorY = 0;
                 return true;
             }
             // Beyond 16 bits a coordinate keeps its old value; the two steps fail one by one.
             const auto x = toInt16(cursor.x);
             const auto y = toInt16(cursor.y);
             if (x) {
                 *savedCursorX = *x;
             }
             if (y) {
                 *savedCursorY = *y;
             }
             return x && y;
         }},
        {"zoom from the cursor", [&] { ZoomFromCursor(handle()); }},
        {"black background", [&] { return setBackground(kBlack); }},
        {"picWidth",
         [&] {
             const auto w = toInt16(Display.innerWidth());
             if (w) {
                 picWidth = *w;
             }
             return w.has_value();
         }},
        {"picHeight",
         [&] {
             const auto h = toInt16(Display.innerHeight());
             if (h) {
                 picHeight = *h;
             }
             return h.has_value();
         }},
        {"Initialize", [&] { Initialize(); }},
        {"show", [&] { return show(); }},
        {"DrawCredits", [&] { DrawCredits(); }},
    });
}

void Varnolt_P::Cmd_OK_Click() {
    unload();  // unloading raises the close request, which ends the program
    forms::endProgram();
}

void Varnolt_P::onClosing() {
    forms::runSkippingFailures({
        {"zoom to the cursor", [&] { ZoomToCursor(handle()); }},
        {"stop the fire", [&] { running = false; }},
    });
    // Ends the program where it stands: no further fire pass and no window events.
    forms::endProgram();
}

// The keys every dialog answers: Esc as the close box, Enter as the default button, OK.
bool Varnolt_P::onDialogKey(UINT virtualKey) {
    if (virtualKey == VK_ESCAPE) {
        SendMessageW(handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }
    if (virtualKey == VK_RETURN) {
        Cmd_OK_Click();
        return true;
    }
    return false;
}

void Varnolt_P::lbl_URL_Click() {
    forms::runSkippingFailures({
        {"hourglass", [] { forms::setMousePointer(forms::MousePointer::Hourglass); }},
        // The result is not looked at: nothing is reported when no browser opens it.
        {"open the home page",
         [&] { ShellExecuteA(handle(), "open", kHomePage, "", "", SW_SHOWNORMAL); }},
        {"default pointer", [] { forms::setMousePointer(forms::MousePointer::Default); }},
    });
}

// --- The text fire's platform side -----------------------------------------------------------

void Varnolt_P::Initialize() { buildCreditPalette(creditPalette); }

void Varnolt_P::Getbits() {
    BITMAP description{};
    // sizeof, not 24: BITMAP holds a pointer and is 32 bytes on x86_64.
    if (!GetObjectA(Display.image().bitmap(), sizeof description, &description)) {
        return;
    }
    if (!createTextFire(fire, description.bmWidth, description.bmHeight)) {
        return;
    }
    BITMAPINFOHEADER header = colorBufHeader(description.bmWidth, description.bmHeight);
    Display.image().getBits(*reinterpret_cast<BITMAPINFO*>(&header), fire.colorBuf.data());
}

void Varnolt_P::Setbits() {
    if (fire.colorBuf.empty()) {
        return;
    }
    BITMAPINFOHEADER header = colorBufHeader(fire.width, fire.height);
    StretchDIBits(Display.image().dc(), 0, 0, fire.width, fire.height, 0, 0, fire.width,
                  fire.height, fire.colorBuf.data(), reinterpret_cast<BITMAPINFO*>(&header),
                  DIB_RGB_COLORS, SRCCOPY);
    Display.refresh();
}

void Varnolt_P::Runme() {
    PassPacer pacer;
    while (running) {
        random.reseed(secondsSinceMidnight());
        burnTextFire(fire, creditPalette, random);
        forms::doEvents();
        Setbits();
        pacer.waitForNextPass();
    }
}

void Varnolt_P::printCreditLines() {
    const int w = picWidth;
    const int h = picHeight;
    for (const CreditLine& line : kCreditLines) {
        const std::optional<SIZE> extent = Display.textSize(line.text);
        if (!extent) {
            continue;
        }
        const auto x = toInt32((w - extent->cx) / 2.0);
        const auto y = toInt32((h - extent->cy) * line.factor);
        if (x && y) {
            Display.print(*x, *y, line.text);
        }
    }
}

void Varnolt_P::DrawCredits() {
    running = false;
    Display.image().clear(kBlack);
    printCreditLines();
    Getbits();
    HDC image = Display.image().dc();
    for (int y = 0; y < fire.height; ++y) {
        for (int x = 0; x < fire.width; ++x) {
            if (GetPixel(image, x, y) != 0) {
                seedTextFire(fire, creditPalette, x, y);
            }
        }
        forms::doEvents();
    }
    running = true;
    Runme();
}

}  // namespace

void showCreditsDialog(int16_t& cursorX, int16_t& cursorY) {
    savedCursorX = &cursorX;
    savedCursorY = &cursorY;
    // Lives for the whole program, which ends from inside it.
    static Varnolt_P dialog;
    dialog.showModal();
    forms::endProgram();
}

}  // namespace varnolt
