// Values that live for the whole run of the host and that its windows share.
#pragma once

#include <cstdint>
#include <string>

namespace varnolt {

struct HostValues {
    std::wstring argumentText;
    wchar_t commandLetter = 0;  // 0: the argument text has fewer than two characters
    int32_t cursorCount = 0;    // the display count of the last ShowCursor call
    // A point in pixels: the saver window's parked cursor, or the credits dialog's zoom point.
    int16_t savedCursorX = 0;
    int16_t savedCursorY = 0;
};

extern HostValues hostValues;

}  // namespace varnolt
