// x_stage: sets the stage for an X-level test of varnolt. It reads one command a line from
// standard input, answers each with one line (a new resource's id, or "ok") once the server has
// done it, and keeps what it made until its input ends:
//   window SCREEN WIDTH HEIGHT PIXEL    a mapped top-level window of that background pixel
//   child WINDOW WIDTH HEIGHT PIXEL     a mapped child window of WINDOW at its top left
//   unmap WINDOW
//   pixmap SCREEN WIDTH HEIGHT DEPTH PIXEL
//   pixmap-property WINDOW NAME ID      property NAME of WINDOW (an id, or rootN) set to ID,
//                                       of type PIXMAP
// PIXEL is a pixel value in hexadecimal, as the screen's visual has it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

unsigned long windowOf(Display* display, const std::string& text) {
    if (text.rfind("root", 0) == 0) {
        return RootWindow(display, std::stoi(text.substr(4)));
    }
    return std::stoul(text, nullptr, 0);
}

void answer(Display* display, unsigned long id) {
    XSync(display, False);
    if (id != 0) {
        std::printf("0x%lx\n", id);
    } else {
        std::printf("ok\n");
    }
    std::fflush(stdout);
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_stage: cannot open the display\n");
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "window" || command == "child") {
            std::string parent;
            unsigned width = 0;
            unsigned height = 0;
            unsigned long pixel = 0;
            words >> parent >> width >> height >> std::hex >> pixel;
            const Window under = command == "window" ? RootWindow(display, std::stoi(parent))
                                                     : windowOf(display, parent);
            const Window window =
                XCreateSimpleWindow(display, under, 0, 0, width, height, 0, 0, pixel);
            XMapWindow(display, window);
            answer(display, window);
        } else if (command == "pixmap") {
            int screen = 0;
            unsigned width = 0;
            unsigned height = 0;
            unsigned depth = 0;
            unsigned long pixel = 0;
            words >> screen >> width >> height >> depth >> std::hex >> pixel;
            const Pixmap pixmap =
                XCreatePixmap(display, RootWindow(display, screen), width, height, depth);
            GC gc = XCreateGC(display, pixmap, 0, nullptr);
            XSetForeground(display, gc, pixel);
            XFillRectangle(display, pixmap, gc, 0, 0, width, height);
            XFreeGC(display, gc);
            answer(display, pixmap);
        } else if (command == "pixmap-property") {
            std::string window;
            std::string name;
            std::string id;
            words >> window >> name >> id;
            const long value = static_cast<long>(std::stoul(id, nullptr, 0));
            XChangeProperty(display, windowOf(display, window),
                            XInternAtom(display, name.c_str(), False), XA_PIXMAP, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
            answer(display, 0);
        } else if (command == "unmap") {
            std::string window;
            words >> window;
            XUnmapWindow(display, windowOf(display, window));
            answer(display, 0);
        } else {
            std::fprintf(stderr, "x_stage: unknown command '%s'\n", command.c_str());
            return 2;
        }
    }
    XCloseDisplay(display);
    return 0;
}
