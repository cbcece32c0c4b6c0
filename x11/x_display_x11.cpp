// The X display's errors, formats, pictures and monitors.
#include "x_display_x11.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

namespace varnolt {
namespace {

// Wraps the Xlib calls that describe windows, read drawables into blue-green-red bytes and list
// monitors. X errors arrive late and through a callback, so onXError counts them in the variables
// below, and an XErrorTrap compares the count before and after to turn a failed request into a
// return value. installXErrorHandlers must run before the first trap, because Xlib's own handler
// ends the process. Pixmap reads go from readPixmapPart through readDrawable and readArea to
// imageToPixels. The counters are shared by the whole process and have no lock.
int errorCount = 0;
// Errors that arrived while no trap was open, so no caller was there to notice them.
int strayCount = 0;
int lastCode = 0;
// A count and not a flag, so that traps can nest: the end of an inner one must not turn the outer
// one's errors into strays.
int openTraps = 0;

// Xlib ignores the result, and a handler may not send requests to the display, so this one does no
// more than count.
int onXError(Display*, XErrorEvent* event) {
    ++errorCount;
    lastCode = event->error_code;
    if (openTraps == 0) {
        ++strayCount;
    }
    return 0;
}

// Xlib ends the process when this returns; the message says why first.
int onXIOError(Display*) {
    static const char kMessage[] = "varnolt: lost the connection to the X display\n";
    // Uses write and _exit because no exit handler or static destructor should run now that the
    // connection is gone. The - 1 leaves out the terminating zero.
    static_cast<void>(write(STDERR_FILENO, kMessage, sizeof kMessage - 1));
    _exit(1);
}

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};
// XDestroyImage frees the pixel data along with the structure, which XFree would not do.
struct XImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

// Depth and storage differ: depth 24 is commonly stored in 32 bits. Gives 0 if the server lists no
// format for the depth; a null list leaves count at 0, so the loop is skipped.
int bitsPerPixelOfDepth(Display* display, int depth) {
    int count = 0;
    std::unique_ptr<XPixmapFormatValues, XFreeDeleter> formats(XListPixmapFormats(display, &count));
    for (int i = 0; i < count; ++i) {
        if (formats.get()[i].depth == depth) {
            return formats.get()[i].bits_per_pixel;
        }
    }
    return 0;
}

// The masks of a drawable of this depth: those of a true-colour visual of the depth, else
// 8 bits each (a depth-24 or 32 pixmap without a visual of its own).
PixelFormat formatOfDepth(Display* display, int screen, int depth) {
    PixelFormat format;
    format.depth = depth;
    format.bitsPerPixel = bitsPerPixelOfDepth(display, depth);
    XVisualInfo info;
    if (XMatchVisualInfo(display, screen, depth, TrueColor, &info) != 0) {
        format.redMask = static_cast<uint32_t>(info.red_mask);
        format.greenMask = static_cast<uint32_t>(info.green_mask);
        format.blueMask = static_cast<uint32_t>(info.blue_mask);
    }
    return format;
}

// The image's own header decides the bits per pixel and the byte order, whatever format says; the
// masks are taken from format. Returns nothing if readPixelsAsBgr does not know the layout.
std::optional<Pixels> imageToPixels(XImage* image, PixelFormat format) {
    format.bitsPerPixel = image->bits_per_pixel;
    format.msbFirst = image->byte_order == MSBFirst;
    // Rows are packed without gaps: 1920 by 1080 takes 6220800 bytes. The cast makes the product a
    // size_t, as 32768 by 32768 at 3 bytes would not fit in an int.
    Pixels pixels{
        image->width, image->height,
        std::vector<unsigned char>(static_cast<std::size_t>(image->width) * image->height * 3)};
    if (!readPixelsAsBgr(reinterpret_cast<const uint8_t*>(image->data), image->bytes_per_line,
                         image->width, image->height, format, pixels.bytes.data())) {
        return std::nullopt;
    }
    return pixels;
}

// The screen whose root is root: a pixmap's masks are those of its own screen's visuals,
// which on a display of several screens need not be the default one's.
int screenOfRoot(Display* display, Window root) {
    for (int i = 0; i < ScreenCount(display); ++i) {
        if (RootWindow(display, i) == root) {
            return i;
        }
    }
    return DefaultScreen(display);
}

std::optional<Pixels> readArea(Display* display, Drawable drawable, Window root, int depth, int x,
                               int y, int width, int height) {
    // An area that lies wholly outside the drawable arrives here with a size of zero or less. It
    // has to stop before the casts below, which would make a negative size huge.
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    // XGetImage raises an error if the drawable has gone or if a window is not viewable; the trap
    // turns that into an empty result.
    XErrorTrap trap(display);
    std::unique_ptr<XImage, XImageDeleter> image(
        XGetImage(display, drawable, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height), AllPlanes, ZPixmap));
    if (trap.failed() || !image) {
        return std::nullopt;
    }
    return imageToPixels(image.get(), formatOfDepth(display, screenOfRoot(display, root), depth));
}

}  // namespace

