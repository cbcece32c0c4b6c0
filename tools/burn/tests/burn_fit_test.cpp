// How a picture is brought to the frame: the saver's top-left crop, as stored, and the two
// scaled fits, upright by the photo's Exif orientation.
#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "burn_runs.h"
#include "run_program.h"
#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::burn;
using testing::Bytes;
using testing::ProgramResult;
using testing::RawPicture;
using testing::ScratchFolder;

struct Rgb {
    int r;
    int g;
    int b;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{220, 30, 30};
constexpr Rgb kBlue{30, 40, 220};
constexpr Rgb kGreen{30, 200, 40};

RawPicture painted(int width, int height, const std::function<Rgb(int, int)>& colourAt) {
    RawPicture p{width, height, 3, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = colourAt(x, y);
            p.pixels.insert(p.pixels.end(),
                            {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                             static_cast<unsigned char>(c.b)});
        }
    }
    return p;
}

// Frame 0 as the burn saved it.
RawPicture firstFrame(const std::string& picture, const std::string& fit,
                      const ScratchFolder& folder) {
    const std::string frames = folder.file("frames-" + fit);
    const ProgramResult run = burn({picture, "--fit", fit, "-n", "0", "-o", frames});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    RawPicture frame;
    EXPECT_TRUE(testing::decodeRgb(testing::readFile(frames + "/frame-00000.png"), &frame));
    return frame;
}

struct Spot {
    int x;
    int y;
    Rgb colour;
};

void expectSpots(const RawPicture& frame, const std::vector<Spot>& spots) {
    ASSERT_EQ(frame.width, 1024);
    ASSERT_EQ(frame.height, 768);
    for (const Spot& s : spots) {
        const unsigned char* p = &frame.pixels[(static_cast<std::size_t>(s.y) * 1024 + s.x) * 3];
        const int got[3] = {p[0], p[1], p[2]};
        const int wanted[3] = {s.colour.r, s.colour.g, s.colour.b};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], wanted[c], 12) << "at " << s.x << ", " << s.y << ", channel " << c;
        }
    }
}

