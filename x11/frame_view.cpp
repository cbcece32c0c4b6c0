// The window's view of the frame.
#include "frame_view.h"

namespace varnolt {

FrameView viewOf(int windowWidth, int windowHeight) {
    return {windowWidth, windowHeight, containedBox(windowWidth, windowHeight)};
}

// The map takes a window point to a frame point, so each scale is box over window and both window
// sizes must be non-zero. A box 1024 wide shown in a window 2048 wide gives scaleX 0.5: window x
// 100 reads frame x 50 + left.
ViewTransform transformOf(const FrameView& view) {
    return {static_cast<double>(view.box.width) / view.windowWidth,
            static_cast<double>(view.box.height) / view.windowHeight,
            static_cast<double>(view.box.left), static_cast<double>(view.box.top)};
}

NearestSamples nearestSamplesOf(const FrameView& view) {
    // Window pixel i covers [i, i + 1); its centre lands at (2i + 1) / 2 * box / window.
    auto samples = [](int count, int boxStart, int boxSize) {
        std::vector<int32_t> at(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The doubled form keeps the half pixel in whole numbers, and the division rounds
            // down, so the last index stays inside the box: 2048 columns over a box of 1024 end at
            // 4095 * 1024 / 4096 = 1023.
            at[i] = boxStart + static_cast<int32_t>((2 * static_cast<int64_t>(i) + 1) * boxSize /
                                                    (2 * static_cast<int64_t>(count)));
        }
        return at;
    };
    return {samples(view.windowWidth, view.box.left, view.box.width),
            samples(view.windowHeight, view.box.top, view.box.height)};
}

}  // namespace varnolt