void installXErrorHandlers() {
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
}

XErrorTrap::XErrorTrap(Display* display) : display_(display), previousCount_(errorCount) {
    ++openTraps;
}

// The XSync must come before the decrement: it brings in the errors of requests made under the
// trap while openTraps still counts it, so they are not taken for strays.
XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    --openTraps;
}

// Waits for the server to finish all requests sent so far, since an error may still be on its way.
// Each call costs a round trip, and once true the answer stays true for this trap.
bool XErrorTrap::failed() {
    XSync(display_, False);
    return errorCount != previousCount_;
}

int strayXErrors() { return strayCount; }
// The code of the latest error, trapped or not; it is not reset when a trap ends.
int lastXErrorCode() { return lastCode; }

// Gives a shape only for a window that exists and whose format has a converter. Otherwise it
// returns nothing and writes the reason to *error, which must not be null.
std::optional<WindowShape> shapeOf(Display* display, Window window, std::string* error) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    XWindowAttributes attributes;
    Window child = 0;
    WindowShape shape;
    {
        XErrorTrap trap(display);
        const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
        if (trap.failed() || !known) {
            *error = std::string("window ") + id + " does not exist";
            return std::nullopt;
        }
        // The position in the attributes is relative to the parent, which is often a window
        // manager's frame, so the window's origin is translated to the root. This stays inside the
        // trap in case the window goes away meanwhile.
        XTranslateCoordinates(display, window, attributes.root, 0, 0, &shape.x, &shape.y, &child);
    }
    shape.window = window;
    shape.root = attributes.root;
    shape.width = attributes.width;
    shape.height = attributes.height;
    // IsViewable also requires every ancestor to be mapped, not just the window.
    shape.viewable = attributes.map_state == IsViewable;
    shape.visual = attributes.visual;
    shape.format.depth = attributes.depth;
    shape.format.bitsPerPixel = bitsPerPixelOfDepth(display, attributes.depth);
    const Visual* visual = attributes.visual;
    // Other visual classes look colours up in a map, so their pixels are not made of masked red,
    // green and blue.
    const bool trueColour =
        visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor);
    if (trueColour) {
        shape.format.redMask = static_cast<uint32_t>(visual->red_mask);
        shape.format.greenMask = static_cast<uint32_t>(visual->green_mask);
        shape.format.blueMask = static_cast<uint32_t>(visual->blue_mask);
    }
    // The converter is looked up just to see that there is one; a caller that gets a shape can
    // choose it again from shape.format.
    if (!trueColour || chooseWindowConverter(shape.format) == nullptr) {
        char reason[160];
        std::snprintf(reason, sizeof reason,
                      "window %s has a visual of depth %d (%s); varnolt draws 16, 24 or 32 bits "
                      "a pixel of true colour",
                      id, attributes.depth, trueColour ? "true colour" : "not true colour");
        *error = reason;
        return std::nullopt;
    }
    return shape;
}

// Some window managers cover the root with a window of their own and mark it with this property.
// The value in the first child that has a valid one is returned, and the real root if none has.
Window virtualRoot(Display* display, int screen) {
    const Window root = RootWindow(display, screen);
    const Atom vroot = XInternAtom(display, "__SWM_VROOT", False);
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) == 0) {
        return root;
    }
    std::unique_ptr<Window, XFreeDeleter> owned(children);
    // A child can be destroyed between XQueryTree and the read of its property. The trap absorbs
    // that error and the loop goes on to the next child.
    XErrorTrap trap(display);
    for (unsigned i = 0; i < count; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], vroot, 0, 1, False, XA_WINDOW, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            std::unique_ptr<unsigned char, XFreeDeleter> value(data);
            if (type == XA_WINDOW && format == 32 && items == 1) {
                // Xlib hands out format 32 items as longs, even where a long has 64 bits, so the
                // data can be read as a Window. The value is copied out before its owner frees it.
                return *reinterpret_cast<Window*>(data);
            }
        }
    }
    return root;
}