TEST(BurnFit, ContainAndCoverScaleThePictureUpright) {
    ScratchFolder folder;
    // Twice as wide as high: a red quarter, a blue half, a green quarter.
    testing::writeFile(folder.file("wide.png"),
                       testing::encodePng(painted(200, 100, [](int x, int) {
                           return x < 50 ? kRed : x < 150 ? kBlue : kGreen;
                       })));
    // A portrait photo, red above and blue below, as a camera stores it with orientation 6:
    // turned a quarter to the left, its top on the left.
    testing::writeFile(
        folder.file("photo.jpg"),
        testing::withExifOrientation(
            testing::encodeJpeg(painted(64, 48, [](int x, int) { return x < 32 ? kRed : kBlue; })),
            6));

    // clang-format off
    const struct {
        const char* name;
        const char* picture;
        const char* fit;
        std::vector<Spot> spots;
    } cases[] = {
        {"contain, wide: 1024 x 512 with bars above and below", "wide.png", "contain",
         {{512, 60, kBlack}, {512, 700, kBlack}, {20, 384, kRed}, {512, 140, kBlue},
          {1000, 384, kGreen}}},
        {"cover, wide: 1536 x 768, a sixth cut off either side", "wide.png", "cover",
         {{40, 384, kRed}, {110, 384, kRed}, {150, 384, kBlue}, {512, 5, kBlue},
          {870, 384, kBlue}, {920, 384, kGreen}, {1018, 760, kGreen}}},
        {"contain, photo: upright, 576 x 768 with bars left and right", "photo.jpg", "contain",
         {{200, 384, kBlack}, {830, 384, kBlack}, {512, 100, kRed}, {250, 300, kRed},
          {512, 700, kBlue}}},
        {"cover, photo: upright, 1024 x 1365, its middle rows kept", "photo.jpg", "cover",
         {{5, 200, kRed}, {512, 10, kRed}, {512, 300, kRed}, {512, 470, kBlue},
          {1018, 760, kBlue}}},
        {"crop, photo: as stored, in the top-left corner", "photo.jpg", "crop",
         {{10, 24, kRed}, {54, 24, kBlue}, {100, 100, kBlack}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectSpots(firstFrame(folder.file(c.picture), c.fit, folder), c.spots);
    }
}

// The crop is what the screen saver burns: only the top-left 1024 x 768 of a larger picture
// counts, and a photo's orientation changes nothing.
TEST(BurnFit, CropBurnsAsTheSaverDoes) {
    const RawPicture large = testing::patternPicture(1300, 1000);
    RawPicture topLeft{1024, 768, 3, {}};
    for (int y = 0; y < 768; ++y) {
        auto row = large.pixels.begin() + static_cast<std::ptrdiff_t>(y) * 1300 * 3;
        topLeft.pixels.insert(topLeft.pixels.end(), row, row + 1024 * 3);
    }
    const Bytes jpeg = testing::encodeJpeg(testing::patternPicture(200, 150));
    ScratchFolder folder;
    testing::writeFile(folder.file("large.png"), testing::encodePng(large));
    testing::writeFile(folder.file("cropped.png"), testing::encodePng(topLeft));
    testing::writeFile(folder.file("plain.jpg"), jpeg);
    testing::writeFile(folder.file("turned.jpg"), testing::withExifOrientation(jpeg, 8));
    // Far enough for the burn to have eaten into the picture and the mesh to have moved it.
    auto hashes = [&](const std::string& name) {
        const ProgramResult run = burn({folder.file(name), "-n", "120", "--hashes"});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return run.out;
    };
    EXPECT_EQ(hashes("large.png"), hashes("cropped.png"));
    EXPECT_EQ(hashes("turned.jpg"), hashes("plain.jpg"));
}

// -s resamples the saved frames only; of other proportions than the frame's, it keeps them
// between black bars unless --stretch asks for the whole size.
TEST(BurnFit, SavedSizeOfOtherProportionsKeepsTheFrames) {
    ScratchFolder folder;
    testing::writeFile(folder.file("blue.png"),
                       testing::encodePng(painted(1024, 768, [](int, int) { return kBlue; })));
    // clang-format off
    const struct {
        const char* name;
        std::vector<std::string> size;
        int width;
        int height;
        std::vector<Spot> spots;
    } cases[] = {
        {"wider: 133 x 100 between bars", {"-s", "400x100"}, 400, 100,
         {{10, 50, kBlack}, {200, 50, kBlue}, {200, 0, kBlue}, {390, 50, kBlack}}},
        {"wider, stretched", {"-s", "400x100", "--stretch"}, 400, 100,
         {{0, 50, kBlue}, {399, 99, kBlue}}},
        {"higher: 100 x 75 between bars", {"-s", "100x400"}, 100, 400,
         {{50, 10, kBlack}, {50, 200, kBlue}, {50, 390, kBlack}}},
        {"a pixel off 4:3 is filled", {"-s", "641x480"}, 641, 480,
         {{0, 0, kBlue}, {640, 479, kBlue}}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string frames = folder.file("frames");
        std::vector<std::string> args = {
            folder.file("blue.png"), "-n", "0", "-o", frames, "--overwrite"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        const ProgramResult run = burn(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        RawPicture frame;
        ASSERT_TRUE(testing::decodeRgb(testing::readFile(frames + "/frame-00000.png"), &frame));
        ASSERT_EQ(frame.width, c.width);
        ASSERT_EQ(frame.height, c.height);
        for (const Spot& spot : c.spots) {
            const unsigned char* p =
                &frame.pixels[(static_cast<std::size_t>(spot.y) * c.width + spot.x) * 3];
            EXPECT_NEAR(p[2], spot.colour.b, 12) << "at " << spot.x << ", " << spot.y;
        }
    }
}

}  // namespace
}  // namespace varnolt
