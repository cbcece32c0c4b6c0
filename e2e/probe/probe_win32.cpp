// varnolt_probe: the end-to-end tests' hands and eyes inside Wine. It starts the renderer the
// way the host does (CreateProcess), closes windows and reads state that only Win32 can see.
// Here: its command table, which gives both the help and the dispatch, and what the commands
// of the other files share.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "probe_win32.h"

namespace varnolt::probe {

namespace {

// Used by run when it is given no TIMEOUT_MS; exec requires one.
constexpr DWORD kDefaultRunTimeoutMs = 60000;
// No upper limit on a command's arguments.
constexpr int kAny = -1;

// The words after the command's name.
struct Arguments {
    // A view into the array that main gets from CommandLineToArgvW, valid until main frees it.
    // Indexing does not check the count: the limits in the command table have to cover every index
    // a command uses.
    int count;
    wchar_t** values;
    const wchar_t* operator[](int i) const { return values[i]; }
};

// One row of the table. dispatch calls run only once the number of arguments lies between the two
// limits, so a handler may index up to fewestArguments without looking at count. What run returns
// becomes the probe's exit code. The handlers capture nothing, which is what lets a lambda turn
// into this plain function pointer.
struct Command {
    const char* name;
    // What follows the name in the help.
    const char* synopsis;
    // Its lines in the help, each ended by a line break.
    const char* help;
    int fewestArguments;
    int mostArguments;  // or kAny
    int (*run)(Arguments);
};

// The help lists the commands in this order, and dispatch takes the first row whose name matches.
// A change to a handler's arguments needs its synopsis and both limits changed with it.
const Command kCommands[] = {
    {"run", "PATH [TIMEOUT_MS]",
     "start PATH with no arguments (CreateProcess), wait for it,\n"
     "print \"exit N\" and exit with the child's code N; after\n"
     "TIMEOUT_MS (default 60000) end the child, print \"timeout\"\n"
     "and exit 124; exit 125 if it cannot be started\n",
     1, 2,
     [](Arguments a) {
         unsigned long timeoutMs = kDefaultRunTimeoutMs;
         // The second argument is optional, so count decides whether a[1] may be read at all.
         if (a.count == 2 && !parseNumber(a[1], timeoutMs)) {
             return usage();
         }
         return runChild(a[0], static_cast<DWORD>(timeoutMs));
     }},
    {"exec", "TIMEOUT_MS PATH [ARGS..]",
     "as run, with ARGS after the quoted PATH on the command line,\n"
     "joined by blanks and not quoted (as \"_?=C:\\a b\" wants),\n"
     "and the full 32-bit exit code printed\n",
     2, kAny,
     [](Arguments a) {
         unsigned long timeoutMs = 0;
         if (!parseNumber(a[0], timeoutMs)) {
             return usage();
         }
         // Words from index 2 on are joined by single blanks: 5000 setup.exe /S "_?=C:\a b" gives
         // /S _?=C:\a b. The quotes were removed when the probe's own command line was split and
         // are not put back.
         std::wstring arguments;
         for (int i = 2; i < a.count; ++i) {
             arguments += (i > 2 ? L" " : L"") + std::wstring(a[i]);
         }
         return runChild(a[1], static_cast<DWORD>(timeoutMs), arguments);
     }},
    {"close", "CAPTION",
     "post WM_CLOSE to the top-level window titled CAPTION;\n"
     "exit 0, or 1 if there is no such window\n",
     1, 1, [](Arguments a) { return closeWindow(a[0]); }},
    {"window", "CAPTION", "print 1 if a top-level window titled CAPTION exists, else 0\n", 1, 1,
     [](Arguments a) { return windowExists(a[0]); }},
    {"saver-active", "", "print SPI_GETSCREENSAVEACTIVE: 1 or 0\n", 0, 0,
     [](Arguments) { return saverActive(); }},
    {"desktop-pixel", "X Y",
     "print the desktop's colour at (X, Y) as \"R G B\", read with\n"
     "GetDC and BitBlt as a screen capture reads it\n",
     2, 2,
     [](Arguments a) {
         // Negative coordinates work too: wcstoul reads "-5" as 4294967291, and the cast to int
         // turns that into -5, a point left of or above the primary monitor.
         unsigned long x = 0;
         unsigned long y = 0;
         if (!parseNumber(a[0], x) || !parseNumber(a[1], y)) {
             return usage();
         }
         return desktopPixel(static_cast<int>(x), static_cast<int>(y));
     }},
    {"set-saver-active", "0|1", "switch the screen saver off or on, in memory only\n", 1, 1,
     [](Arguments a) {
         unsigned long active = 0;
         // Any number other than 0 switches the saver on.
         return parseNumber(a[0], active) ? setSaverActive(active) : usage();
     }},
    {"processes", "NAME", "print how many processes run the executable NAME (any case)\n", 1, 1,
     [](Arguments a) { return countProcesses(a[0]); }},
    {"display-mode", "", "print the current display mode as \"WIDTH HEIGHT BITS\"\n", 0, 0,
     [](Arguments) { return displayMode(); }},
    {"message-text", "CAPTION",
     "print the text of the message box titled CAPTION (UTF-8);\n"
     "exit 1 if there is no such window\n",
     1, 1, [](Arguments a) { return messageText(a[0]); }},
    {"idle", "TIMEOUT_MS", "do nothing, handling window messages, for TIMEOUT_MS\n", 1, 1,
     [](Arguments a) {
         unsigned long timeoutMs = 0;
         return parseNumber(a[0], timeoutMs) ? idle(static_cast<DWORD>(timeoutMs)) : usage();
     }},
    {"parent", "CAPTION W H TIMEOUT_MS",
     "show a borderless W x H window titled CAPTION at (0, 0), as a\n"
     "preview area is; WM_CLOSE destroys it and ends the probe, which\n"
     "otherwise ends after TIMEOUT_MS\n",
     4, 4,
     [](Arguments a) {
         unsigned long width = 0;
         unsigned long height = 0;
         unsigned long timeoutMs = 0;
         if (!parseNumber(a[1], width) || !parseNumber(a[2], height) ||
             !parseNumber(a[3], timeoutMs)) {
             return usage();
         }
         // The window starts at (0, 0), so its width and height are also its right and bottom
         // edges.
         return showWindow(a[0], RECT{0, 0, static_cast<int>(width), static_cast<int>(height)},
                           Showing::Plain, static_cast<DWORD>(timeoutMs));
     }},
    {"notice", "CAPTION X Y W H TIMEOUT_MS topmost|foreground",
     "as parent, at (X, Y): a topmost window shown without taking\n"
     "the focus, as a notification is, or a window that takes the\n"
     "foreground\n",
     7, 7,
     [](Arguments a) {
         // Holds X, Y, W, H and TIMEOUT_MS in that order, read from a[1] to a[5]; a[0] is the
         // caption and a[6] the way of showing.
         unsigned long n[5] = {};
         for (int i = 0; i < 5; ++i) {
             if (!parseNumber(a[1 + i], n[i])) {
                 return usage();
             }
         }
         const std::wstring how = a[6];
         // Rejected here, because the choice further down treats every word but "topmost" as
         // "foreground".
         if (how != L"topmost" && how != L"foreground") {
             return usage();
         }
         // The right and bottom edges are sums: 100 50 300 80 gives {100, 50, 400, 130}, and
         // showWindow subtracts to get the size back. The sums are unsigned and wrap, so X = -100
         // with W = 300 still gives a right edge of 200.
         const RECT place{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]),
                          static_cast<LONG>(n[0] + n[2]), static_cast<LONG>(n[1] + n[3])};
         return showWindow(
             a[0], place,
             how == L"topmost" ? Showing::TopmostWithoutFocus : Showing::TakingForeground,
             static_cast<DWORD>(n[4]));
     }},
    {"set-display-mode", "W H", "change the display mode to W x H for this session only\n", 2, 2,
     [](Arguments a) {
         unsigned long width = 0;
         unsigned long height = 0;
         if (!parseNumber(a[0], width) || !parseNumber(a[1], height)) {
             return usage();
         }
         return setDisplayMode(width, height);
     }},
    {"handle", "CAPTION",
     "print the handle of the top-level window titled CAPTION as a\n"
     "decimal number; exit 1 if there is none\n",
     1, 1, [](Arguments a) { return windowHandle(a[0]); }},
    {"desktop-handle", "", "print the handle of the desktop window as a decimal number\n", 0, 0,
     [](Arguments) { return desktopHandle(); }},
    {"terminate", "NAME",
     "TerminateProcess every process running the executable NAME\n"
     "(any case) with exit code 1; print \"N T\": how many, and the\n"
     "Unix time in ms just before the first; exit 1 if none\n",
     1, 1, [](Arguments a) { return terminateProcesses(a[0]); }},
    {"wait-gone", "TIMEOUT_MS NAME...",
     "look at the process list every 5 ms until no process runs any\n"
     "of the executables NAME; print \"NAME T\" for each, T being the\n"
     "Unix time in ms at which its last process was seen gone; exit\n"
     "124 if some still run after TIMEOUT_MS\n",
     2, 1 + kMostWaitedNames,
     [](Arguments a) {
         unsigned long timeoutMs = 0;
         if (!parseNumber(a[0], timeoutMs)) {
             return usage();
         }
         // The names start after the timeout, hence one less in the count and the array moved on
         // by one. The table's upper limit of 1 + kMostWaitedNames is this timeout plus as many
         // names as waitGone has room for.
         return waitGone(static_cast<DWORD>(timeoutMs), a.count - 1, a.values + 1);
     }},
    {"child", "CAPTION PARENT",
     "print \"IsChild GetParent-is-PARENT X Y W H\" of the window titled\n"
     "CAPTION inside the top-level window PARENT, its client rectangle\n"
     "in PARENT's client coordinates, then PARENT's client \"W H\"\n",
     2, 2, [](Arguments a) { return childInfo(a[0], a[1]); }},
    {"window-rect", "CAPTION",
     "print the outer rectangle of the top-level window titled\n"
     "CAPTION as \"LEFT TOP RIGHT BOTTOM\"; exit 1 if there is none\n",
     1, 1, [](Arguments a) { return windowRect(a[0]); }},
    {"close-box", "CAPTION",
     "post what the close box sends (WM_SYSCOMMAND, SC_CLOSE) to the\n"
     "top-level window titled CAPTION; exit 1 if there is none\n",
     1, 1, [](Arguments a) { return pressCloseBox(a[0]); }},
    {"record", "FILE [ARGS..]",
     "write ARGS, one a line, to FILE: a stand-in program for\n"
     "handlers the tests register\n",
     1, kAny, [](Arguments a) { return record(a[0], a.count - 1, a.values + 1); }},
    {"monitors", "",
     "print each monitor as \"LEFT TOP RIGHT BOTTOM primary|other\",\n"
     "the primary first, then \"dpi N\" (LOGPIXELSX of the screen)\n",
     0, 0, [](Arguments) { return listMonitors(); }},
    {"children", "CAPTION",
     "print each child window of the top-level window titled\n"
     "CAPTION as \"CLASS X Y W H\", its place in the parent's client\n"
     "area, then \"client X Y W H\": the client area on the screen\n",
     1, 1, [](Arguments a) { return listChildren(a[0]); }},
    {"post", "CAPTION MESSAGE",
     "post the message (a decimal number, both parameters 0) to the\n"
     "top-level window titled CAPTION; exit 1 if there is none\n",
     2, 2,
     [](Arguments a) {
         unsigned long message = 0;
         return parseNumber(a[1], message) ? postMessage(a[0], static_cast<UINT>(message))
                                           : usage();
     }},
    {"cursor", "", "print the cursor position (GetCursorPos) as \"X Y\"\n", 0, 0,
     [](Arguments) { return cursorPosition(); }},
    {"windows-of", "NAME...",
     "print each visible top-level window of the processes running\n"
     "the executables NAME, topmost first, as\n"
     "\"LEFT TOP RIGHT BOTTOM FLAGS [CAPTION]\",\n"
     "FLAGS the letters of what it is: p pop-up, b border or caption,\n"
     "t topmost, w tool window (no task-bar button), n no activation,\n"
     "f the foreground window; exit 1 if there is none\n",
     1, kAny, [](Arguments a) { return windowsOf(a.count, a.values); }},
    {"texts", "CAPTION",
     "print the text of every visible control of the enabled\n"
     "top-level window titled CAPTION, one a line (UTF-8, line\n"
     "breaks as blanks), a list view's rows as \"row: TEXT\", a\n"
     "tree view's items as \"item: [STATE] TEXT\", STATE being the\n"
     "index of the item's state image (its check box);\n"
     "exit 1 if there is no such window\n",
     1, 1, [](Arguments a) { return windowTexts(a[0]); }},
    {"click", "CAPTION TEXT",
     "press the visible, enabled button TEXT (without its & mark)\n"
     "of the enabled top-level window titled CAPTION; exit 1 if\n"
     "there is none\n",
     2, 2, [](Arguments a) { return clickButton(a[0], a[1]); }},
    {"file-version", "FILE NAME",
     "print the string NAME of FILE's version record (language\n"
     "0409, code page 1200 or 1252); exit 1 if it has none\n",
     2, 2, [](Arguments a) { return fileVersionString(a[0], a[1]); }},
};