// The result can be smaller than asked for. With x -10 and width 100 the left edge becomes 0 and
// the right edge 90, so 90 columns come back, starting at the drawable's column 0.
std::optional<Pixels> readDrawable(Display* display, Drawable drawable, int x, int y, int width,
                                   int height) {
    Window root = 0;
    int dx = 0;
    int dy = 0;
    unsigned w = 0;
    unsigned h = 0;
    unsigned border = 0;
    unsigned depth = 0;
    {
        XErrorTrap trap(display);
        const bool known =
            XGetGeometry(display, drawable, &root, &dx, &dy, &w, &h, &border, &depth) != 0;
        if (trap.failed() || !known) {
            return std::nullopt;
        }
    }
    // Only what lies inside the drawable can be read.
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + width, static_cast<int>(w));
    const int bottom = std::min(y + height, static_cast<int>(h));
    return readArea(display, drawable, root, static_cast<int>(depth), left, top, right - left,
                    bottom - top);
}

Pixmap pixmapProperty(Display* display, Window window, const char* property) {
    // True asks for an existing atom and creates none: a name the server does not know cannot be
    // on any window.
    const Atom name = XInternAtom(display, property, True);
    if (name == None) {
        return 0;
    }
    XErrorTrap trap(display);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Pixmap pixmap = 0;
    if (XGetWindowProperty(display, window, name, 0, 1, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        std::unique_ptr<unsigned char, XFreeDeleter> value(data);
        // Any type was requested, so the type is checked here: an id stored as something other
        // than a pixmap is ignored.
        if (type == XA_PIXMAP && format == 32 && items == 1) {
            pixmap = *reinterpret_cast<Pixmap*>(data);
        }
    }
    // An error while reading, such as a window that has gone, counts as no pixmap.
    return trap.failed() ? 0 : pixmap;
}

std::optional<Pixels> readPixmap(Display* display, Pixmap pixmap) {
    // The 32768 each way means up to the edges: readDrawable cuts it down, so a pixmap of 1920 by
    // 1080 comes back at that size.
    return readPixmapPart(display, pixmap, 0, 0, 1 << 15, 1 << 15);
}

std::optional<Pixels> readPixmapPart(Display* display, Pixmap pixmap, int x, int y, int width,
                                     int height) {
    if (pixmap == 0) {
        return std::nullopt;
    }
    // A window named where a pixmap belongs (the root as _XROOTPMAP_ID) would read what is on
    // the screen, which grabDesktopImages may forbid: only a pixmap is read.
    {
        XErrorTrap trap(display);
        XWindowAttributes attributes;
        // For a real pixmap this request fails, which is the wanted outcome; without the trap each
        // such read would count as a stray error.
        const bool window = XGetWindowAttributes(display, pixmap, &attributes) != 0;
        if (!trap.failed() && window) {
            return std::nullopt;
        }
    }
    return readDrawable(display, pixmap, x, y, width, height);
}

// Never returns an empty list: RandR is asked first, then Xinerama, and the whole screen is the
// last resort.
std::vector<Monitor> monitorsOf(Display* display, int screen) {
    std::vector<Monitor> monitors;
    const Window root = RootWindow(display, screen);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XRRGetMonitors came with RandR 1.5, so an older server skips to the checks below.
    if (XRRQueryExtension(display, &eventBase, &errorBase) != 0 &&
        XRRQueryVersion(display, &major, &minor) != 0 &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        // True leaves out monitors that are not active.
        XRRMonitorInfo* info = XRRGetMonitors(display, root, True, &count);
        for (int i = 0; i < count; ++i) {
            monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
        }
        if (info != nullptr) {
            XRRFreeMonitors(info);
        }
    }
    // A server whose screens are joined by Xinerama itself (Xephyr +xinerama) gives RandR
    // one monitor of the first screen's size; its Xinerama heads are then the true ones.
    std::vector<Monitor> heads;
    if (XineramaQueryExtension(display, &eventBase, &errorBase) != 0 &&
        XineramaIsActive(display) != 0) {
        int count = 0;
        std::unique_ptr<XineramaScreenInfo, XFreeDeleter> info(
            XineramaQueryScreens(display, &count));
        for (int i = 0; i < count; ++i) {
            const Monitor m{info.get()[i].x_org, info.get()[i].y_org, info.get()[i].width,
                            info.get()[i].height};
            // Cloned outputs are listed once each; one window covers them.
            const bool seen = std::any_of(heads.begin(), heads.end(), [&](const Monitor& o) {
                return o.x == m.x && o.y == m.y && o.width == m.width && o.height == m.height;
            });
            if (!seen) {
                heads.push_back(m);
            }
        }
    }
    // Xinerama wins only with strictly more heads, for example two against RandR's one; with equal
    // counts RandR's list stays.
    if (heads.size() > monitors.size()) {
        monitors = heads;
    }
    if (monitors.empty()) {
        monitors.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
    }
    return monitors;
}

}  // namespace varnolt
