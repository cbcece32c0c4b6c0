// What the host reads from its command line: the argument text, its command letter and the
// preview's parent window handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnolt {

// The command line after the program's own name (quoted or not), without the blanks that
// separate the two.
std::wstring argumentText(std::wstring_view commandLine);

// The second character of the upper-cased argument text, or 0 when the text is shorter.
wchar_t commandLetter(std::wstring_view argumentText);

// The number written from the fourth character of the argument text on, rounded halves to even:
// 0 when there is no number, nothing when it does not fit 32 bits.
std::optional<int32_t> readParentHandle(std::wstring_view argumentText);

}  // namespace varnolt
