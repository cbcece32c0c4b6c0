// The X11 end-to-end tests' own windows and wallpaper, made the way a desktop makes them:
//
//   x11_fixture window [--parent ID] [--visual default|other] [--depth D] [--colour RRGGBB]
//                      [--screenshot] WIDTHxHEIGHT+X+Y
//       maps a window (by default a child of the root, in the default visual) and prints its
//       id as 0x...; it stays until the fixture gets SIGTERM or SIGINT. `--visual other` takes
//       a TrueColor visual of the depth (default the root's) that is not the default one, as a
//       settings dialog's preview has; `--screenshot` puts a copy of the whole screen on it as
//       _SCREENSAVER_SCREENSHOT, as the daemon and its settings dialog do.
//   x11_fixture first-frame WINDOW PROGRAM ARGS..
//       starts PROGRAM (which draws into WINDOW) and prints the milliseconds until the middle
//       of WINDOW first changes, and then how many times a second it changes over the next
//       2 s (the frames a second, while the fire is there), then ends it with SIGTERM; for the
//       measure script.
//   x11_fixture wallpaper PICTURE
//       puts PICTURE, the screen's size, into a pixmap kept after the fixture ends and names it
//       in the root's _XROOTPMAP_ID and ESETROOT_PMAP_ID, as wallpaper setters do; the screen
//       itself is left as it is.
//
// Exit status 0, or 1 with one line on standard error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "picture_file.h"

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

int fail(const std::string& message) {
    std::fprintf(stderr, "x11_fixture: %s\n", message.c_str());
    return 1;
}

// The place of a mask's lowest bit and its width, to put an 8-bit channel into a pixel.
unsigned long channelBits(unsigned long mask, unsigned value) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1U) == 0) {
        ++shift;
    }
    int width = 0;
    while (((mask >> (shift + width)) & 1U) != 0) {
        ++width;
    }
    const unsigned long scaled = width >= 8 ? static_cast<unsigned long>(value) << (width - 8)
                                            : static_cast<unsigned long>(value) >> (8 - width);
    return (scaled << shift) & mask;
}

unsigned long pixelOf(const XVisualInfo& visual, int depth, unsigned red, unsigned green,
                      unsigned blue) {
    unsigned long pixel = channelBits(visual.red_mask, red) |
                          channelBits(visual.green_mask, green) |
                          channelBits(visual.blue_mask, blue);
    // A 32-bit visual's remaining bits are alpha: opaque.
    const unsigned long colourBits = visual.red_mask | visual.green_mask | visual.blue_mask;
    if (depth == 32) {
        pixel |= 0xffffffffUL & ~colourBits;
    }
    return pixel;
}

bool findVisual(Display* display, int screen, const std::string& kind, int depth,
                XVisualInfo* found) {
    const VisualID defaultId = XVisualIDFromVisual(DefaultVisual(display, screen));
    XVisualInfo wanted{};
    wanted.screen = screen;
    wanted.depth = depth;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* visuals = XGetVisualInfo(
        display, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &count);
    bool ok = false;
    for (int i = 0; i < count && !ok; ++i) {
        const bool isDefault = visuals[i].visualid == defaultId;
        if ((kind == "default") == isDefault) {
            *found = visuals[i];
            ok = true;
        }
    }
    if (visuals != nullptr) {
        XFree(visuals);
    }
    return ok;
}

// The screen as it is now, windows included, in a pixmap named on `window`.
void saveScreenshot(Display* display, int screen, Window window) {
    const Window root = RootWindow(display, screen);
    const unsigned width = DisplayWidth(display, screen);
    const unsigned height = DisplayHeight(display, screen);
    const Pixmap pixmap =
        XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;
    GC gc = XCreateGC(display, root, GCSubwindowMode, &values);
    XCopyArea(display, root, pixmap, gc, 0, 0, width, height, 0, 0);
    XFreeGC(display, gc);
    const Atom atom = XInternAtom(display, "_SCREENSAVER_SCREENSHOT", False);
    XChangeProperty(display, window, atom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
}

int holdWindow(int argc, char** argv) {
    Window parent = 0;
    std::string visualKind = "default";
    int depth = 0;
    unsigned colour = 0x000000;
    bool screenshot = false;
    std::string geometry;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--parent" && hasValue) {
            parent = std::strtoul(argv[++i], nullptr, 0);
        } else if (arg == "--visual" && hasValue) {
            visualKind = argv[++i];
        } else if (arg == "--depth" && hasValue) {
            depth = std::atoi(argv[++i]);
        } else if (arg == "--colour" && hasValue) {
            colour = std::strtoul(argv[++i], nullptr, 16);
        } else if (arg == "--screenshot") {
            screenshot = true;
        } else if (geometry.empty() && arg[0] != '-') {
            geometry = arg;
        } else {
            return fail("window: unexpected argument '" + arg + "'");
        }
    }
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    const int parsed = XParseGeometry(geometry.c_str(), &x, &y, &width, &height);
    if ((parsed & (WidthValue | HeightValue)) != (WidthValue | HeightValue)) {
        return fail("window: give its geometry as WIDTHxHEIGHT+X+Y");
    }

    // Blocked before the window exists, so that a signal sent as soon as its id is printed
    // still ends the fixture through sigwait.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);

    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return fail("cannot open the display");
    }
    const int screen = DefaultScreen(display.get());
    if (depth == 0) {
        depth = DefaultDepth(display.get(), screen);
    }
    XVisualInfo visual{};
    if (!findVisual(display.get(), screen, visualKind, depth, &visual)) {
        return fail("no " + visualKind + " TrueColor visual of depth " + std::to_string(depth));
    }
    if (parent == 0) {
        parent = RootWindow(display.get(), screen);
    }
    XSetWindowAttributes attributes{};
    attributes.colormap =
        XCreateColormap(display.get(), RootWindow(display.get(), screen), visual.visual, AllocNone);
    attributes.background_pixel =
        pixelOf(visual, depth, (colour >> 16) & 0xffU, (colour >> 8) & 0xffU, colour & 0xffU);
    attributes.border_pixel = 0;
    const Window window =
        XCreateWindow(display.get(), parent, x, y, width, height, 0, depth, InputOutput,
                      visual.visual, CWColormap | CWBackPixel | CWBorderPixel, &attributes);
    XStoreName(display.get(), window, "x11_fixture");
    if (screenshot) {
        saveScreenshot(display.get(), screen, window);
    }
    XMapWindow(display.get(), window);
    XSync(display.get(), False);
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    return 0;
}

