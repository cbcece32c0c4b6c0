// The form layer: the few services of a window-form toolkit that the screen-saver host and its
// credits dialog are written on, built directly on the Windows user interface. Both use it; it
// uses neither. Its words:
//
// - A form is a top-level window that load() creates hidden, with load, closing and unload
//   handlers and one timer; the program ends by itself once its last form is unloaded.
// - A persistent image is the off-screen picture that a form or a picture box draws into and
//   repaints itself from: what is drawn survives the window being covered or hidden.
// - Twips are the forms' unit of place and size, 1440 to the inch (15 to the pixel at 96 dots
//   per inch), turned into pixels at the screen's real resolution; drawing inside a picture box
//   is in pixels.
// - A real number becomes an integer rounded to the nearest, halves to even, and a value held
//   in a 16-bit field that does not fit it fails instead of wrapping (form_numbers.h).
// - A handler runs as a skip-on-error step list (runSkippingFailures): a step that fails is
//   skipped without a report, and the next one runs.
//
// The host is written in these terms because its behaviour is defined in them: where a window
// lands, which pixel a rounding picks, what a failed call leaves undone. Rounding half up,
// letting a 16-bit value wrap, stopping a handler at its first failure or sizing in pixels
// would each change what the host does on some screen, so none of them is a fix.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace varnolt::forms {

// One step of a handler that runs with failures ignored: false (or an exception) means the step
// failed, which is skipped without a report. A step whose run returns nothing cannot fail.
struct Step {
    template <typename Run>
    Step(const char* stepName, Run step) : name(stepName) {
        if constexpr (std::is_void_v<std::invoke_result_t<Run&>>) {
            run = [step = std::move(step)]() mutable {
                step();
                return true;
            };
        } else {
            run = std::move(step);
        }
    }

    const char* name;
    std::function<bool()> run;
};

// Runs every step in order; a failing step is skipped and the next one runs. Returns how many
// failed, which nothing needs to look at.
int runSkippingFailures(std::initializer_list<Step> steps);

// --- The program --------------------------------------------------------------------------

// The folder of the program's own executable, without a trailing backslash.
std::wstring programFolder();
// Ends the program at once: no handler or loop goes on and no further event runs.
[[noreturn]] void endProgram();
// Runs the window events until the last loaded form has been unloaded; the program's exit code.
int runEventLoop();
// Lets the queued window events run now, their handlers nested in the caller.
void doEvents();
// A message box with an OK button and no icon, captioned with the application's title; returns
// when the user has closed it.
void messageBox(const wchar_t* applicationTitle, const wchar_t* text);
// The path as a new process can be started from: the path itself while it is shorter than
// MAX_PATH, else its short form (8.3 names), which must be shorter too; empty when neither is.
std::wstring startablePath(const std::wstring& path);
// Whether path can be opened for reading (a folder cannot); leaves no error state behind.
bool canOpenForReading(const std::wstring& path);

enum class MousePointer { Default, Hourglass };
// The application-wide mouse pointer, shown while the cursor is over any of its forms.
void setMousePointer(MousePointer pointer);

struct TwipsPerPixel {
    double x;
    double y;
};
// At the screen's real resolution (the program is DPI-aware): 15 at 96 dots per inch.
TwipsPerPixel twipsPerPixel();
struct TwipsSize {
    double width;
    double height;
};
TwipsSize screenSizeTwips();

// --- Drawing ------------------------------------------------------------------------------

// An off-screen picture that a window repaints itself from ("persistent drawing").
class PersistentImage {
public:
    PersistentImage() = default;
    PersistentImage(const PersistentImage&) = delete;
    PersistentImage& operator=(const PersistentImage&) = delete;
    ~PersistentImage();

    // Makes the image at least width x height, keeping what is drawn; new parts get the fill.
    bool ensureSize(int width, int height, COLORREF fill);
    // Fills the whole image.
    bool clear(COLORREF fill);
    void paintInto(HDC target, const RECT& area) const;
    // Copies the image's rows into bits in the given format (GetDIBits); the rows copied.
    int getBits(BITMAPINFO& format, void* bits);

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// A picture decoded by the system (OleLoadPicture) from a JPEG, GIF or BMP resource, kept as
// plain 32-bit pixels.
class Picture {
public:
    // The resource of type RT_RCDATA named name in module (nullptr: the program).
    static std::optional<Picture> fromResource(HMODULE module, const wchar_t* name);

    int width() const { return width_; }
    int height() const { return height_; }
    // 0x00RRGGBB, rows top first.
    const std::vector<DWORD>& pixels() const { return pixels_; }
    // Draws the picture at its own size with its top-left corner at (x, y), clipped to clip.
    bool draw(HDC target, int x, int y, const RECT& clip) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<DWORD> pixels_;
};

// How a font is asked for: its size in points is turned into pixels at the screen's real
// resolution.
struct FontDesign {
    const wchar_t* name = L"";
    double points = 0;
    bool bold = false;
    bool underline = false;
    BYTE charset = DEFAULT_CHARSET;
};

// Owns a font made from its design.
class Font {
public:
    Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    bool create(const FontDesign& design);
    HFONT handle() const { return font_; }

private:
    HFONT font_ = nullptr;
};

// --- Forms --------------------------------------------------------------------------------

class Form;

// A child window that shows its own persistent image: a picture area inside a form, measured
// in pixels.
class PictureBox {
public:
    explicit PictureBox(COLORREF background = RGB(0, 0, 0));
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;
    ~PictureBox();

    // Made inside the form's window (which must be loaded) at (x, y), width x height pixels.
    bool create(Form& form, int x, int y, int width, int height);
    bool move(int x, int y, int width, int height);
    // Clears the image to the colour.
    bool setBackground(COLORREF colour);
    // Repaints the window from the image now.
    void refresh();

