// How a window shows the effect's 1024 x 768 frame: the box of the frame where a picture of
// the window's shape lands, scaled to fill the window, so that the desktop stays in place.
#pragma once

#include <cstdint>
#include <vector>

#include "picture_fit.h"

namespace varnolt {

struct FrameView {
    int windowWidth = kFrameWidth;
    int windowHeight = kFrameHeight;
    FrameBox box;

    bool scaled() const { return box.width != windowWidth || box.height != windowHeight; }
};

FrameView viewOf(int windowWidth, int windowHeight);

// The affine map from a window point to the frame point it shows, as RENDER's transform
// takes it: frame x = scaleX * window x + left, and the same down.
struct ViewTransform {
    double scaleX = 1;
    double scaleY = 1;
    double left = 0;
    double top = 0;
};
ViewTransform transformOf(const FrameView& view);

// The frame column of each window column and the frame row of each window row, nearest to the
// window pixel's centre: scaling on the client, where the server has no RENDER.
struct NearestSamples {
    std::vector<int32_t> columns;
    std::vector<int32_t> rows;
};
NearestSamples nearestSamplesOf(const FrameView& view);

}  // namespace varnolt