// Each command's synopsis takes the first 23 columns after the indent, or a line of its own.
void printHelp(FILE* to) {
    // An int, because the * in the format strings below takes its width as one.
    constexpr int kSynopsisColumns = 23;
    std::fputs("usage: varnolt_probe COMMAND [ARGS]\n\n", to);
    for (const Command& command : kCommands) {
        std::string synopsis = command.name;
        if (*command.synopsis != '\0') {
            synopsis += std::string(" ") + command.synopsis;
        }
        // A synopsis of 23 characters or more would run into the help text. "run PATH
        // [TIMEOUT_MS]" has 21 and is padded on the same line; "exec TIMEOUT_MS PATH [ARGS..]" has
        // 29, so its help begins on the next line.
        const bool ownLine = synopsis.size() >= kSynopsisColumns;
        // The width pads a short synopsis but does not cut a long one.
        std::fprintf(to, "  %-*s", kSynopsisColumns, synopsis.c_str());
        if (ownLine) {
            std::fprintf(to, "\n  %-*s", kSynopsisColumns, "");
        }
        // Walks through the help text one line at a time without copying it: strcspn finds the
        // length up to the next line break, and the precision in the format stops the output
        // there.
        for (const char* line = command.help; *line != '\0';) {
            const std::size_t length = std::strcspn(line, "\n");
            std::fprintf(to, "%.*s\n", static_cast<int>(length), line);
            line += length;
            if (*line == '\n') {
                ++line;
            }
            // The indent for a further line is written only if there is one; otherwise the closing
            // line break of each help text would leave a line of blanks behind it.
            if (*line != '\0') {
                std::fprintf(to, "  %-*s", kSynopsisColumns, "");
            }
        }
    }
    std::fputs(
        "\n"
        "Exit codes: 0 done, 1 no such window, 2 usage, 3 a Win32 call failed (stderr says\n"
        "which), 124 and 125 as above.\n",
        to);
}

