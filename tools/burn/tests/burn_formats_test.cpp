// What the picture outputs hold: animations at the burn's own pace, a GIF that dithers and
// stores only what changed, a WebP at the quality asked, every output at the size asked, and
// a raw stream that ffmpeg reads as it is described.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "burn_runs.h"
#include "run_program.h"
#include "test_pictures.h"
#include "webp_frames.h"

namespace varnolt {
namespace {

using testing::Animation;
using testing::burn;
using testing::Bytes;
using testing::ProgramResult;
using testing::RawPicture;
using testing::ScratchFolder;

// The moment frame k shows, in 1/units of a second, rounded to the nearest.
int64_t moment(int64_t k, int64_t units) { return (k * units * 2 + 60) / 120; }

std::vector<Bytes> pngFrames(const std::string& dir, int width, int height) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    std::vector<Bytes> frames;
    for (const std::string& name : names) {
        RawPicture frame;
        EXPECT_TRUE(testing::decodeRgb(testing::readFile(name), &frame)) << name;
        EXPECT_EQ(frame.width, width);
        EXPECT_EQ(frame.height, height);
        frames.push_back(frame.pixels);
    }
    return frames;
}

double psnr(const Bytes& a, const Bytes& b) {
    double error = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        error += d * d;
    }
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / error);
}

// Where a decoded frame differs from the frame it shows by more than `most` in a channel: the
// first such pixel and how many there are, or "" when none does.
std::string pixelsOffBy(const Bytes& shown, const Bytes& frame, int width, int most) {
    std::size_t wrong = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        if (std::abs(shown[i] - frame[i]) > most && wrong++ == 0) {
            first = i;
        }
    }
    if (wrong == 0) {
        return "";
    }
    const std::size_t pixel = first / 3;
    return std::to_string(wrong) + " channels, the first at " + std::to_string(pixel % width) +
           ", " + std::to_string(pixel / width) + " (channel " + std::to_string(first % 3) +
           "): " + std::to_string(shown[first]) + " for " + std::to_string(frame[first]);
}

// The image rectangles of a GIF's frames, from their descriptors: left, top, width, height.
std::vector<std::array<int, 4>> gifRectangles(const Bytes& gif) {
    std::vector<std::array<int, 4>> rectangles;
    auto u16 = [&](std::size_t at) { return gif[at] | gif[at + 1] << 8; };
    auto skipBlocks = [&](std::size_t at) {
        while (at < gif.size() && gif[at] != 0) {
            at += gif[at] + 1u;
        }
        return at + 1;
    };
    std::size_t at = 13;
    if (gif[10] & 0x80) {
        at += 3u << ((gif[10] & 7) + 1);
    }
    while (at < gif.size() && gif[at] != 0x3B) {
        if (gif[at] == 0x21) {
            at = skipBlocks(at + 2);
        } else if (gif[at] == 0x2C) {
            rectangles.push_back({u16(at + 1), u16(at + 3), u16(at + 5), u16(at + 7)});
            const int flags = gif[at + 9];
            at += 10 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u);
            at = skipBlocks(at + 1);
        } else {
            ADD_FAILURE() << "not a GIF block at " << at;
            break;
        }
    }
    return rectangles;
}

TEST(BurnFormats, AnimationsKeepTheBurnsPace) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(16, 16)));
    const struct {
        int frames;
        int every;
    } cases[] = {{12, 1},
                 {13, 2},
                 {20, 3},
                 {9, 4},
                 {61, 30},
                 {0, 30},
                 // A frame longer than a GIF's delay field holds (655.35 s).
                 {0, 40000}};
    for (const auto& c : cases) {
        SCOPED_TRACE("--frames " + std::to_string(c.frames) + " --every " +
                     std::to_string(c.every));
        const ProgramResult run = burn({folder.file("desktop.png"), "-n", std::to_string(c.frames),
                                        "-e", std::to_string(c.every), "-g", folder.file("a.gif"),
                                        "-w", folder.file("a.webp")});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // The last frame shows as long as the others; the end is `every` frames after it.
        const int64_t end = c.frames + c.every;

        const Bytes gifFile = testing::readFile(folder.file("a.gif"));
        const Animation gif = testing::gifFrames(gifFile);
        int64_t gifTotal = 0;
        for (int delay : gif.delaysMs) {
            EXPECT_GE(delay, 20) << "players slow down shorter delays";
            gifTotal += delay;
        }
        EXPECT_EQ(gifTotal, moment(end, 100) * 10);
        const std::string loop = "NETSCAPE2.0\x03\x01";
        const std::size_t at =
            std::search(gifFile.begin(), gifFile.end(), loop.begin(), loop.end()) - gifFile.begin();
        ASSERT_LT(at + loop.size() + 1, gifFile.size());
        EXPECT_EQ(gifFile[at + loop.size()] | gifFile[at + loop.size() + 1] << 8, 0)
            << "loops for ever";

        if (c.frames == 0) {
            continue;  // a WebP of one frame is a still picture, with no time
        }
        int loops = -1;
        const Animation webp =
            testing::webpFrames(testing::readFile(folder.file("a.webp")), &loops);
        ASSERT_FALSE(webp.frames.empty());
        EXPECT_EQ(loops, 0);
        int64_t webpTotal = 0;
        for (int delay : webp.delaysMs) {
            webpTotal += delay;
        }
        EXPECT_EQ(webpTotal, moment(end, 1000));
    }
}

