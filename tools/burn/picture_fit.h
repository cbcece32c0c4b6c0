// Bringing a picture to the effect's 1024 x 768 frame, and saved frames to the size asked
// for, with stb's resampler (Mitchell down, Catmull-Rom up, in linear light).
#pragma once

#include <cstdint>
#include <vector>

#include "burn_options.h"
#include "picture_file.h"

namespace varnolt {

// Pixels of 3 bytes, rows top first without gaps.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
};

// What --fit contain or cover needs of a picture whose upright size is given: the size it is
// scaled to (for cover, larger than the frame on one side). It also notes that size, so that
// fitPicture later works from the picture's true proportions, not from a shrunk copy's.
class FitPlan {
public:
    explicit FitPlan(Fit fit) : fit_(fit) {}
    NeededSize needed();
    // The picture, as read whole (perhaps shrunk while decoding), scaled into a black frame of
    // 1024 x 768 pixels in its byte order.
    Pixels fitPicture(const PictureFile& picture) const;

private:
    void plan(int uprightWidth, int uprightHeight);

    Fit fit_;
    double scaledWidth_ = 0;  // the whole picture's size once scaled
    double scaledHeight_ = 0;
};

// Resamples src into dst's size (both 3 bytes a pixel, the same byte order).
void resizePixels(const Pixels& src, Pixels* dst);

}  // namespace varnolt
