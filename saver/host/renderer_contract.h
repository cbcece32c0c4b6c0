// The whole contract between the host and the renderer: the renderer is the program file
// "Varnolt.dll" in the host's folder, a running one is known by that file name alone, and the
// host runs the one it starts in a job of a name the renderer can find.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace varnolt {

inline constexpr char kRendererFileName[] = "Varnolt.dll";

// The name of the job a host puts its renderer in, after the host's process identifier. The
// renderer opens it to learn that its parent is the host that started it, and by holding it
// open outlives a host that dies, long enough to give the display back itself.
inline std::wstring rendererJobName(uint32_t hostProcessId) {
    return L"Local\\Varnolt.Renderers." + std::to_wstring(hostProcessId);
}

// The renderer's path: the host's folder, a backslash and the file name.
std::wstring rendererPath(std::wstring_view hostFolder);

// Whether a process list's executable-name field (capacity characters, text up to the first
// NUL or the end of the field) names the renderer, ignoring case; a folder in front does not
// match.
bool isRendererName(const char* field, std::size_t capacity);

}  // namespace varnolt
