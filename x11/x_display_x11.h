// The X display as the saver uses it: errors caught instead of ending the process, the
// windows' formats, the pictures a window may burn (the daemon's screenshot, the wallpaper,
// the screen itself), the virtual root and the monitors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "picture_fit.h"
#include "pixel_format.h"

namespace varnolt {

// Installs the handlers: an X error is recorded (XErrorTrap, lastXError) and never ends the
// process; a lost connection ends it with a message and status 1.
void installXErrorHandlers();

// Catches the X errors of the requests made while it lives, for steps that may fail and have
// another way (a pixmap that is gone, shared memory a remote server cannot attach).
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;
    // Waits for the server to have handled every request so far; true if any failed.
    bool failed();

private:
    Display* display_;
    int previousCount_;
};

// How many X errors arrived outside a trap since the start, and the last one's code.
int strayXErrors();
int lastXErrorCode();

// A window's place, size and pixel format.
struct WindowShape {
    Window window = 0;
    Window root = 0;
    int x = 0;  // on the root
    int y = 0;
    int width = 0;
    int height = 0;
    bool viewable = false;
    Visual* visual = nullptr;
    PixelFormat format;
};

// The shape of window, or a one-line reason why it cannot be drawn into: no such window, or
// a visual other than 16, 24 or 32 bits of true colour.
std::optional<WindowShape> shapeOf(Display* display, Window window, std::string* error);

// The window that stands for the root: a window manager's virtual root (__SWM_VROOT) if one
// of the root's children names one, else the root itself.
Window virtualRoot(Display* display, int screen);

// Width x height pixels of drawable from (x, y) as blue-green-red bytes, or nothing when it
// cannot be read (gone, or of a format not read).
std::optional<Pixels> readDrawable(Display* display, Drawable drawable, int x, int y, int width,
                                   int height);
// The pixmap that property (of type PIXMAP) of window names, or 0.
Pixmap pixmapProperty(Display* display, Window window, const char* property);
// The whole of a pixmap, or of the part of it inside the given rectangle.
std::optional<Pixels> readPixmap(Display* display, Pixmap pixmap);
std::optional<Pixels> readPixmapPart(Display* display, Pixmap pixmap, int x, int y, int width,
                                     int height);

// The monitors' rectangles on the root: RandR 1.5's monitors, else Xinerama's screens, else
// the whole screen.
struct Monitor {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
std::vector<Monitor> monitorsOf(Display* display, int screen);

}  // namespace varnolt