// The middle quarter of the window (half its width and height), as the server holds it.
std::vector<unsigned long> middleOf(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    const int width = attributes.width / 2;
    const int height = attributes.height / 2;
    std::vector<unsigned long> pixels;
    XImage* image =
        XGetImage(display, window, width / 2, height / 2, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return pixels;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return pixels;
}

int timeFirstFrame(int argc, char** argv) {
    if (argc < 4) {
        return fail("first-frame: give the window and the program");
    }
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return fail("cannot open the display");
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    const std::vector<unsigned long> before = middleOf(display.get(), window);
    if (before.empty()) {
        return fail("first-frame: cannot read the window");
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const pid_t program = fork();
    if (program == 0) {
        execv(argv[3], argv + 3);
        _exit(127);
    }
    if (program < 0) {
        return fail("first-frame: cannot start the program");
    }
    double elapsedMs = -1;
    std::vector<unsigned long> last = before;
    while (Clock::now() - start < std::chrono::seconds(10)) {
        last = middleOf(display.get(), window);
        if (last != before) {
            elapsedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        if (waitpid(program, nullptr, WNOHANG) == program) {
            return fail("first-frame: the program ended before it drew");
        }
        usleep(500);
    }
    // Read far more often than frames come, so that each one is seen once.
    int changes = 0;
    const Clock::time_point counting = Clock::now();
    while (elapsedMs >= 0 && Clock::now() - counting < std::chrono::seconds(2)) {
        std::vector<unsigned long> now = middleOf(display.get(), window);
        if (now != last) {
            ++changes;
            last = std::move(now);
        }
        usleep(1000);
    }
    kill(program, SIGTERM);
    waitpid(program, nullptr, 0);
    if (elapsedMs < 0) {
        return fail("first-frame: the window did not change within 10 s");
    }
    std::printf("%.1f %.1f\n", elapsedMs, changes / 2.0);
    return 0;
}

int setWallpaper(int argc, char** argv) {
    if (argc != 3) {
        return fail("wallpaper: give one picture");
    }
    varnolt::PictureFile picture;
    std::string error;
    if (!picture.loadWhole(argv[2], varnolt::NeededSize(), &error)) {
        return fail(error);
    }
    const DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return fail("cannot open the display");
    }
    const int screen = DefaultScreen(display.get());
    const int width = DisplayWidth(display.get(), screen);
    const int height = DisplayHeight(display.get(), screen);
    if (picture.width() != width || picture.height() != height) {
        return fail("wallpaper: the picture is not the screen's size");
    }
    XVisualInfo visual{};
    visual.red_mask = DefaultVisual(display.get(), screen)->red_mask;
    visual.green_mask = DefaultVisual(display.get(), screen)->green_mask;
    visual.blue_mask = DefaultVisual(display.get(), screen)->blue_mask;
    const int depth = DefaultDepth(display.get(), screen);

    const Window root = RootWindow(display.get(), screen);
    const Pixmap pixmap = XCreatePixmap(display.get(), root, width, height, depth);
    GC gc = XCreateGC(display.get(), pixmap, 0, nullptr);
    // One row at a time keeps the request small and needs no knowledge of the server's limits.
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    XImage* image = XCreateImage(display.get(), DefaultVisual(display.get(), screen), depth,
                                 ZPixmap, 0, reinterpret_cast<char*>(row.data()), width, 1, 32, 0);
    if (image == nullptr || image->bits_per_pixel != 32) {
        return fail("wallpaper: the screen's pixels are not 32 bits");
    }
    const unsigned char* bgr = picture.pixels().data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, bgr += 3) {
            row[static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(pixelOf(visual, depth, bgr[2], bgr[1], bgr[0]));
        }
        XPutImage(display.get(), pixmap, gc, image, 0, 0, 0, y, width, 1);
    }
    image->data = nullptr;  // the row is ours
    XDestroyImage(image);
    XFreeGC(display.get(), gc);

    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
        const Atom atom = XInternAtom(display.get(), name, False);
        XChangeProperty(display.get(), root, atom, XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pixmap), 1);
    }
    // The pixmap outlives this connection, as a wallpaper setter's does.
    XSetCloseDownMode(display.get(), RetainPermanent);
    XSync(display.get(), False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "window") {
        return holdWindow(argc, argv);
    }
    if (command == "first-frame") {
        return timeFirstFrame(argc, argv);
    }
    if (command == "wallpaper") {
        return setWallpaper(argc, argv);
    }
    return fail(
        "usage: x11_fixture window [--parent ID] [--visual default|other] [--depth D] "
        "[--colour RRGGBB] [--screenshot] WxH+X+Y | x11_fixture first-frame WINDOW "
        "PROGRAM ARGS.. | x11_fixture wallpaper PICTURE");
}
