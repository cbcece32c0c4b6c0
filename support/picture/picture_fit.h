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

// --fit contain or cover: the size a picture of the given upright size is scaled to (for
// cover, larger than the frame on one side), which is what the loader may shrink it to.
NeededSize fitNeeds(Fit fit);
// The picture, read whole (perhaps shrunk while decoding), scaled into a black frame of
// 1024 x 768 pixels in its byte order, by the proportions of its full size.
Pixels fitPicture(const PictureFile& picture, Fit fit);

// Resamples src into dst's size (both 3 bytes a pixel, the same byte order).
void resizePixels(const Pixels& src, Pixels* dst);

}  // namespace varnolt
