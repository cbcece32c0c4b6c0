// Bringing a picture to the effect's 1024 x 768 frame, or to a box inside it, and saved frames
// to the size asked for, with stb's resampler (Mitchell down, Catmull-Rom up, in linear light).
#pragma once

#include <cstdint>
#include <vector>

#include "effect_geometry.h"
#include "fit_mode.h"
#include "picture_file.h"

namespace varnolt {

// Pixels of 3 bytes, rows top first without gaps.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
};

// A rectangle of the frame, in frame pixels.
struct FrameBox {
    int left = 0;
    int top = 0;
    int width = kFrameWidth;
    int height = kFrameHeight;

    bool operator==(const FrameBox& other) const {
        return left == other.left && top == other.top && width == other.width &&
               height == other.height;
    }
};

// Where something of width x height lands when scaled to fit inside box, centred: the fit of
// --fit contain, and the part of the frame that a window of that size shows.
FrameBox containedBox(int width, int height, const FrameBox& box = FrameBox{});

// --fit contain or cover: the size a picture of the given upright size is scaled to (for
// cover, larger than the box on one side), which is what the loader may shrink it to.
NeededSize fitNeeds(Fit fit, const FrameBox& box = FrameBox{});
// The picture, read whole (perhaps shrunk while decoding), scaled into a black frame of
// 1024 x 768 pixels in its byte order, by the proportions of its full size.
Pixels fitPicture(const PictureFile& picture, Fit fit);
// The same for width x height pixels of a picture whose full size is fullWidth x fullHeight,
// scaled into box of the black frame (contain: inside it, centred; cover: filling it, its
// middle kept). Pixels that need no scaling are copied as they are.
Pixels fitPixels(const unsigned char* pixels, int width, int height, int fullWidth, int fullHeight,
                 Fit fit, const FrameBox& box = FrameBox{});

// Resamples src into dst's size (both 3 bytes a pixel, the same byte order).
void resizePixels(const Pixels& src, Pixels* dst);

}  // namespace varnolt
