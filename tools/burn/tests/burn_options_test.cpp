// varnolt-burn's command line: the defaults, both spellings of a value, and one clear reason
// for each kind of bad command line.
#include "burn_options.h"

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
    Parsed p = parse({"--desktop", "d.png", "--hashes"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.desktopPath, "d.png");
    EXPECT_EQ(p.options.frames, 600);
    EXPECT_EQ(p.options.every, 30);
    EXPECT_EQ(p.options.outDir, "");
    EXPECT_EQ(p.options.gifPath, "");
    EXPECT_TRUE(p.options.hashes);
    EXPECT_FALSE(p.options.help);
}

TEST(BurnOptions, TakesEveryOptionInEitherSpelling) {
    for (bool inlineValues : {false, true}) {
        SCOPED_TRACE(inlineValues ? "--name=value" : "--name value");
        Parsed p = inlineValues ? parse({"--hashes", "--gif=a b.gif", "--out=o", "--every=7",
                                         "--frames=0012", "--desktop=-d.jpg"})
                                : parse({"--hashes", "--gif", "a b.gif", "--out", "o", "--every",
                                         "7", "--frames", "0012", "--desktop", "-d.jpg"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.options.desktopPath, "-d.jpg");
        EXPECT_EQ(p.options.frames, 12);
        EXPECT_EQ(p.options.every, 7);
        EXPECT_EQ(p.options.outDir, "o");
        EXPECT_EQ(p.options.gifPath, "a b.gif");
        EXPECT_TRUE(p.options.hashes);
    }
    Parsed largest = parse({"--desktop", "d", "--frames", "2147483647", "--hashes"});
    ASSERT_TRUE(largest.ok) << largest.error;
    EXPECT_EQ(largest.options.frames, kMaxBurnCount);
}

// Only a separate value is taken for a forgotten one; attached, or with one dash, it is a name.
TEST(BurnOptions, TakesNamesThatLookLikeOptionsWhereTheyCannotBeASlip) {
    Parsed p = parse({"--desktop=--d.png", "--gif", "-g.gif", "--out=--frames"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.desktopPath, "--d.png");
    EXPECT_EQ(p.options.gifPath, "-g.gif");
    EXPECT_EQ(p.options.outDir, "--frames");
}

TEST(BurnOptions, HelpFitsEightyColumnsAndNamesThePictureFormats) {
    std::istringstream help(burnUsage());
    int count = 0;
    for (std::string line; std::getline(help, line); ++count) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_GT(count, 10);
    for (const char* format : {"PNG", "JPEG", "BMP"}) {
        EXPECT_NE(std::string(burnUsage()).find(format), std::string::npos) << format;
    }
}

TEST(BurnOptions, HelpWinsOverEverythingElse) {
    for (const char* flag : {"-h", "--help"}) {
        Parsed p = parse({"--frames", "1", flag, "--bogus"});
        ASSERT_TRUE(p.ok) << flag;
        EXPECT_TRUE(p.options.help) << flag;
    }
}

TEST(BurnOptions, RefusesBadCommandLines) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        const char* expected;
    };
    const Case cases[] = {
        {"nothing", {}, "--desktop PICTURE is required"},
        {"no picture", {"--frames", "5"}, "--desktop PICTURE is required"},
        {"picture without value", {"--desktop"}, "--desktop needs a value"},
        {"empty picture", {"--desktop="}, "--desktop needs a value"},
        {"empty out", {"--desktop", "d", "--out", ""}, "--out needs a value"},
        {"zero frames", {"--desktop", "d", "--frames", "0"}, "--frames must be a positive"},
        {"negative frames", {"--desktop", "d", "--frames", "-3"}, "--frames must be a positive"},
        {"plus sign", {"--desktop", "d", "--frames", "+3"}, "--frames must be a positive"},
        {"fraction", {"--desktop", "d", "--frames", "2.5"}, "--frames must be a positive"},
        {"word", {"--desktop", "d", "--every", "ten"}, "--every must be a positive"},
        {"trailing junk", {"--desktop", "d", "--every", "10x"}, "--every must be a positive"},
        {"leading space", {"--desktop", "d", "--every", " 10"}, "--every must be a positive"},
        {"hex", {"--desktop", "d", "--every", "0x10"}, "--every must be a positive"},
        {"zero every", {"--desktop", "d", "--every=0"}, "--every must be a positive"},
        {"empty count", {"--desktop", "d", "--frames="}, "--frames needs a positive"},
        {"count missing at end", {"--desktop", "d", "--frames"}, "--frames needs a value"},
        {"one past the largest", {"--desktop", "d", "--frames", "2147483648"},
         "--frames must be at most 2147483647"},
        {"far too large", {"--desktop", "d", "--every", "99999999999999999999999"},
         "--every must be at most 2147483647"},
        {"unknown long", {"--desktop", "d", "--fast"}, "unknown option '--fast'"},
        {"unknown short", {"--desktop", "d", "-f"}, "unknown option '-f'"},
        {"unknown with value", {"--desktop", "d", "--speed=3"}, "unknown option '--speed'"},
        {"stray argument", {"--desktop", "d", "extra.png"}, "unexpected argument 'extra.png'"},
        {"given twice", {"--desktop", "d", "--frames", "5", "--frames=6"},
         "--frames is given more than once"},
        {"hashes with value", {"--desktop", "d", "--hashes=yes"}, "--hashes takes no value"},
        {"out followed by an option", {"--desktop", "d", "--out", "--hashes"},
         "--out needs a value, not the option '--hashes'"},
        {"gif followed by an option", {"--desktop", "d", "--gif", "--out", "o"},
         "--gif needs a value, not the option '--out'"},
        {"picture followed by an option", {"--desktop", "--hashes"},
         "--desktop needs a value, not the option '--hashes'"},
        {"count followed by an option", {"--desktop", "d", "--frames", "--every", "2"},
         "--frames needs a value, not the option '--every'"},
        {"nothing to save", {"--desktop", "d", "--frames", "5"},
         "nothing to save: give --out DIR, --gif FILE or --hashes"},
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
