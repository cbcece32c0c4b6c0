// RGB frames into Y'CbCr planes for YUV4MPEG2.
#include "y4m_stream.h"

#include <numeric>

namespace varnolt {
namespace {

// BT.601 in 8 bits, limited range, the integer form video tools use; the bias keeps the sums
// positive before the shift.
unsigned char lumaOf(int r, int g, int b) {
    // The weights add up to 220, so white gives (220 * 255 + 128) >> 8 = 219, plus 16 is 235;
    // black gives 16.
    return static_cast<unsigned char>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
unsigned char blueDifferenceOf(int r, int g, int b) {
    // The weights add up to 0, so any grey gives 32896 >> 8 = 128, the neutral value. Pure blue
    // gives 240 and pure yellow 16, the ends of the range.
    return static_cast<unsigned char>((-38 * r - 74 * g + 112 * b + 128 + (128 << 8)) >> 8);
}
unsigned char redDifferenceOf(int r, int g, int b) {
    return static_cast<unsigned char>((112 * r - 94 * g - 18 * b + 128 + (128 << 8)) >> 8);
}

}  // namespace

bool Y4mStream::open(const std::string& path, const FrameSchedule& schedule, int width, int height,
                     std::string* error) {
    if (!file_.open(path, error)) {
        return false;
    }
    // Halving needs whole 2 x 2 blocks: 1366 x 768 is subsampled, 1 x 1 is not. addFrame follows
    // this choice, so it must match the header.
    subsampled_ = width % 2 == 0 && height % 2 == 0;
    // Reduces the rate to lowest terms: saving every 8th frame has divisor 4 and gives F15:2,
    // which is 7.5 frames a second.
    const int64_t divisor = std::gcd(static_cast<int64_t>(60), schedule.every());
    const std::string header = "YUV4MPEG2 W" + std::to_string(width) + " H" +
                               std::to_string(height) + " F" + std::to_string(60 / divisor) + ":" +
                               std::to_string(schedule.every() / divisor) + " Ip A1:1 " +
                               (subsampled_ ? "C420jpeg" : "C444") + " XCOLORRANGE=LIMITED\n";
    return file_.write(header.data(), header.size(), error);
}

// The frame must have the size given to open, because the stream states it only once, in the
// header.
bool Y4mStream::addFrame(const Pixels& frame, std::string* error) {
    const std::size_t pixels = static_cast<std::size_t>(frame.width) * frame.height;
    const std::size_t chroma = subsampled_ ? pixels / 4 : pixels;
    // Holds the planes in stream order, luma, blue, red. An 800 x 600 frame takes 480000 + 2 *
    // 120000 = 720000 bytes when subsampled. The buffer is kept between frames to reuse its
    // memory.
    planes_.resize(pixels + 2 * chroma);
    unsigned char* luma = planes_.data();
    unsigned char* blue = luma + pixels;
    unsigned char* red = blue + chroma;
    const unsigned char* rgb = frame.bytes.data();
    for (std::size_t i = 0; i < pixels; ++i) {
        const int r = rgb[3 * i];
        const int g = rgb[3 * i + 1];
        const int b = rgb[3 * i + 2];
        luma[i] = lumaOf(r, g, b);
        if (!subsampled_) {
            blue[i] = blueDifferenceOf(r, g, b);
            red[i] = redDifferenceOf(r, g, b);
        }
    }
    if (subsampled_) {
        // Each chroma sample from the mean of its 2 x 2 pixels, centred between them (JPEG's
        // siting, C420jpeg).
        const std::size_t stride = static_cast<std::size_t>(frame.width) * 3;
        std::size_t out = 0;
        // Both sides are even here, so the pixel to the right and the row below always exist.
        for (int y = 0; y < frame.height; y += 2) {
            for (int x = 0; x < frame.width; x += 2, ++out) {
                const unsigned char* p = rgb + static_cast<std::size_t>(y) * stride + x * 3;
                int mean[3];
                for (int c = 0; c < 3; ++c) {
                    // Adding 2 rounds to the nearest: 10, 10, 11 and 11 give 44 / 4 = 11.
                    mean[c] = (p[c] + p[c + 3] + p[stride + c] + p[stride + c + 3] + 2) / 4;
                }
                blue[out] = blueDifferenceOf(mean[0], mean[1], mean[2]);
                red[out] = redDifferenceOf(mean[0], mean[1], mean[2]);
            }
        }
    }
    static const char kFrameLine[] = "FRAME\n";
    // The string's closing zero is left out; written, it would shift the planes by one byte.
    return file_.write(kFrameLine, sizeof kFrameLine - 1, error) &&
           file_.write(planes_.data(), planes_.size(), error);
}

}  // namespace varnolt
