// varnolt-burn's command line: the defaults, every spelling of a value, and one clear reason
// for each kind of bad command line.
#include "burn_options.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace varnolt {
namespace {

struct Parsed {
    bool ok;
    BurnOptions options;
    std::string error;
};

Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "varnolt-burn");
    Parsed parsed{false, {}, ""};
    parsed.ok = parseBurnOptions(static_cast<int>(args.size()), args.data(), &parsed.options,
                                 &parsed.error);
    return parsed;
}

TEST(BurnOptions, DefaultsWriteNothingButWhatIsAskedFor) {
    Parsed p = parse({"d.png", "--hashes"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.picturePath, "d.png");
    EXPECT_EQ(p.options.frames, 600);
    EXPECT_EQ(p.options.every, 30);
    EXPECT_EQ(p.options.fit, Fit::Crop);
    EXPECT_EQ(p.options.outDir, "");
    EXPECT_FALSE(p.options.overwrite);
    EXPECT_EQ(p.options.gifPath, "");
    EXPECT_EQ(p.options.webpPath, "");
    EXPECT_EQ(p.options.rawPath, "");
    EXPECT_EQ(p.options.quality, 75);
    EXPECT_EQ(p.options.width, 1024);
    EXPECT_EQ(p.options.height, 768);
    EXPECT_TRUE(p.options.hashes);
    EXPECT_FALSE(p.options.quiet);
    EXPECT_FALSE(p.options.help);
    EXPECT_FALSE(p.options.version);
}

TEST(BurnOptions, TakesEveryOptionInEverySpelling) {
    const std::vector<std::vector<const char*>> spellings = {
        {"--hashes", "--gif",     "a b.gif",     "--out", "o",     "--every",
         "7",        "--frames",  "0012",        "--fit", "cover", "--webp",
         "w.webp",   "--quality", "90",          "--raw", "r.rgb", "--size",
         "480x300",  "--quiet",   "--overwrite", "--",    "-d.jpg"},
        {"--hashes", "--gif=a b.gif", "--out=o", "--every=7", "--frames=0012", "--desktop=-d.jpg",
         "--fit=cover", "--webp=w.webp", "--quality=90", "--raw=r.rgb", "--size=480x300", "--quiet",
         "--overwrite"},
        {"-q",      "-g",       "a b.gif",     "-o",        "o",      "-e", "7",     "-n",
         "0012",    "-f",       "cover",       "-w",        "w.webp", "-r", "r.rgb", "-s",
         "480x300", "--hashes", "--overwrite", "--quality", "90",     "--", "-d.jpg"},
        {"-qga b.gif", "-oo", "-e7", "-n0012", "-fcover", "-ww.webp", "-rr.rgb", "-s480x300",
         "--hash", "--overw", "--qual=90", "--", "-d.jpg"},
    };
    for (const auto& args : spellings) {
        SCOPED_TRACE(args[0]);
        Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.picturePath, "-d.jpg");
        EXPECT_EQ(p.options.frames, 12);
        EXPECT_EQ(p.options.every, 7);
        EXPECT_EQ(p.options.fit, Fit::Cover);
        EXPECT_EQ(p.options.outDir, "o");
        EXPECT_TRUE(p.options.overwrite);
        EXPECT_EQ(p.options.gifPath, "a b.gif");
        EXPECT_EQ(p.options.webpPath, "w.webp");
        EXPECT_EQ(p.options.rawPath, "r.rgb");
        EXPECT_EQ(p.options.quality, 90);
        EXPECT_EQ(p.options.width, 480);
        EXPECT_EQ(p.options.height, 300);
        EXPECT_TRUE(p.options.hashes);
        EXPECT_TRUE(p.options.quiet);
    }
    Parsed largest = parse({"d", "--frames", "2147483647", "--hashes"});
    ASSERT_TRUE(largest.ok) << largest.error;
    EXPECT_EQ(largest.options.frames, kMaxBurnCount);
}

