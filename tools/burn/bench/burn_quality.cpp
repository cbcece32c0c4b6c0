// How close an animated GIF or WebP that varnolt-burn wrote comes to the PNG frames of the
// same run: the PSNR over all frames' pixels together, and the lowest and mean of the frames'
// own. For the figures in the notes on the outputs, not a test.
//   burn_quality FRAME_FOLDER ANIMATION...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_pictures.h"
#include "webp_frames.h"

namespace {

using varnolt::testing::Bytes;

// Both sides of the comparison take this shape: pngFrames fills one from the folder, main one from
// each decoded animation. Frames are paired by their index in rgb alone, so both must be in
// playing order.
struct Frames {
    int width = 0;
    int height = 0;
    std::vector<Bytes> rgb;
};

// The size test comes first: for a text shorter than the tail the subtraction would wrap round and
// compare would throw. Case counts, so ".PNG" does not match ".png".
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

Frames pngFrames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().string());
    }
    // A directory is listed in no particular order. Sorting is by characters, not by number:
    // "10.png" would come before "9.png", so frame numbers need leading zeros.
    std::sort(names.begin(), names.end());
    Frames frames;
    for (const std::string& name : names) {
        varnolt::testing::RawPicture picture;
        // A file that is no PNG or does not decode adds no frame, and those after it move down one
        // index.
        if (endsWith(name, ".png") &&
            varnolt::testing::decodeRgb(varnolt::testing::readFile(name), &picture)) {
            frames.width = picture.width;
            frames.height = picture.height;
            frames.rgb.push_back(picture.pixels);
        }
    }
    return frames;
}

// samples counts colour bytes, three to a pixel. An error of 5 in every byte gives 10 *
// log10(65025 / 25), about 34.15 dB; no error at all gives infinity instead of a division by zero.
double psnr(double squaredError, double samples) {
    return squaredError == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * samples / squaredError);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: burn_quality FRAME_FOLDER ANIMATION...\n");
        return 2;
    }
    const Frames reference = pngFrames(argv[1]);
    int status = 0;
    for (int a = 2; a < argc; ++a) {
        const std::string path = argv[a];
        const Bytes file = varnolt::testing::readFile(path);
        const varnolt::testing::Animation animation = endsWith(path, ".webp")
                                                          ? varnolt::testing::webpFrames(file)
                                                          : varnolt::testing::gifFrames(file);
        const Frames got{animation.width, animation.height, animation.frames};
        // The loops below index the reference by the animation's sizes, so a mismatch must not
        // reach them. It makes the exit status 1, but the remaining animations are still measured.
        if (got.rgb.size() != reference.rgb.size() || got.width != reference.width ||
            got.height != reference.height) {
            std::printf("%s: %zu frames of %d x %d, the folder %zu of %d x %d\n", path.c_str(),
                        got.rgb.size(), got.width, got.height, reference.rgb.size(),
                        reference.width, reference.height);
            status = 1;
            continue;
        }
        // total pools squared errors, while sum adds decibels, so the two results differ: equal
        // frames with mean squared errors 1 and 100 average 38.13 dB but pool to 31.10. One
        // identical frame makes the mean infinite.
        double total = 0;
        double lowest = INFINITY;
        double sum = 0;
        for (std::size_t f = 0; f < got.rgb.size(); ++f) {
            double error = 0;
            for (std::size_t i = 0; i < got.rgb[f].size(); ++i) {
                const double d = static_cast<double>(got.rgb[f][i]) - reference.rgb[f][i];
                error += d * d;
            }
            total += error;
            const double frame = psnr(error, static_cast<double>(got.rgb[f].size()));
            lowest = std::min(lowest, frame);
            sum += frame;
        }
        const double samples = static_cast<double>(got.rgb.size() * got.rgb[0].size());
        std::printf(
            "%s: %zu bytes, %zu frames, PSNR %.2f dB over all, lowest frame %.2f, "
            "mean of frames %.2f\n",
            path.c_str(), file.size(), got.rgb.size(), psnr(total, samples), lowest,
            sum / static_cast<double>(got.rgb.size()));
    }
    return status;
}