// Red across, green down: 65,536 colours, far more than a GIF frame holds.
RawPicture gradient() {
    RawPicture picture{1024, 768, 3, {}};
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            picture.pixels.insert(
                picture.pixels.end(),
                {static_cast<unsigned char>(x / 4), static_cast<unsigned char>(y * 255 / 767), 96});
        }
    }
    return picture;
}

// Dithered, every small patch of a smooth gradient keeps its mean colour, where bands would be
// off by up to half a palette step (6.5 levels here). After the first frame only the burning
// middle is stored.
TEST(BurnFormats, GifDithersGradientsAndStoresOnlyWhatChanged) {
    ScratchFolder folder;
    testing::writeFile(folder.file("gradient.png"), testing::encodePng(gradient()));
    const ProgramResult run = burn({folder.file("gradient.png"), "-n", "40", "-e", "20", "-g",
                                    folder.file("burn.gif"), "-o", folder.file("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Bytes file = testing::readFile(folder.file("burn.gif"));
    const Animation gif = testing::gifFrames(file);
    const std::vector<Bytes> frames = pngFrames(folder.file("frames"), 1024, 768);
    ASSERT_EQ(gif.frames.size(), 3u);
    ASSERT_EQ(frames.size(), 3u);

    // Away from the edges of the colour range, which a palette of means cannot reach.
    double worst = 0;
    for (int by = 32; by < 768 - 32; by += 16) {
        for (int bx = 32; bx < 1024 - 32; bx += 16) {
            for (int c = 0; c < 3; ++c) {
                double difference = 0;
                for (int y = by; y < by + 16; ++y) {
                    for (int x = bx; x < bx + 16; ++x) {
                        const std::size_t i = (static_cast<std::size_t>(y) * 1024 + x) * 3 + c;
                        difference += static_cast<double>(gif.frames[0][i]) - frames[0][i];
                    }
                }
                worst = std::max(worst, std::abs(difference) / 256);
            }
        }
    }
    EXPECT_LT(worst, 2) << "a 16 x 16 patch's mean colour is off by " << worst;
    // Pixel by pixel, each channel within what dithering allows: half a step of the palette,
    // 8 levels for 256 colours spread over red and green, and the 6 levels of error a pixel
    // receives at most. An unchanged pixel keeps its dithered colour, so the bound holds in
    // every frame; a wrong colour inside a stored rectangle breaks it.
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(pixelsOffBy(gif.frames[f], frames[f], 1024, 8 + 6), "") << "frame " << f;
    }

    const auto rectangles = gifRectangles(file);
    ASSERT_EQ(rectangles.size(), 3u);
    EXPECT_EQ(rectangles[0], (std::array<int, 4>{0, 0, 1024, 768}));
    for (std::size_t f = 1; f < rectangles.size(); ++f) {
        const auto [left, top, width, height] = rectangles[f];
        SCOPED_TRACE("frame " + std::to_string(f) + ": " + std::to_string(width) + " x " +
                     std::to_string(height) + " at " + std::to_string(left) + ", " +
                     std::to_string(top));
        EXPECT_LT(width * height, 1024 * 768 / 8);
        EXPECT_TRUE(left < 512 && left + width > 512 && top < 384 && top + height > 384);
    }
}

// 256 flat colours far apart, and a 257th two levels from one of them: the GIF's first frame
// holds 256 colours, so only those two may share one, each shown a level off.
TEST(BurnFormats, GifOfOneColourTooManyMergesTheNearestTwo) {
    RawPicture picture{1024, 768, 3, {}};
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const int patch = y / 48 * 16 + x / 64;
            const bool nearTwin = patch == 0 && x >= 32;
            picture.pixels.insert(
                picture.pixels.end(),
                {static_cast<unsigned char>(patch / 64 * 85),
                 static_cast<unsigned char>(patch / 8 % 8 * 36 + 3),
                 static_cast<unsigned char>(patch % 8 * 36 + (nearTwin ? 5 : 3))});
        }
    }
    ScratchFolder folder;
    testing::writeFile(folder.file("patches.png"), testing::encodePng(picture));
    const ProgramResult run = burn({folder.file("patches.png"), "-n", "0", "-g",
                                    folder.file("burn.gif"), "-o", folder.file("frames")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Animation gif = testing::gifFrames(testing::readFile(folder.file("burn.gif")));
    const std::vector<Bytes> frames = pngFrames(folder.file("frames"), 1024, 768);
    ASSERT_EQ(gif.frames.size(), 1u);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(pixelsOffBy(gif.frames[0], frames[0], 1024, 1), "");
}

TEST(BurnFormats, WebpIsLossyAtTheQualityAsked) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"), testing::encodePng(gradient()));
    std::size_t sizes[2] = {0, 0};
    const int qualities[2] = {20, 90};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("quality " + std::to_string(qualities[i]));
        const std::string dir = folder.file("frames-" + std::to_string(i));
        const std::string webp = folder.file(std::to_string(i) + ".webp");
        const ProgramResult run =
            burn({folder.file("desktop.png"), "-n", "20", "-e", "20", "-o", dir, "-w", webp,
                  "--quality", std::to_string(qualities[i])});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const Animation animation = testing::webpFrames(testing::readFile(webp));
        const std::vector<Bytes> frames = pngFrames(dir, 1024, 768);
        ASSERT_EQ(animation.frames.size(), frames.size());
        for (std::size_t f = 0; f < frames.size(); ++f) {
            EXPECT_GT(psnr(animation.frames[f], frames[f]), i == 0 ? 20 : 30) << "frame " << f;
        }
        sizes[i] = std::filesystem::file_size(webp);
    }
    EXPECT_LT(sizes[0] * 2, sizes[1]);
}

