// The fit modes' arithmetic and stb's resampler.
#include "picture_fit.h"

#include <algorithm>
#include <cmath>

#include "effect_geometry.h"

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace varnolt {
namespace {

// Resamples the part [s0, s1] x [t0, t1] (fractions of the width and height) of src into dst.
void resizeRegion(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst,
                  int dstWidth, int dstHeight, int dstStride, float s0, float t0, float s1,
                  float t1) {
    // Linear light, so that a fine pattern keeps its brightness when it is averaged away.
    stbir_resize_region(src, srcWidth, srcHeight, srcWidth * 3, dst, dstWidth, dstHeight, dstStride,
                        STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                        STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                        STBIR_COLORSPACE_SRGB, nullptr, s0, t0, s1, t1);
}

// The size the whole picture is scaled to.
std::pair<double, double> scaledSize(int uprightWidth, int uprightHeight, Fit fit) {
    const double across = static_cast<double>(kFrameWidth) / uprightWidth;
    const double down = static_cast<double>(kFrameHeight) / uprightHeight;
    const double scale = fit == Fit::cover ? std::max(across, down) : std::min(across, down);
    return {uprightWidth * scale, uprightHeight * scale};
}

}  // namespace

NeededSize fitNeeds(Fit fit) {
    return [fit](int width, int height) {
        const auto [w, h] = scaledSize(width, height, fit);
        return std::pair{static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
    };
}

Pixels fitPicture(const PictureFile& picture, Fit fit) {
    Pixels frame{kFrameWidth, kFrameHeight,
                 std::vector<unsigned char>(static_cast<std::size_t>(kFramePixels) * 3, 0)};
    if (picture.width() <= 0 || picture.height() <= 0) {
        return frame;
    }
    const auto [scaledWidth, scaledHeight] =
        scaledSize(picture.fullWidth(), picture.fullHeight(), fit);
    if (fit == Fit::cover) {
        // The frame is the middle of the scaled picture: a window of these fractions of it.
        const float s = static_cast<float>((1 - kFrameWidth / scaledWidth) / 2);
        const float t = static_cast<float>((1 - kFrameHeight / scaledHeight) / 2);
        resizeRegion(picture.pixels().data(), picture.width(), picture.height(), frame.bytes.data(),
                     kFrameWidth, kFrameHeight, kFrameWidth * 3, std::max(0.0f, s),
                     std::max(0.0f, t), std::min(1.0f, 1 - s), std::min(1.0f, 1 - t));
        return frame;
    }
    const int width = std::clamp(static_cast<int>(std::lround(scaledWidth)), 1, kFrameWidth);
    const int height = std::clamp(static_cast<int>(std::lround(scaledHeight)), 1, kFrameHeight);
    const int left = (kFrameWidth - width) / 2;
    const int top = (kFrameHeight - height) / 2;
    unsigned char* corner =
        frame.bytes.data() + (static_cast<std::size_t>(top) * kFrameWidth + left) * 3;
    resizeRegion(picture.pixels().data(), picture.width(), picture.height(), corner, width, height,
                 kFrameWidth * 3, 0, 0, 1, 1);
    return frame;
}

void resizePixels(const Pixels& src, Pixels* dst) {
    dst->bytes.resize(static_cast<std::size_t>(dst->width) * dst->height * 3);
    resizeRegion(src.bytes.data(), src.width, src.height, dst->bytes.data(), dst->width,
                 dst->height, dst->width * 3, 0, 0, 1, 1);
}

}  // namespace varnolt