    // What print() draws with.
    bool setFont(const FontDesign& design);
    void setForeColour(COLORREF colour) { foreColour_ = colour; }
    // The size in pixels that text takes in the box's font.
    std::optional<SIZE> textSize(const std::wstring& text);
    // Prints text into the image with its top-left corner at (x, y), leaving the background.
    bool print(int x, int y, const std::wstring& text);

    HWND handle() const { return window_; }
    PersistentImage& image() { return image_; }
    int innerWidth() const;
    int innerHeight() const;

private:
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);

    HWND window_ = nullptr;
    COLORREF background_;
    COLORREF foreColour_ = RGB(0, 0, 0);
    Font font_;
    PersistentImage image_;
};

// How a label looks when it is made.
struct LabelDesign {
    std::wstring text;
    FontDesign font;
    COLORREF foreColour = RGB(0, 0, 0);
    // Transparent: the form's own image shows behind the text.
    bool transparent = false;
    COLORREF backColour = RGB(0, 0, 0);
    // The cursor shown while the mouse is over the label, or none for the application's.
    HCURSOR pointer = nullptr;
    // Sized to its text from its place.
    bool autoSize = false;
};

// A line of text inside a form, with a click event.
class Label {
public:
    explicit Label(LabelDesign design);
    Label(const Label&) = delete;
    Label& operator=(const Label&) = delete;
    ~Label();

    // Made inside the form's window (which must be loaded) at (x, y), width x height pixels;
    // click runs when the label is clicked.
    bool create(Form& form, int x, int y, int width, int height, std::function<void()> click);

    HWND handle() const { return window_; }

private:
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    void paint();

    LabelDesign design_;
    HWND window_ = nullptr;
    Form* form_ = nullptr;
    Font font_;
    std::function<void()> click_;
};

// How a push button looks when it is made: flat, in its face colour.
struct ButtonDesign {
    std::wstring caption;
    COLORREF face = RGB(224, 224, 224);
};

// A push button inside a form, with a click event.
class Button {
public:
    explicit Button(ButtonDesign design);
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;
    ~Button();

    bool create(Form& form, int x, int y, int width, int height, std::function<void()> click);

    HWND handle() const { return window_; }

private:
    friend class Form;
    // The button of ours that window is, if it is one.
    static Button* of(HWND window);
    void draw(const DRAWITEMSTRUCT& item) const;

    ButtonDesign design_;
    HWND window_ = nullptr;
    std::function<void()> click_;
};

// How a form looks when it is made.
struct FormDesign {
    const wchar_t* caption = L"";
    DWORD style = WS_POPUP;
    DWORD extendedStyle = 0;
    COLORREF background = RGB(0, 0, 0);
    const wchar_t* iconResource = nullptr;  // an icon of the program's resources, or none
};

// A top-level window with load, closing and unload handlers, persistent drawing, geometry in
// twips and one timer. A subclass gives the handlers; each that runs with failures ignored
// says so with runSkippingFailures.
class Form {
public:
    explicit Form(FormDesign design);
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    virtual ~Form();

    // Creates the window hidden and runs onLoad. False when the window cannot be made.
    bool load();
    // Shows the loaded form, not modal.
    bool show();
    // Shows the form and runs the window events until it is unloaded.
    void showModal();
    // Runs onClosing, then onUnload, and destroys the window. The close is never cancelled.
    void unload();

    bool loaded() const { return window_ != nullptr; }
    HWND handle() const { return window_; }

    // Outer position and size in twips, converted to pixels (halves to even).
    bool moveTwips(double left, double top, double width, double height);
    // Moves the form, keeping its size.
    bool moveTwips(double left, double top);
    // Sizes the form so that its inside is width x height twips, keeping its place.
    bool setClientSizeTwips(double width, double height);
    // The outer size in twips.
    std::optional<TwipsSize> sizeTwips() const;
    int clientWidth() const;
    int clientHeight() const;
    // Sets the fill colour, which also clears the form's image.
    bool setBackground(COLORREF colour);
    PersistentImage& image() { return image_; }
    // The icons of the window's caption and task bar button, made at run time; the form keeps
    // no ownership.
    void setIcons(HICON large, HICON small);

    // The timer: ticks reach onTimer every intervalMs while enabled, one at a time.
    bool setTimerInterval(UINT intervalMs);
    bool enableTimer(bool enabled);

    // Hands Esc and Enter pressed inside a form to its onDialogKey before the control with the
    // focus sees them; true when the form took the key, which then goes no further. Every
    // event loop of the program asks this first.
    static bool takesDialogKey(const MSG& message);

protected:
    virtual void onLoad() {}
    // Before every unload, from unload() or a close request (the close box, Alt+F4, WM_CLOSE).
    virtual void onClosing() {}
    // When the window goes, also when its parent destroys it without a close request.
    virtual void onUnload() {}
    virtual void onTimer() {}
    // VK_ESCAPE or VK_RETURN pressed in the form; true when handled. Forms that are no dialogs
    // leave both keys to their controls.
    virtual bool onDialogKey(UINT /*virtualKey*/) { return false; }
    // A control's notification (WM_COMMAND): its identifier and notification code.
    virtual void onCommand(int /*id*/, int /*code*/) {}
    // Every other message; return a value to handle it, nothing for the default handling.
    virtual std::optional<LRESULT> onMessage(UINT, WPARAM, LPARAM) { return std::nullopt; }

private:
    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void destroyed();

    FormDesign design_;
    HWND window_ = nullptr;
    PersistentImage image_;
    UINT timerIntervalMs_ = 0;
    bool timerEnabled_ = false;
    bool unloading_ = false;
    bool unloadRan_ = false;
};

}  // namespace varnolt::forms