// Every picture output at the size asked, each showing the same frames.
TEST(BurnFormats, EveryPictureOutputTakesTheSizeAsked) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(300, 200)));
    const ProgramResult run =
        burn({folder.file("desktop.png"), "-n", "6", "-e", "3", "-s", "160x100", "-o",
              folder.file("frames"), "-g", folder.file("a.gif"), "-w", folder.file("a.webp"), "-r",
              folder.file("a.rgb")});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<Bytes> frames = pngFrames(folder.file("frames"), 160, 100);
    ASSERT_EQ(frames.size(), 3u);
    const Bytes raw = testing::readFile(folder.file("a.rgb"));
    ASSERT_EQ(raw.size(), 3u * 160 * 100 * 3);
    const Animation gif = testing::gifFrames(testing::readFile(folder.file("a.gif")));
    const Animation webp = testing::webpFrames(testing::readFile(folder.file("a.webp")));
    EXPECT_EQ(gif.width, 160);
    EXPECT_EQ(gif.height, 100);
    EXPECT_EQ(webp.width, 160);
    EXPECT_EQ(webp.height, 100);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const auto begin = raw.begin() + static_cast<std::ptrdiff_t>(f * frames[f].size());
        EXPECT_TRUE(Bytes(begin, begin + static_cast<std::ptrdiff_t>(frames[f].size())) ==
                    frames[f]);
        EXPECT_GT(psnr(gif.frames.at(f), frames[f]), 30);
    }
    EXPECT_GT(psnr(webp.frames.front(), frames.front()), 25);
}

