// The GIF's frames: what changed, its palette, Floyd-Steinberg error diffusion in serpentine
// order over the changed pixels only, and libgd's encoder for the file's blocks.
#include "gif_animation.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <gd.h>

#include "gif_palette.h"

namespace varnolt {
namespace {

// The most a GIF frame's delay field holds; a longer delay continues in empty frames.
constexpr int64_t kLongestDelayCs = 65535;

using Image = std::unique_ptr<gdImage, decltype(&gdImageDestroy)>;

Image paletteImage(int width, int height, const std::vector<uint32_t>& colours, bool transparent) {
    Image image(gdImageCreate(width, height), &gdImageDestroy);
    if (!image) {
        return image;
    }
    for (uint32_t c : colours) {
        gdImageColorAllocate(image.get(), static_cast<int>(c >> 16),
                             static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c & 0xFF));
    }
    if (transparent) {
        gdImageColorTransparent(image.get(), gdImageColorAllocate(image.get(), 0, 0, 0));
    }
    return image;
}

struct Rectangle {
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive; right < left: empty
    int bottom = -1;
    bool empty() const { return right < left; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// How strongly a pixel's error is diffused, in 1/16: fully where the picture is smooth, where
// a palette's steps would show as bands across a gradient, fading to none at an edge or in a
// texture, where they do not show and noise would only cost bytes. The measure is the largest
// change in any channel across the pixel's neighbours, left to right or top to bottom.
int diffusionSixteenths(const Pixels& frame, int x, int y) {
    constexpr int kSmooth = 2;
    constexpr int kRough = 6;
    const int left = std::max(x - 1, 0);
    const int right = std::min(x + 1, frame.width - 1);
    const int up = std::max(y - 1, 0);
    const int down = std::min(y + 1, frame.height - 1);
    auto at = [&](int px, int py) {
        return &frame.bytes[(static_cast<std::size_t>(py) * frame.width + px) * 3];
    };
    int change = 0;
    for (int c = 0; c < 3; ++c) {
        change = std::max(change, std::abs(at(right, y)[c] - at(left, y)[c]));
        change = std::max(change, std::abs(at(x, down)[c] - at(x, up)[c]));
    }
    if (change <= kSmooth) {
        return 16;
    }
    return change >= kRough ? 0 : 16 * (kRough - change) / (kRough - kSmooth);
}

// Floyd-Steinberg over the changed pixels: each one's quantisation error goes on to the
// changed pixels after it, 7/16 along the row, 3/16, 5/16 and 1/16 to the row below, the rows
// taken in alternate directions so that the error does not drift one way. The error a pixel
// receives is held to 6 levels, so that it never reaches for a colour of another part of the
// picture (sparks of the sun's colour in the sky around it). Writes palette indices; unchanged
// pixels get `transparent`.
void dither(const Pixels& frame, const Rectangle& r, const std::vector<uint8_t>& changed,
            const std::vector<uint32_t>& palette, int transparent, gdImage* image) {
    constexpr int kMostError = 6;
    NearestColour nearest(palette);
    const int w = r.width();
    // Errors in 1/16 of a level, with a pixel of margin on either side.
    std::vector<int> here(static_cast<std::size_t>(w + 2) * 3, 0);
    std::vector<int> below(here.size(), 0);
    for (int y = 0; y < r.height(); ++y) {
        const bool forward = y % 2 == 0;
        std::fill(below.begin(), below.end(), 0);
        for (int i = 0; i < w; ++i) {
            const int x = forward ? i : w - 1 - i;
            const std::size_t pixel = static_cast<std::size_t>(r.top + y) * frame.width +
                                      static_cast<std::size_t>(r.left + x);
            if (!changed[pixel]) {
                image->pixels[y][x] = static_cast<unsigned char>(transparent);
                continue;
            }
            const unsigned char* source = &frame.bytes[pixel * 3];
            int* error = &here[static_cast<std::size_t>(x + 1) * 3];
            int wanted[3];
            for (int c = 0; c < 3; ++c) {
                const int received = std::clamp((error[c] + 8) / 16, -kMostError, kMostError);
                wanted[c] = std::clamp(source[c] + received, 0, 255);
            }
            const int index = nearest.nearest(wanted[0], wanted[1], wanted[2]);
            image->pixels[y][x] = static_cast<unsigned char>(index);
            const uint32_t chosen = palette[static_cast<std::size_t>(index)];
            const int share = diffusionSixteenths(frame, r.left + x, r.top + y);
            const int step = forward ? 3 : -3;
            for (int c = 0; c < 3; ++c) {
                const int e =
                    (wanted[c] - static_cast<int>(chosen >> (16 - 8 * c) & 0xFF)) * share / 16;
                error[step + c] += e * 7;
                int* next = &below[static_cast<std::size_t>(x + 1) * 3 + c];
                next[-step] += e * 3;
                next[0] += e * 5;
                next[step] += e;
            }
        }
        std::swap(here, below);
    }
}

}  // namespace

bool GifAnimation::open(const std::string& path, const FrameSchedule& schedule, int width,
                        int height, std::string* error) {
    if (!file_.open(path, error)) {
        return false;
    }
    path_ = path;
    timing_ = GifTiming(schedule);
    width_ = width;
    height_ = height;
    previous_.clear();
    begun_ = false;
    return true;
}

bool GifAnimation::writeBytes(void* bytes, int size, std::string* error) {
    std::unique_ptr<void, decltype(&gdFree)> owned(bytes, &gdFree);
    if (bytes == nullptr) {
        file_.discard();
        *error = "cannot write '" + path_ + "': not enough memory";
        errno = ENOMEM;
        return false;
    }
    return file_.write(bytes, static_cast<std::size_t>(size), error);
}

bool GifAnimation::write(gdImage* image, int left, int top, int64_t delayCs, std::string* error) {
    int size = 0;
    if (!begun_) {
        // No global colour table, each frame brings its own; 0 loops means for ever.
        void* header = gdImageGifAnimBeginPtr(image, &size, 0, 0);
        if (!writeBytes(header, size, error)) {
            return false;
        }
        begun_ = true;
    }
    const int delay = static_cast<int>(std::min(delayCs, kLongestDelayCs));
    void* block = gdImageGifAnimAddPtr(image, &size, 1, left, top, delay, gdDisposalNone, nullptr);
    if (!writeBytes(block, size, error)) {
        return false;
    }
    for (int64_t rest = delayCs - delay; rest > 0; rest -= kLongestDelayCs) {
        Image blank = paletteImage(1, 1, {0}, true);
        if (!blank) {
            return writeBytes(nullptr, 0, error);
        }
        blank->pixels[0][0] = 1;
        void* pause = gdImageGifAnimAddPtr(blank.get(), &size, 1, 0, 0,
                                           static_cast<int>(std::min(rest, kLongestDelayCs)),
                                           gdDisposalNone, nullptr);
        if (!writeBytes(pause, size, error)) {
            return false;
        }
    }
    return true;
}

bool GifAnimation::addFrame(const Pixels& frame, int64_t k, std::string* error) {
    if (!timing_.shows(k)) {
        return true;
    }
    const int64_t delay = timing_.delayOf(k);
    const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
    std::vector<uint8_t> changed(pixels, 1);
    Rectangle r{0, 0, width_ - 1, height_ - 1};
    if (!previous_.empty()) {
        r = Rectangle{width_, height_, -1, -1};
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
                const bool same =
                    std::equal(&frame.bytes[i * 3], &frame.bytes[i * 3] + 3, &previous_[i * 3]);
                changed[i] = same ? 0 : 1;
                if (changed[i]) {
                    r.left = std::min(r.left, x);
                    r.right = std::max(r.right, x);
                    r.top = std::min(r.top, y);
                    r.bottom = std::max(r.bottom, y);
                }
            }
        }
    }
    if (r.empty()) {
        // Nothing changed: one transparent pixel holds the frame's time.
        Image blank = paletteImage(1, 1, {0}, true);
        if (!blank) {
            return writeBytes(nullptr, 0, error);
        }
        blank->pixels[0][0] = 1;
        return write(blank.get(), 0, 0, delay, error);
    }
    std::vector<uint32_t> colours;
    bool anyUnchanged = false;
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width_ + x;
            if (changed[i]) {
                const unsigned char* p = &frame.bytes[i * 3];
                colours.push_back(static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
            } else {
                anyUnchanged = true;
            }
        }
    }
    // The first frame is the whole desktop and gets every colour a GIF frame can have. The
    // changes after it are mostly flames and burnt black, which 127 colours show within a
    // level or two; with the transparent one that makes 128, 7-bit codes instead of 8: on the
    // sample desktop's burn a sixth fewer bytes than with 255, at 46.1 dB instead of 47.9.
    const int colourCount = previous_.empty() ? 256 : anyUnchanged ? 127 : 128;
    const std::vector<uint32_t> palette = choosePalette(std::move(colours), colourCount);
    Image image = paletteImage(r.width(), r.height(), palette, anyUnchanged);
    if (!image) {
        return writeBytes(nullptr, 0, error);
    }
    dither(frame, r, changed, palette, static_cast<int>(palette.size()), image.get());
    if (!write(image.get(), r.left, r.top, delay, error)) {
        return false;
    }
    previous_ = frame.bytes;
    return true;
}

bool GifAnimation::finish(std::string* error) {
    if (!begun_) {
        file_.discard();
        *error = "cannot write '" + path_ + "': no frame to save";
        return false;
    }
    int size = 0;
    void* trailer = gdImageGifAnimEndPtr(&size);
    if (!writeBytes(trailer, size, error)) {
        return false;
    }
    return file_.commit(error);
}

}  // namespace varnolt