TEST(BurnOptions, TakesThePictureAnywhereAndDashForTheStandardStreams) {
    Parsed p = parse({"--gif", "-", "-", "--frames", "0"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.picturePath, "-");
    EXPECT_EQ(p.options.gifPath, "-");
    EXPECT_EQ(p.options.frames, 0);
    // Attached values are taken as they are, whatever they begin with.
    Parsed named = parse({"--desktop=--d.png", "--gif=-g.gif", "--out=--frames"});
    ASSERT_TRUE(named.ok) << named.error;
    EXPECT_EQ(named.options.picturePath, "--d.png");
    EXPECT_EQ(named.options.gifPath, "-g.gif");
    EXPECT_EQ(named.options.outDir, "--frames");
}

TEST(BurnOptions, SavedSizeFromSizeOrScale) {
    const struct {
        std::vector<const char*> args;
        int width;
        int height;
    } cases[] = {
        {{"--size", "480"}, 480, 360},  {{"-s", "1x4096"}, 1, 4096},
        {{"--scale", "0.5"}, 512, 384}, {{"--scale", ".25"}, 256, 192},
        {{"--scale", "2"}, 2048, 1536}, {{"--scale", "4"}, 4096, 3072},
        {{"-s", "4096x1"}, 4096, 1},    {{"--scale", "0.00066"}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::vector<const char*> args = c.args;
        args.insert(args.end(), {"d.png", "--gif", "g.gif"});
        Parsed p = parse(args);
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.width, c.width);
        EXPECT_EQ(p.options.height, c.height);
    }
}

TEST(BurnOptions, QualityFromZeroToOneHundred) {
    for (const char* quality : {"0", "100"}) {
        SCOPED_TRACE(quality);
        Parsed p = parse({"d.png", "--quality", quality, "--webp", "w.webp"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.quality, std::atoi(quality));
    }
}

TEST(BurnOptions, HelpFitsEightyColumnsAndNamesWhatUsersLookFor) {
    std::istringstream help(burnUsage());
    int count = 0;
    for (std::string line; std::getline(help, line); ++count) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_GT(count, 10);
    for (const char* word : {"PNG", "JPEG", "BMP", "-o, --out", "-g, --gif", "-w, --webp",
                             "-r, --raw", "--overwrite", "-f, --fit", "Exif", "-q, --quiet",
                             "--y4m", "--lossless", "--number", "--png-level", "--stretch"}) {
        EXPECT_NE(std::string(burnUsage()).find(word), std::string::npos) << word;
    }
    EXPECT_EQ(burnVersion().rfind("varnolt-burn ", 0), 0u);
}

TEST(BurnOptions, HelpAndVersionWinOverEverythingElse) {
    for (const char* flag : {"-h", "--help", "--hel", "-qh", "-V", "--version", "--vers", "-qV"}) {
        Parsed p = parse({"--frames", "1", flag, "--bogus"});
        ASSERT_TRUE(p.ok) << flag;
        EXPECT_EQ(p.options.help, std::string(flag).find('h') != std::string::npos) << flag;
        EXPECT_EQ(p.options.version, !p.options.help) << flag;
    }
    // A group's value, an ambiguous prefix and a name after "--" ask for neither.
    EXPECT_EQ(parse({"--hashes", "-ohelp", "d"}).options.outDir, "help");
    EXPECT_EQ(parse({"--hashes", "-qeh", "d"}).error,
              "-e must be a positive whole number, not 'h'");
    EXPECT_EQ(parse({"--h", "d"}).error, "option '--h' is ambiguous: --hashes, --help");
    // After "--" it is a picture's name.
    Parsed p = parse({"--hashes", "--", "--help"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.picturePath, "--help");
}

TEST(BurnOptions, RefusesBadCommandLines) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing", {}, "no picture given"},
        {"no picture", {"--frames", "5", "--hashes"}, "no picture given"},
        {"two pictures", {"a.png", "b.png", "--hashes"}, "one picture at a time, not 'a.png' and"},
        {"picture and desktop",
         {"a.png", "--desktop", "b.png", "--hashes"},
         "one picture at a time"},
        {"picture without value", {"--desktop"}, "--desktop needs a value"},
        {"empty picture", {"--desktop=", "--hashes"}, "--desktop needs a value"},
        {"empty positional picture", {"", "--hashes"}, "the picture's name is empty"},
        {"empty out", {"d", "--out", ""}, "--out needs a value"},
        {"negative frames", {"d", "--frames", "-3"}, "--frames must be a whole number"},
        {"plus sign", {"d", "--frames", "+3"}, "--frames must be a whole number"},
        {"fraction", {"d", "--frames", "2.5"}, "--frames must be a whole number"},
        {"word", {"d", "--every", "ten"}, "--every must be a positive"},
        {"trailing junk", {"d", "--every", "10x"}, "--every must be a positive"},
        {"leading space", {"d", "--every", " 10"}, "--every must be a positive"},
        {"hex", {"d", "--every", "0x10"}, "--every must be a positive"},
        {"zero every", {"d", "--every=0"}, "--every must be a positive"},
        {"empty count", {"d", "--frames="}, "--frames needs a whole number"},
        {"count missing at end", {"d", "--frames"}, "--frames needs a value"},
        {"short option missing its value", {"d", "-qn"}, "-n needs a value"},
        {"one past the largest",
         {"d", "--frames", "2147483648"},
         "--frames must be at most 2147483647"},
        {"far too large",
         {"d", "--every", "99999999999999999999999"},
         "--every must be at most 2147483647"},
        {"unknown long", {"d", "--fast"}, "unknown option '--fast'"},
        {"unknown short", {"d", "-x"}, "unknown option '-x'"},
        {"unknown short first in a group", {"--hashes", "d", "-xq"}, "unknown option '-x'"},
        {"unknown with value", {"d", "--speed=3"}, "unknown option '--speed'"},
        {"ambiguous", {"d", "--f", "3"}, "option '--f' is ambiguous: --frames, --fit"},
        {"given twice", {"d", "--frames", "5", "-n6"}, "--frames is given more than once"},
        {"hashes with value", {"d", "--hashes=yes"}, "--hashes takes no value"},
        {"quiet with value", {"d", "--quiet=yes", "--hashes"}, "--quiet takes no value"},
        {"out followed by an option",
         {"d", "--out", "--hashes"},
         "--out needs a value, not the option '--hashes'"},
        {"gif followed by a short option",
         {"d", "-g", "-q", "--hashes"},
         "-g needs a value, not the option '-q'"},
        {"gif followed by a name like an option",
         {"d", "--gif", "-g.gif"},
         "--gif needs a value, not the option '-g.gif'"},
        {"picture followed by an option",
         {"--desktop", "--hashes"},
         "--desktop needs a value, not the option '--hashes'"},
        {"count followed by an option",
         {"d", "--frames", "--every", "2"},
         "--frames needs a value, not the option '--every'"},
        {"unknown fit",
         {"d", "--fit", "stretch", "--hashes"},
         "--fit must be crop, contain or cover, not 'stretch'"},
        {"size of nothing", {"d", "--size", "0x10", "--gif", "g"}, "--size must give sides"},
        {"size too large", {"d", "--size", "5000", "--gif", "g"}, "--size must give sides"},
        {"size of no height", {"d", "--size", "10x0", "--gif", "g"}, "--size must give sides"},
        {"size too high", {"d", "--size", "1x4097", "--gif", "g"}, "--size must give sides"},
        {"scale of no height",
         {"d", "--scale", "0.0005", "--gif", "g"},
         "--scale must give sides of 1 to 4096 pixels, not 1 x 0"},
        {"size not a size", {"d", "--size", "480x", "--gif", "g"}, "--size must be WIDTHxHEIGHT"},
        {"scale not a number", {"d", "--scale", "half", "--gif", "g"}, "--scale must be a number"},
        {"scale of nothing",
         {"d", "--scale", "0.0001", "--gif", "g"},
         "--scale must give sides of 1 to 4096 pixels, not 0 x 0 (from '0.0001')"},
        {"scale too large", {"d", "--scale", "4.5", "--gif", "g"}, "--scale must give sides"},
        {"size and scale",
         {"d", "--size", "480", "--scale", "0.5", "--gif", "g"},
         "give --size or --scale, not both"},
        {"quality out of range",
         {"d", "--quality", "101", "--webp", "w"},
         "--quality must be a whole number from 0 to 100, not '101'"},
        {"quality without webp",
         {"d", "--quality", "50", "--gif", "g"},
         "--quality is the quality of --webp"},
        {"overwrite without out", {"d", "--overwrite", "--gif", "g"}, "--overwrite concerns"},
        {"size without a picture saved",
         {"d", "--size", "480", "--hashes"},
         "--size and --scale concern saved pictures"},
        {"frames to standard output", {"d", "--out", "-"}, "--out needs a folder"},
        {"two outputs on standard output",
         {"d", "--gif", "-", "--raw", "-"},
         "only one of --hashes, --gif -, --webp -, --y4m - and --raw - can write to standard "
         "output"},
        {"hashes and a stream on standard output", {"d", "--hashes", "--webp", "-"}, "only one of"},
        {"nothing to save",
         {"d", "--frames", "5"},
         "nothing to save: give --out DIR, --gif FILE, --webp FILE, --y4m FILE, --raw FILE or "
         "--hashes"},
        {"gif named as a PNG",
         {"d", "-g", "out.png"},
         "-g 'out.png' is the name of a PNG picture; PNG frames go into a folder, --out DIR"},
        {"webp named as a GIF",
         {"d", "-w", "out.GIF"},
         "-w 'out.GIF' is the name of a GIF; --gif FILE writes one"},
        {"raw named as a WebP", {"d", "--raw", "a/b.webp"}, "--webp FILE writes one"},
        {"gif named as a JPEG", {"d", "-g", "x.jpg"}, "JPEG picture, which varnolt-burn does not"},
        {"raw named as a video",
         {"d", "-r", "burn.mp4"},
         "-r 'burn.mp4' is the name of a video, which varnolt-burn does not write; --y4m - | "
         "ffmpeg -i - burn.mp4 makes one"},
        {"y4m named as a video", {"d", "--y4m", "burn.mkv"}, "--y4m - | ffmpeg -i - burn.mkv"},
        {"out named as a GIF",
         {"d", "-o", "out.gif"},
         "-o 'out.gif' is the name of a GIF; --out takes a folder for the PNG frames (write "
         "'out.gif/' for a folder of that name)"},
        {"out named as a PNG", {"d", "--out=frames.png"}, "--out takes a folder"},
        {"frame rate as raw file",
         {"d", "-r", "30"},
         "-r '30' is probably not a file name (the frames play at 60 / --every a second); write "
         "./30 for a file of that name"},
        {"number as gif", {"d", "--gif=25"}, "--gif '25' is probably not a file name"},
        {"number as out", {"d", "-o", "0"}, "-o '0' is probably not a file name"},
        {"png level out of range",
         {"d", "-o", "f", "--png-level", "10"},
         "--png-level must be a whole number from 0 to 9, not '10'"},
        {"png level without out", {"d", "--png-level", "9", "--hashes"}, "--png-level concerns"},
        {"unknown numbering",
         {"d", "-o", "f", "--number", "frames"},
         "--number must be steps or sequence, not 'frames'"},
        {"numbering without out", {"d", "--number", "sequence", "-g", "g"}, "--number concerns"},
        {"lossless without webp", {"d", "--lossless", "-g", "g"}, "--lossless concerns --webp"},
        {"stretch without size", {"d", "--stretch", "-g", "g"}, "--stretch concerns"},
        {"y4m and raw on standard output", {"d", "--y4m", "-", "-r", "-"}, "only one of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.error.find(c.expected), std::string::npos) << p.error;
        EXPECT_EQ(p.error.find('\n'), std::string::npos);
    }
}

}  // namespace
}  // namespace varnolt
