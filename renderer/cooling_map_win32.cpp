// The cooling map read from the program's bitmap resource 106 through GDI.
#include "renderer_win32.h"

#include <windows.h>

namespace varnolt {

namespace {

constexpr int kCoolingBitmapId = 106;

}  // namespace

CoolingMap loadCoolingMap() {
    CoolingMap map;
    HANDLE image = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kCoolingBitmapId),
                              IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!image) {
        return map;
    }
    HBITMAP bitmap = static_cast<HBITMAP>(image);
    BITMAP info = {};
    HDC dc = nullptr;
    if (GetObjectA(bitmap, sizeof(info), &info) == 0 || !(dc = CreateCompatibleDC(nullptr))) {
        // A texel read through no device context would come back CLR_INVALID, far beyond
        // any cooling value: the map stays empty instead.
        DeleteObject(bitmap);
        return map;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    map.width = info.bmWidth;
    map.height = info.bmHeight;
    map.texels.resize(static_cast<std::size_t>(map.width) * map.height);
    for (int x = 0; x < map.width; ++x) {
        for (int y = 0; y < map.height; ++y) {
            map.texels[static_cast<std::size_t>(y) * map.width + x] = GetPixel(dc, x, y);
        }
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return map;
}

}  // namespace varnolt
