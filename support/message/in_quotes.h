// A path, option or argument as the messages show it: in single quotes, so that a name with
// spaces, or an empty one, reads as one.
#pragma once

#include <string>

namespace varnolt {

// Not `quoted`: with <iomanip> in the same file, std::quoted would be found beside it for a
// std::string argument, and the call would be ambiguous.
inline std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

}  // namespace varnolt
