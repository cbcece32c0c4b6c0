// The effect object: its one-time set-up and the frame driver.
#include "burn_effect.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "fire_palette.h"
#include "mesh.h"

namespace varnolt {

namespace {

// w * h * 3 bytes, or 0 when the size is empty or does not fit in memory's address range.
std::size_t packedSize(int w, int h) {
    if (w <= 0 || h <= 0) {
        return 0;
    }
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / 3;
    if (static_cast<std::size_t>(w) > limit / static_cast<std::size_t>(h)) {
        return 0;
    }
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
}

}  // namespace

BurnEffect::BurnEffect(const PerformanceCounter& counter, const EffectKernels& kernels)
    : timer(counter), kernels(kernels) {}

// The planes and tables are allocated by their containers; should memory run out, the
// std::bad_alloc ends the renderer, which cannot burn without them.
int BurnEffect::init(uint32_t* frame, const DesktopPicture& desktop, CoolingMap coolingMap) {
    timer.reset();
    rowOffset1024.resize(kPlaneHeight);
    rowOffset512.resize(kPlaneHeight);
    for (int y = 0; y < kPlaneHeight; ++y) {
        rowOffset1024[y] = y * kFrameWidth;
        rowOffset512[y] = y * kPlaneWidth;
    }
    cells.active.fill(1);
    buildFirePalette(firePalette);
    initMesh(mesh);
    cooling = std::move(coolingMap);

    desktopWidth = desktop.width();
    desktopHeight = desktop.height();
    const std::size_t size = packedSize(desktopWidth, desktopHeight);
    if (size == 0) {
        desktopWidth = desktopHeight = 0;
    }
    // A picture that copies nothing burns as black.
    desktopPixels.assign(size, 0);
    if (size != 0) {
        desktop.copyPixelsTo(desktopPixels.data());
    }

    // Only the top-left 1024 x 768 pixels are shown; where the picture ends the frame is black.
    desktopFrame.assign(kFramePixels, 0);
    const int rows = std::min(desktopHeight, kFrameHeight);
    const int columns = std::min(desktopWidth, kFrameWidth);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* src = desktopPixels.data() + static_cast<std::size_t>(y) * desktopWidth * 3;
        uint32_t* dst = desktopFrame.data() + y * kFrameWidth;
        for (int x = 0; x < columns; ++x, src += 3) {
            dst[x] = static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[1]) << 8 | src[0];
        }
    }
    copyDesktopToFrame(desktopFrame.data(), frame);
    return 0;
}

}  // namespace varnolt
