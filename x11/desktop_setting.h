// The user's grabDesktopImages setting, which says whether a screen saver may burn what was on
// the screen: a privacy switch, read from the screen-saver daemon's documented files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace varnolt {

// The value that text (a ~/.xscreensaver file, "grabDesktopImages: True", or an app-defaults
// resource file, "*grabDesktopImages: False") gives the setting, the last such line winning;
// nothing when it does not name it or gives a value that is no truth value.
std::optional<bool> grabDesktopImagesIn(const std::string& text);

// The most of a settings file that is read: the daemon writes a few tens of kilobytes, and a
// setting further on is not seen (off, then, unless the app-defaults file turns it on).
constexpr std::size_t kMostSettingsBytes = 4 << 20;

// The setting as ~/.xscreensaver gives it, else the app-defaults file, else off: off is what
// Debian ships, and it is the safe side of a privacy switch. home may be empty. A file that
// is no plain file (a folder, a FIFO, a device) counts as absent.
bool grabDesktopImages(const std::string& home,
                       const std::string& appDefaultsPath = "/etc/X11/app-defaults/XScreenSaver");

}  // namespace varnolt
