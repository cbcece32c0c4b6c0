// The saver's run: the target windows, their desktops, the frame loop and the ways it ends.
#include "saver_run_x11.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xpresent.h>
#include <X11/keysym.h>

#include "cooling_map.h"
#include "desktop_setting.h"
#include "frame_pacing.h"
#include "picture_file.h"
#include "picture_fit.h"
#include "sample_desktop.h"
#include "saver_window_x11.h"
#include "signal_death.h"
#include "x_display_x11.h"

namespace varnolt {
namespace {

// A pointer move of more than this many pixels ends --fullscreen; less is a nudged desk.
constexpr int kPointerSlackPixels = 10;
// A vblank that has not come this long after it was asked for: the server's Present does not
// pace this window, so the run goes by its own deadlines.
constexpr int64_t kVblankPatienceNs = 250000000;
// Stray X errors tolerated before the run gives up: each frame that fails would fail again.
constexpr int kMostStrayErrors = 100;

int signalPipe[2] = {-1, -1};

void onSignal(int signo) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signo);
    static_cast<void>(write(signalPipe[1], &byte, 1));
    errno = saved;
}

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool setSignalAction(int signo, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signo, &action, nullptr) == 0;
}

// The signals only note themselves in a pipe, which the frame loop waits on beside the X
// connection, so that they take effect at once and outside the handler. Until the loop runs,
// SIGTERM, SIGINT and SIGHUP keep their default action: a start-up blocked in reading the
// picture (a FIFO nobody writes) or the display still ends at once, and nothing the start-up
// made outlives the process (the shared memory is marked for removal when made).
bool installSignalHandlers() {
    if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        return false;
    }
    for (int signo : kEndingSignals) {
        if (!setSignalAction(signo, SIG_DFL)) {
            return false;
        }
    }
    if (!setSignalAction(SIGUSR1, onSignal)) {
        return false;
    }
    // A display that went away shows as a failed write, which Xlib reports as a lost
    // connection with a message, rather than as a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

int64_t nowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Tells the user why varnolt stops, and gives the exit status that says it failed.
int reportFailure(const std::string& message) {
    std::fprintf(stderr, "varnolt: %s\n", message.c_str());
    return 1;
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

Pixels fitted(const Pixels& pixels, Fit fit, const FrameBox& box) {
    return fitPixels(pixels.bytes.data(), pixels.width, pixels.height, pixels.width, pixels.height,
                     fit, box);
}

struct Run {
    Display* display = nullptr;
    Window root = 0;
    DisplayExtensions extensions;
    CoolingMap cooling;
    const PictureFile* picture = nullptr;  // --desktop
    std::optional<int64_t> holdFrame;
    std::vector<std::unique_ptr<SaverWindow>> windows;
    std::vector<Window> ownWindows;  // made by this run, destroyed at its end
    // The given window's ancestors below the root, whose unmapping hides it without an event
    // of its own (a settings dialog's preview on a page that is switched away).
    std::vector<Window> ancestors;
    Atom deleteWindow = None;
    int screen = 0;
    int pointerX = 0;
    int pointerY = 0;
    // Present's vblank events pace the frames where the server has them.
    int presentOpcode = -1;
    int64_t vblankAskedNs = 0;
    bool vblankAsked = false;
    bool vblankCame = false;
    bool fullscreen = false;
    bool grab = false;  // grabDesktopImages

    SaverWindow* find(Window window) const {
        for (const auto& w : windows) {
            if (w->window() == window) {
                return w.get();
            }
        }
        return nullptr;
    }
    bool isAncestor(Window window) const {
        return std::find(ancestors.begin(), ancestors.end(), window) != ancestors.end();
    }
    bool drawing(const SaverWindow& w) const {
        return w.mapped && !w.obscured && (!holdFrame || w.frameNumber() < *holdFrame);
    }
};

// The picture a window burns, fitted to its view of the frame: --desktop, what was on the
// screen, the daemon's screenshot (when the user allows it), the wallpaper under the window
// (all of it for a window of its own, whose place is the window manager's), the sample.
Pixels desktopFor(const Run& run, const WindowShape& shape, const std::optional<Pixels>& screen,
                  bool wholeWallpaper) {
    const FrameBox box = viewOf(shape.width, shape.height).box;
    if (run.picture != nullptr) {
        return fitPixels(run.picture->pixels().data(), run.picture->width(), run.picture->height(),
                         run.picture->fullWidth(), run.picture->fullHeight(), Fit::Contain, box);
    }
    if (screen) {
        return fitted(*screen, Fit::Contain, box);
    }
    if (run.grab) {
        const Pixmap shot = pixmapProperty(run.display, shape.window, "_SCREENSAVER_SCREENSHOT");
        if (const std::optional<Pixels> pixels = readPixmap(run.display, shot)) {
            return fitted(*pixels, Fit::Contain, box);
        }
    }
    const Pixmap wallpaper = pixmapProperty(run.display, shape.root, "_XROOTPMAP_ID");
    const std::optional<Pixels> paper =
        wholeWallpaper
            ? readPixmap(run.display, wallpaper)
            : readPixmapPart(run.display, wallpaper, shape.x, shape.y, shape.width, shape.height);
    if (paper) {
        return fitted(*paper, Fit::Cover, box);
    }
    // The sample fills the window as a desktop would, its middle kept.
    PictureFile sample;
    std::string error;
    if (!loadSampleDesktop(&sample, fitNeeds(Fit::Cover, box), &error)) {
        return fitted(Pixels{}, Fit::Cover, box);  // black; a test checks that the sample reads
    }
    return fitPixels(sample.pixels().data(), sample.width(), sample.height(), sample.fullWidth(),
                     sample.fullHeight(), Fit::Cover, box);
}

void addWindow(Run& run, const WindowShape& shape, Pixels desktop) {
    auto window = std::make_unique<SaverWindow>(run.display, run.extensions, shape,
                                                std::move(desktop), run.cooling);
    window->restart();
    run.windows.push_back(std::move(window));
}

// The invisible pointer of --fullscreen's windows.
Cursor blankCursor(Display* display, Window window) {
    const char bits[1] = {0};
    const Pixmap empty = XCreateBitmapFromData(display, window, bits, 1, 1);
    XColor black{};
    const Cursor cursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display, empty);
    return cursor;
}

