// Reading grabDesktopImages from the daemon's files. Both are lines of `name: value`; a
// resource file's names carry a class or a wildcard before the setting's name.
#include "desktop_setting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <sstream>

namespace varnolt {
namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Xlib's resource converter takes these for a Boolean, in any case.
std::optional<bool> truthValue(const std::string& text) {
    const std::string value = lowered(text);
    if (value == "true" || value == "yes" || value == "on" || value == "1") {
        return true;
    }
    if (value == "false" || value == "no" || value == "off" || value == "0") {
        return false;
    }
    return std::nullopt;
}

std::optional<bool> settingInFile(const std::string& path) {
    // Only a plain file is read, and only its start: a FIFO would block the start-up, and
    // /dev/zero or a file of gigabytes without a line end would fill the memory.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::string text;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        char chunk[65536];
        ssize_t got = 0;
        while (text.size() < kMostSettingsBytes &&
               (got = read(fd, chunk, std::min(sizeof chunk, kMostSettingsBytes - text.size()))) >
                   0) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return grabDesktopImagesIn(text);
}

}  // namespace

std::optional<bool> grabDesktopImagesIn(const std::string& text) {
    static const std::string kName = "grabdesktopimages";
    std::optional<bool> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string entry = trimmed(line);
        if (entry.empty() || entry[0] == '!' || entry[0] == '#') {
            continue;
        }
        const std::size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        // The name alone, or after '*' or '.' (XScreenSaver.grabDesktopImages,
        // *grabDesktopImages), but not as the end of a longer name.
        const std::string name = lowered(trimmed(entry.substr(0, colon)));
        if (name.size() < kName.size() ||
            name.compare(name.size() - kName.size(), kName.size(), kName) != 0) {
            continue;
        }
        const std::size_t before = name.size() - kName.size();
        if (before > 0 && name[before - 1] != '*' && name[before - 1] != '.') {
            continue;
        }
        if (const std::optional<bool> value = truthValue(trimmed(entry.substr(colon + 1)))) {
            found = value;
        }
    }
    return found;
}

bool grabDesktopImages(const std::string& home, const std::string& appDefaultsPath) {
    if (!home.empty()) {
        if (const std::optional<bool> user = settingInFile(home + "/.xscreensaver")) {
            return *user;
        }
    }
    return settingInFile(appDefaultsPath).value_or(false);
}

}  // namespace varnolt
