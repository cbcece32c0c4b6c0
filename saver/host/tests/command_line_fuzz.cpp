// libFuzzer entry: any bytes, two at a time as one UTF-16 unit, as the host's command line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring commandLine;
    for (size_t i = 0; i + 1 < size; i += 2) {
        commandLine += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    }
    const std::wstring text = varnolt::argumentText(commandLine);
    if (text.size() > commandLine.size()) {
        __builtin_trap();
    }
    varnolt::commandLetter(text);
    varnolt::readParentHandle(text);
    varnolt::readParentHandle(commandLine);
    return 0;
}