bool setUpFullscreen(Run& run, std::string* error) {
    run.fullscreen = true;
    const std::vector<Monitor> monitors = monitorsOf(run.display, run.screen);
    // Every monitor's picture is taken before any window of this run covers it.
    std::vector<std::optional<Pixels>> screens;
    screens.reserve(monitors.size());
    for (const Monitor& m : monitors) {
        screens.push_back(run.picture != nullptr
                              ? std::nullopt
                              : readDrawable(run.display, run.root, m.x, m.y, m.width, m.height));
    }
    const Cursor cursor = blankCursor(run.display, run.root);
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& m = monitors[i];
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixmap = None;
        attributes.cursor = cursor;
        attributes.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask |
                                StructureNotifyMask | VisibilityChangeMask | ExposureMask;
        const Window window =
            XCreateWindow(run.display, run.root, m.x, m.y, static_cast<unsigned>(m.width),
                          static_cast<unsigned>(m.height), 0, CopyFromParent, InputOutput, nullptr,
                          CWOverrideRedirect | CWBackPixmap | CWCursor | CWEventMask, &attributes);
        run.ownWindows.push_back(window);
        const std::optional<WindowShape> shape = shapeOf(run.display, window, error);
        if (!shape) {
            return false;
        }
        addWindow(run, *shape, desktopFor(run, *shape, screens[i], false));
        screens[i].reset();
    }
    for (const Window window : run.ownWindows) {
        XMapRaised(run.display, window);
    }
    // Keys and the pointer come to these windows whoever has the focus. Another client may
    // hold a grab for a moment (the key that started this run): try for a second.
    bool keyboard = false;
    bool pointer = false;
    const Window first = run.ownWindows.front();
    for (int attempt = 0; attempt < 100 && !(keyboard && pointer); ++attempt) {
        keyboard = keyboard || XGrabKeyboard(run.display, first, True, GrabModeAsync, GrabModeAsync,
                                             CurrentTime) == GrabSuccess;
        pointer = pointer || XGrabPointer(run.display, first, True,
                                          ButtonPressMask | PointerMotionMask, GrabModeAsync,
                                          GrabModeAsync, None, cursor, CurrentTime) == GrabSuccess;
        if (!(keyboard && pointer)) {
            usleep(10000);
        }
    }
    Window rootReturn = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    XQueryPointer(run.display, run.root, &rootReturn, &child, &run.pointerX, &run.pointerY, &x, &y,
                  &mask);
    return true;
}

