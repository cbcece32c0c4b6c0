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
void BurnEffect::init(uint32_t* frame, const DesktopPicture& desktop, CoolingMap coolingMap) {
    timer.reset();
    cells.active.fill(1);
    buildFirePalette(firePalette);
    initMesh(mesh);
    cooling = std::move(coolingMap);

    // The picture's packed copy serves only to fill desktopFrame.
    int width = desktop.width();
    int height = desktop.height();
    const std::size_t size = packedSize(width, height);
    if (size == 0) {
        width = height = 0;
    }
    // A picture that copies nothing burns as black.
    std::vector<unsigned char> pixels(size, 0);
    if (size != 0) {
        desktop.copyPixelsTo(pixels.data());
    }

    // Only the top-left 1024 x 768 pixels are shown; where the picture ends the frame is black.
    desktopFrame.assign(kFramePixels, 0);
    const int rows = std::min(height, kFrameHeight);
    const int columns = std::min(width, kFrameWidth);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* src = pixels.data() + static_cast<std::size_t>(y) * width * 3;
        uint32_t* dst = desktopFrame.data() + y * kFrameWidth;
        for (int x = 0; x < columns; ++x, src += 3) {
            dst[x] = static_cast<uint32_t>(src[2]) << 16 | static_cast<uint32_t>(src[1]) << 8 | src[0];
        }
    }
    copyDesktopToFrame(desktopFrame.data(), frame);
}

}  // namespace varnolt
