// The fit modes' arithmetic and stb's resampler.
#include "picture_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>

namespace varnolt {
namespace {

// Resamples the part [s0, s1] x [t0, t1] (fractions of the width and height) of src into dst.
void resizeRegion(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst,
                  int dstWidth, int dstHeight, int dstStride, float s0, float t0, float s1,
                  float t1) {
    // A picture already of the size asked for stays as it is: the resampler would soften it.
    if (s0 == 0 && t0 == 0 && s1 == 1 && t1 == 1 && srcWidth == dstWidth &&
        srcHeight == dstHeight) {
        for (int y = 0; y < srcHeight; ++y) {
            std::memcpy(dst + static_cast<std::size_t>(y) * dstStride,
                        src + static_cast<std::size_t>(y) * srcWidth * 3,
                        static_cast<std::size_t>(srcWidth) * 3);
        }
        return;
    }
    // Linear light, so that a fine pattern keeps its brightness when it is averaged away.
    stbir_resize_region(src, srcWidth, srcHeight, srcWidth * 3, dst, dstWidth, dstHeight, dstStride,
                        STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                        STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                        STBIR_COLORSPACE_SRGB, nullptr, s0, t0, s1, t1);
}

// The size the whole picture is scaled to.
std::pair<double, double> scaledSize(int uprightWidth, int uprightHeight, Fit fit,
                                     const FrameBox& box) {
    const double across = static_cast<double>(box.width) / uprightWidth;
    const double down = static_cast<double>(box.height) / uprightHeight;
    const double scale = fit == Fit::Cover ? std::max(across, down) : std::min(across, down);
    return {uprightWidth * scale, uprightHeight * scale};
}

}  // namespace

FrameBox containedBox(int width, int height, const FrameBox& box) {
    if (width <= 0 || height <= 0) {
        return box;
    }
    const auto [scaledWidth, scaledHeight] = scaledSize(width, height, Fit::Contain, box);
    const int w = std::clamp(static_cast<int>(std::lround(scaledWidth)), 1, box.width);
    const int h = std::clamp(static_cast<int>(std::lround(scaledHeight)), 1, box.height);
    return {box.left + (box.width - w) / 2, box.top + (box.height - h) / 2, w, h};
}

NeededSize fitNeeds(Fit fit, const FrameBox& box) {
    return [fit, box](int width, int height) {
        const auto [w, h] = scaledSize(width, height, fit, box);
        return std::pair{static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
    };
}

Pixels fitPicture(const PictureFile& picture, Fit fit) {
    return fitPixels(picture.pixels().data(), picture.width(), picture.height(),
                     picture.fullWidth(), picture.fullHeight(), fit);
}

Pixels fitPixels(const unsigned char* pixels, int width, int height, int fullWidth, int fullHeight,
                 Fit fit, const FrameBox& box) {
    Pixels frame{kFrameWidth, kFrameHeight,
                 std::vector<unsigned char>(static_cast<std::size_t>(kFramePixels) * 3, 0)};
    if (width <= 0 || height <= 0 || fullWidth <= 0 || fullHeight <= 0) {
        return frame;
    }
    auto cornerOf = [&](int left, int top) {
        return frame.bytes.data() + (static_cast<std::size_t>(top) * kFrameWidth + left) * 3;
    };
    if (fit == Fit::Cover) {
        // The box is the middle of the scaled picture: a window of these fractions of it.
        const auto [scaledWidth, scaledHeight] = scaledSize(fullWidth, fullHeight, fit, box);
        const float s = static_cast<float>((1 - box.width / scaledWidth) / 2);
        const float t = static_cast<float>((1 - box.height / scaledHeight) / 2);
        resizeRegion(pixels, width, height, cornerOf(box.left, box.top), box.width, box.height,
                     kFrameWidth * 3, std::max(0.0f, s), std::max(0.0f, t), std::min(1.0f, 1 - s),
                     std::min(1.0f, 1 - t));
        return frame;
    }
    const FrameBox inside = containedBox(fullWidth, fullHeight, box);
    resizeRegion(pixels, width, height, cornerOf(inside.left, inside.top), inside.width,
                 inside.height, kFrameWidth * 3, 0, 0, 1, 1);
    return frame;
}

void resizePixels(const Pixels& src, Pixels* dst) {
    dst->bytes.resize(static_cast<std::size_t>(dst->width) * dst->height * 3);
    resizeRegion(src.bytes.data(), src.width, src.height, dst->bytes.data(), dst->width,
                 dst->height, dst->width * 3, 0, 0, 1, 1);
}

void resizeKeepingAspect(const Pixels& src, Pixels* dst) {
    const FrameBox inside = containedBox(src.width, src.height, {0, 0, dst->width, dst->height});
    // A size within a pixel of the proportions (-s 1023x768, -s 100x77) is filled: a bar of one
    // pixel would only look like a fault.
    if (inside.width >= dst->width - 1 && inside.height >= dst->height - 1) {
        resizePixels(src, dst);
        return;
    }
    dst->bytes.assign(static_cast<std::size_t>(dst->width) * dst->height * 3, 0);
    unsigned char* corner =
        dst->bytes.data() + (static_cast<std::size_t>(inside.top) * dst->width + inside.left) * 3;
    resizeRegion(src.bytes.data(), src.width, src.height, corner, inside.width, inside.height,
                 dst->width * 3, 0, 0, 1, 1);
}

}  // namespace varnolt