// Looks up the command named by the first argument and returns its exit code. No command, an
// unknown one or a wrong number of arguments all end in the usage text and kExitUsage.
int dispatch(int argc, wchar_t** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::wstring name = argv[1];
    if (name == L"--help" || name == L"-h") {
        printHelp(stdout);
        return 0;
    }
    // Skips the program's own name and the command's, so a[0] in a handler is the first word after
    // the command.
    const Arguments arguments{argc - 2, argv + 2};
    for (const Command& command : kCommands) {
        // The table's names are plain ASCII, so widening them character by character gives the
        // same text. The comparison is exact, upper and lower case included.
        if (name != std::wstring(command.name, command.name + std::strlen(command.name))) {
            continue;
        }
        // For example, wait-gone with a timeout but no name has a count of 1, below its 2, and
        // never reaches its handler. kAny is -1 and has to be tested first, or every count would
        // exceed it.
        if (arguments.count < command.fewestArguments ||
            (command.mostArguments != kAny && arguments.count > command.mostArguments)) {
            return usage();
        }
        return command.run(arguments);
    }
    return usage();
}

}  // namespace

// Writes to stderr, so a caller reading a command's result from stdout does not get the help in
// its place; --help prints the same text to stdout and exits with 0. It returns the exit code so
// that handlers can write return usage().
int usage() {
    printHelp(stderr);
    return kExitUsage;
}

