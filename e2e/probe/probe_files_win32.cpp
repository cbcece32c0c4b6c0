// The probe's commands over files: a stand-in program that records its arguments, and a
// string of a file's version record.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "probe_win32.h"

namespace varnolt::probe {

// Written under another name and renamed, so that a test polling for FILE never reads half of it.
int record(const wchar_t* path, int count, wchar_t** values) {
    const std::wstring partial = std::wstring(path) + L".partial";
    FILE* file = _wfopen(partial.c_str(), L"wb");
    if (file == nullptr) {
        return systemError("_wfopen");
    }
    for (int i = 0; i < count; ++i) {
        std::fprintf(file, "%s\n", toUtf8(values[i]).c_str());
    }
    if (std::fclose(file) != 0) {
        return systemError("fclose");
    }
    return MoveFileExW(partial.c_str(), path, MOVEFILE_REPLACE_EXISTING)
               ? 0
               : systemError("MoveFileEx");
}

int fileVersionString(const wchar_t* path, const wchar_t* name) {
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    std::vector<char> record(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, record.data())) {
        return kExitNo;
    }
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translations), &length) ||
        length < sizeof(Translation)) {
        return kExitNo;
    }
    wchar_t key[128];
    std::swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                  translations[0].codePage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(record.data(), key, reinterpret_cast<void**>(&value), &length) ||
        length == 0) {
        return kExitNo;
    }
    std::printf("%s\n", toUtf8(value).c_str());
    return 0;
}

}  // namespace varnolt::probe