bool setUpOwnWindow(Run& run, std::string* error) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(run.display, run.screen);
    attributes.event_mask =
        StructureNotifyMask | VisibilityChangeMask | ExposureMask | KeyPressMask;
    const Window window =
        XCreateWindow(run.display, run.root, 0, 0, kFrameWidth, kFrameHeight, 0, CopyFromParent,
                      InputOutput, nullptr, CWBackPixel | CWEventMask, &attributes);
    run.ownWindows.push_back(window);
    XStoreName(run.display, window, "Varnolt");
    XClassHint hint{const_cast<char*>("varnolt"), const_cast<char*>("Varnolt")};
    XSetClassHint(run.display, window, &hint);
    run.deleteWindow = XInternAtom(run.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(run.display, window, &run.deleteWindow, 1);
    const std::optional<WindowShape> shape = shapeOf(run.display, window, error);
    if (!shape) {
        return false;
    }
    addWindow(run, *shape, desktopFor(run, *shape, std::nullopt, true));
    XMapWindow(run.display, window);
    return true;
}

// Asks for the map and unmap events of window's ancestors below the root.
void watchAncestors(Run& run, Window window) {
    XErrorTrap trap(run.display);
    for (Window at = window; at != None && at != run.root;) {
        Window rootReturn = 0;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(run.display, at, &rootReturn, &parent, &children, &count) == 0) {
            break;
        }
        XFree(children);
        if (parent == None || parent == rootReturn) {
            break;
        }
        XSelectInput(run.display, parent, StructureNotifyMask);
        run.ancestors.push_back(parent);
        at = parent;
    }
    static_cast<void>(trap.failed());
}

// Whether each window shows, after a map or unmap of one of its ancestors or its own: a
// mapped window whose parent is unmapped shows nothing, and is not drawn.
void updateViewable(Run& run) {
    for (const auto& w : run.windows) {
        XWindowAttributes attributes;
        XErrorTrap trap(run.display);
        const bool known = XGetWindowAttributes(run.display, w->window(), &attributes) != 0;
        w->mapped = !trap.failed() && known && attributes.map_state == IsViewable;
    }
}

bool setUpGivenWindow(Run& run, Window window, bool isRoot, std::string* error) {
    // Its events are asked for before its state is read, so that a window mapped or resized
    // in between is not missed. A window that does not exist fails here and in shapeOf,
    // which says so.
    {
        XErrorTrap trap(run.display);
        XSelectInput(run.display, window,
                     StructureNotifyMask | VisibilityChangeMask | ExposureMask);
        static_cast<void>(trap.failed());
    }
    const std::optional<WindowShape> shape = shapeOf(run.display, window, error);
    if (!shape) {
        return false;
    }
    watchAncestors(run, window);
    // Only the root can be read without unmapping anything: what shows there is the screen.
    std::optional<Pixels> screen;
    if (isRoot && run.grab && run.picture == nullptr) {
        screen =
            readDrawable(run.display, run.root, shape->x, shape->y, shape->width, shape->height);
    }
    addWindow(run, *shape, desktopFor(run, *shape, screen, false));
    return true;
}

// Leaves the X display tidy: this run's windows, grabs and resources go.
void closeRun(Run& run) {
    run.windows.clear();
    for (const Window window : run.ownWindows) {
        XDestroyWindow(run.display, window);
    }
    XCloseDisplay(run.display);
}

[[noreturn]] void endBySignal(Run& run, int signo) {
    for (const auto& w : run.windows) {
        w->detachSharedMemory();
    }
    // The process dies of the signal, as the daemon expects of a program it stopped.
    dieBySignal(signo);
}