// Call it straight after the failed call, before any clean-up: another Win32 call in between may
// replace the error that GetLastError returns. desktopPixel, for one, calls it before releasing
// its objects.
int systemError(const char* call) {
    std::fprintf(stderr, "varnolt_probe: %s failed, error %lu\n", call, GetLastError());
    return kExitSystemError;
}

// Accepts a text only if all of it is a decimal number: "60000" passes, "12x" fails because
// reading stops at the x. value is written in either case, so it means something only when the
// result is true. A number too large for unsigned long is read as ULONG_MAX and accepted.
bool parseNumber(const wchar_t* text, unsigned long& value) {
    wchar_t* end = nullptr;
    value = std::wcstoul(text, &end, 10);
    // An empty text needs its own test: wcstoul then leaves end at the terminating zero, just as
    // after a complete number.
    return *text != L'\0' && *end == L'\0';
}

// The wall clock shared by waitGone and terminateProcesses, so the times they print can be
// subtracted from each other even between two runs of the probe.
unsigned long long unixTimeMs() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // The two 32-bit halves are joined; the cast comes before the shift, as shifting a 32-bit
    // value by 32 would be undefined. A tick count of 116444736000000000, the start of 1970, comes
    // out as 0.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return ticks / 10000 - 11644473600000ull;  // 100 ns since 1601 to ms since 1970
}

// Converts in two calls, the first only measuring. With -1 as the length the text is read up to
// its first zero character, and the count includes the terminator: "é" measures 3 and gives a
// string of 2 bytes. A failed measurement gives 0 and thus an empty string.
std::string toUtf8(const std::wstring& text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), bytes, nullptr, nullptr);
    }
    return utf8;
}

}  // namespace varnolt::probe

int main() {
    // Rectangles and sizes in the screen's real pixels at every dots-per-inch setting, as the
    // host, which is DPI-aware, sees them.
    SetProcessDPIAware();
    int argc = 0;
    // The arguments are taken from the wide command line, because main's own would be in the ANSI
    // code page and could lose characters of a caption or a path.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return varnolt::probe::systemError("CommandLineToArgvW");
    }
    const int result = varnolt::probe::dispatch(argc, argv);
    // The array and its strings are one block, freed with a single call, and only after dispatch,
    // since the handlers' arguments point into it.
    LocalFree(argv);
    std::fflush(stdout);
    return result;
}