// The stream is what its description says: ffmpeg, told rgb24 of the size, decodes it to the
// pixels of the PNG frames.
TEST(BurnFormats, FfmpegReadsTheRawStreamAsDescribed) {
    const std::string ffmpeg = VARNOLT_FFMPEG;
    if (ffmpeg.empty()) {
        GTEST_SKIP() << "no ffmpeg here (scripts/setup.sh installs it)";
    }
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(640, 480)));
    const ProgramResult run = burn({folder.file("desktop.png"), "-n", "8", "-e", "4", "-s", "320",
                                    "-o", folder.file("frames"), "-r", "-"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    testing::writeFile(folder.file("burn.rgb"), std::string(run.out));
    std::filesystem::create_directory(folder.file("decoded"));
    const ProgramResult decoded =
        testing::runProgram({ffmpeg, "-nostdin", "-loglevel", "error", "-f", "rawvideo",
                             "-pixel_format", "rgb24", "-video_size", "320x240", "-framerate", "15",
                             "-i", folder.file("burn.rgb"), folder.file("decoded/%03d.png")});
    ASSERT_EQ(decoded.exitStatus, 0) << decoded.err;
    const std::vector<Bytes> frames = pngFrames(folder.file("frames"), 320, 240);
    const std::vector<Bytes> fromFfmpeg = pngFrames(folder.file("decoded"), 320, 240);
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(fromFfmpeg.size(), frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_TRUE(fromFfmpeg[f] == frames[f]) << "frame " << f;
    }
}

// A screenshot's burn kept to the pixel, for the text and lines that lossy WebP smears.
TEST(BurnFormats, LosslessWebpKeepsEveryPixel) {
    ScratchFolder folder;
    testing::writeFile(folder.file("desktop.png"),
                       testing::encodePng(testing::patternPicture(1024, 768)));
    const ProgramResult run =
        burn({folder.file("desktop.png"), "-n", "20", "-e", "10", "-o", folder.file("frames"), "-w",
              folder.file("burn.webp"), "--lossless"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Animation webp = testing::webpFrames(testing::readFile(folder.file("burn.webp")));
    const std::vector<Bytes> frames = pngFrames(folder.file("frames"), 1024, 768);
    ASSERT_EQ(webp.frames.size(), 3u);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        EXPECT_TRUE(webp.frames[f] == frames[f]) << "frame " << f;
    }
}

// A YUV4MPEG2 stream says its size, rate and sampling in its header; ffmpeg, told nothing,
// decodes it to the PNG frames' pixels, within what the colour conversion rounds.
TEST(BurnFormats, Y4mStreamTellsItsSizeAndRate) {
    const std::string ffmpeg = VARNOLT_FFMPEG;
    ScratchFolder folder;
    // Smooth, as a video's colours are: 4:2:0 halves the colour's resolution.
    testing::writeFile(folder.file("desktop.png"), testing::encodePng(gradient()));
    const struct {
        const char* name;
        const char* size;
        int width;
        int height;
        std::string header;
        std::size_t frameBytes;
        double leastPsnr;
    } cases[] = {
        {"even sides: 4:2:0", "320", 320, 240,
         "YUV4MPEG2 W320 H240 F15:1 Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n", 320 * 240 * 3 / 2, 30},
        {"odd sides: 4:4:4", "321x241", 321, 241,
         "YUV4MPEG2 W321 H241 F15:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n", 321 * 241 * 3, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = folder.file(std::string("frames-") + c.size);
        const std::string y4m = folder.file(std::string("burn-") + c.size + ".y4m");
        const ProgramResult run = burn({folder.file("desktop.png"), "-n", "8", "-e", "4", "-s",
                                        c.size, "-o", frames, "--y4m", y4m});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        const Bytes stream = testing::readFile(y4m);
        EXPECT_EQ(std::string(stream.begin(),
                              stream.begin() + static_cast<std::ptrdiff_t>(c.header.size())),
                  c.header);
        EXPECT_EQ(stream.size(), c.header.size() + 3 * (6 + c.frameBytes));
        if (ffmpeg.empty()) {
            continue;
        }
        const std::string decoded = folder.file(std::string("decoded-") + c.size);
        std::filesystem::create_directory(decoded);
        const ProgramResult read =
            testing::runProgram({ffmpeg, "-nostdin", "-loglevel", "error", "-i", y4m, "-pix_fmt",
                                 "rgb24", decoded + "/%03d.png"});
        ASSERT_EQ(read.exitStatus, 0) << read.err;
        const std::vector<Bytes> saved = pngFrames(frames, c.width, c.height);
        const std::vector<Bytes> fromFfmpeg = pngFrames(decoded, c.width, c.height);
        ASSERT_EQ(fromFfmpeg.size(), saved.size());
        for (std::size_t f = 0; f < saved.size(); ++f) {
            EXPECT_GT(psnr(fromFfmpeg[f], saved[f]), c.leastPsnr) << "frame " << f;
        }
    }
}

}  // namespace
}  // namespace varnolt
