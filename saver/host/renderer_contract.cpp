#include "renderer_contract.h"

#include <cstring>

namespace varnolt {

std::wstring rendererPath(std::wstring_view hostFolder) {
    std::wstring path(hostFolder);
    path += L'\\';
    for (const char* c = kRendererFileName; *c != '\0'; ++c) {
        path += static_cast<wchar_t>(*c);
    }
    return path;
}

bool isRendererName(const char* field, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity && field[length] != '\0') {
        ++length;
    }
    const std::size_t expected = sizeof kRendererFileName - 1;
    if (length != expected) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        auto lower = [](char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(field[i]) != lower(kRendererFileName[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace varnolt