// The exit status an event ends the run with, if it does.
std::optional<int> handleEvent(Run& run, XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.extension == run.presentOpcode) {
        if (XGetEventData(run.display, &event.xcookie) != 0) {
            if (event.xcookie.evtype == PresentCompleteNotify) {
                run.vblankCame = true;
                run.vblankAsked = false;
            }
            XFreeEventData(run.display, &event.xcookie);
        }
        return std::nullopt;
    }
    if (event.type == run.extensions.sharedMemoryEvent) {
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
        for (const auto& w : run.windows) {
            if (w->draws(done.drawable)) {
                w->putCompleted();
            }
        }
        return std::nullopt;
    }
    SaverWindow* w = run.find(event.xany.window);
    switch (event.type) {
        case ConfigureNotify:
            if (w != nullptr) {
                w->resize(event.xconfigure.width, event.xconfigure.height);
                if (!run.drawing(*w)) {
                    w->showAgain();
                }
            }
            break;
        case MapNotify:
        case UnmapNotify:
            if (run.isAncestor(event.xany.window)) {
                updateViewable(run);
            } else if (w != nullptr) {
                w->mapped = event.type == MapNotify;
                if (w->mapped && !run.ancestors.empty()) {
                    updateViewable(run);
                }
            }
            break;
        case VisibilityNotify:
            if (w != nullptr) {
                w->obscured = event.xvisibility.state == VisibilityFullyObscured;
            }
            break;
        case Expose:
            if (w != nullptr && event.xexpose.count == 0 && !run.drawing(*w) && w->ready()) {
                w->showAgain();
            }
            break;
        case DestroyNotify:
            // The window is gone (the daemon's graphics process ended): so is the reason to run.
            if (run.find(event.xdestroywindow.window) != nullptr) {
                return 0;
            }
            break;
        case ClientMessage:
            if (run.deleteWindow != None &&
                static_cast<Atom>(event.xclient.data.l[0]) == run.deleteWindow) {
                return 0;
            }
            break;
        case KeyPress:
            if (run.fullscreen || XLookupKeysym(&event.xkey, 0) == XK_Escape) {
                return 0;
            }
            break;
        case ButtonPress:
            if (run.fullscreen) {
                return 0;
            }
            break;
        case MotionNotify:
            if (run.fullscreen &&
                (std::abs(event.xmotion.x_root - run.pointerX) > kPointerSlackPixels ||
                 std::abs(event.xmotion.y_root - run.pointerY) > kPointerSlackPixels)) {
                return 0;
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

// After X errors outside the set-up: a window that has gone ends the run; errors that keep
// coming end it too, rather than failing every frame for ever.
std::optional<int> afterStrayErrors(Run& run, int strays) {
    for (const auto& w : run.windows) {
        XWindowAttributes attributes;
        XErrorTrap trap(run.display);
        if (XGetWindowAttributes(run.display, w->window(), &attributes) == 0 || trap.failed()) {
            return 0;
        }
    }
    if (strays > kMostStrayErrors) {
        return reportFailure("the X server refused " + std::to_string(strays) +
                             " requests (last error code " + std::to_string(lastXErrorCode()) +
                             ")");
    }
    return std::nullopt;
}

// Present's vblank events, for the first window (every window of a run shares one clock).
void startVblankEvents(Run& run) {
    int eventBase = 0;
    int errorBase = 0;
    if (getenv("VARNOLT_NO_PRESENT") != nullptr ||
        XPresentQueryExtension(run.display, &run.presentOpcode, &eventBase, &errorBase) == 0) {
        run.presentOpcode = -1;
        return;
    }
    XErrorTrap trap(run.display);
    XPresentSelectInput(run.display, run.windows.front()->window(), PresentCompleteNotifyMask);
    if (trap.failed()) {
        run.presentOpcode = -1;
    }
}

// Asks for an event at the next vblank of the first window's monitor.
void askForVblank(Run& run, int64_t now) {
    XPresentNotifyMSC(run.display, run.windows.front()->window(), 0, 0, 1, 0);
    run.vblankAsked = true;
    run.vblankAskedNs = now;
}

// From here on the ending signals go through the pipe, so that the shared memory is detached
// before the process dies.
void catchEndingSignals() {
    for (int signo : kEndingSignals) {
        static_cast<void>(setSignalAction(signo, onSignal));
    }
}

int frameLoop(Run& run) {
    catchEndingSignals();
    FramePacer pacer;
    pacer.restart(nowNs());
    startVblankEvents(run);
    int strays = strayXErrors();
    pollfd waits[2] = {{ConnectionNumber(run.display), POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    for (;;) {
        // XPending also sends what is queued, so the frames just drawn reach the server.
        while (XPending(run.display) > 0) {
            XEvent event;
            XNextEvent(run.display, &event);
            if (const std::optional<int> status = handleEvent(run, event)) {
                return *status;
            }
        }
        if (strayXErrors() != strays) {
            strays = strayXErrors();
            if (const std::optional<int> status = afterStrayErrors(run, strays)) {
                return *status;
            }
        }
        const int64_t now = nowNs();
        bool drawing = false;
        for (const auto& w : run.windows) {
            drawing = drawing || run.drawing(*w);
        }
        const bool byVblank = run.presentOpcode >= 0;
        if (!drawing) {
            // A hidden window's vblank may come late or not at all (it is on no monitor); the
            // wait counts again when drawing does.
            run.vblankAsked = false;
        } else if (byVblank && run.vblankAsked && now - run.vblankAskedNs > kVblankPatienceNs) {
            run.presentOpcode = -1;
            run.vblankAsked = false;
            pacer.restart(now);
            continue;
        }
        const bool due = byVblank ? run.vblankCame : now >= pacer.dueNs();
        if (drawing && due) {
            for (const auto& w : run.windows) {
                // A window whose last frame the server has not read yet skips this one.
                if (run.drawing(*w) && w->readyForFrame()) {
                    w->showNextFrame();
                }
            }
            pacer.frameShown(now);
            run.vblankCame = false;
            continue;
        }
        if (byVblank && drawing && !run.vblankAsked) {
            askForVblank(run, now);
            continue;
        }
        timespec wait{};
        if (drawing) {
            // By vblank: the event wakes the loop; the deadline only notices one that is lost.
            const int64_t left =
                byVblank ? run.vblankAskedNs + kVblankPatienceNs + 1 - now : pacer.dueNs() - now;
            wait.tv_sec = static_cast<time_t>(left / 1000000000);
            wait.tv_nsec = static_cast<long>(left % 1000000000);
        }
        ppoll(waits, 2, drawing ? &wait : nullptr, nullptr);
        // Every signal noted so far is read before any is acted on: an ending one ends the run
        // even behind a burst of SIGUSR1, and the burst restarts the burn once.
        unsigned char noted[256];
        bool restart = false;
        ssize_t count = 0;
        while ((count = read(signalPipe[0], noted, sizeof noted)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                if (noted[i] != SIGUSR1) {
                    endBySignal(run, noted[i]);
                }
            }
            restart = true;
        }
        if (restart) {
            for (const auto& w : run.windows) {
                w->restart();
            }
            pacer.restart(nowNs());
        }
    }
}

}  // namespace

int runSaver(const SaverOptions& options) {
    if (!installSignalHandlers()) {
        return reportFailure(std::string("cannot set up its signal handlers: ") +
                             std::strerror(errno));
    }
    Run run;
    std::string error;
    PictureFile picture;
    if (!options.desktopPath.empty()) {
        if (!picture.loadWhole(options.desktopPath, fitNeeds(Fit::Contain), &error)) {
            return reportFailure(error);
        }
        run.picture = &picture;
    }
    const char* displayName = options.display.empty() ? nullptr : options.display.c_str();
    run.display = XOpenDisplay(displayName);
    if (run.display == nullptr) {
        const std::string name = XDisplayName(displayName);
        return reportFailure(name.empty()
                                 ? "no X display: $DISPLAY is not set and --display not given"
                                 : "cannot open display '" + name + "'");
    }
    installXErrorHandlers();
    run.screen = DefaultScreen(run.display);
    run.root = RootWindow(run.display, run.screen);
    run.extensions = queryExtensions(run.display);
    run.cooling = builtInCoolingMap();
    run.grab = grabDesktopImages(homeFolder());
    run.holdFrame = options.holdFrame;

    bool ready = false;
    switch (options.target) {
        case Target::WindowId:
            ready = setUpGivenWindow(run, options.windowId, false, &error);
            break;
        case Target::Root:
            ready = setUpGivenWindow(run, virtualRoot(run.display, run.screen), true, &error);
            break;
        case Target::Fullscreen:
            ready = setUpFullscreen(run, &error);
            break;
        case Target::Window:
            ready = setUpOwnWindow(run, &error);
            break;
    }
    // Each window holds its fitted copy: the picture read whole (up to 64 megapixels, 200 MB)
    // is not kept for the rest of the run.
    run.picture = nullptr;
    picture = PictureFile();
    const int status = ready ? frameLoop(run) : reportFailure(error);
    closeRun(run);
    return status;
}

}  // namespace varnolt
