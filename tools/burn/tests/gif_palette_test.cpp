// The GIF frame's palette: the colours themselves when they fit, otherwise means of some of
// them, which lie within their bounds, however the refinement moves them.
#include "gif_palette.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varnolt {
namespace {

int channel(uint32_t colour, int c) { return static_cast<int>(colour >> (16 - 8 * c) & 0xFF); }

TEST(GifPalette, HoldsMeansOfTheColoursWithinTheirBounds) {
    const struct {
        const char* name;
        std::vector<uint32_t> colours;
        int maxColours;
    } cases[] = {
        {"two colours, many pixels", {0x102030, 0x102030, 0xF0E0D0, 0x102030}, 4},
        {"a grey ramp into fewer", {0x101010, 0x202020, 0x303030, 0x404040, 0x505050}, 2},
        // The first refinement round leaves one colour nearest to none of them.
        {"a cluster left empty",
         {0x7eba9e, 0xb3454d, 0x92ba94, 0xae5349, 0x5f7ca0, 0x594a89, 0xa5586f, 0xb168b2, 0x7a9f61,
          0x915956, 0xb45ca6, 0x447ba6, 0x68659f},
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> palette = choosePalette(c.colours, c.maxColours);
        std::vector<uint32_t> distinct = c.colours;
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        if (distinct.size() <= static_cast<std::size_t>(c.maxColours)) {
            EXPECT_EQ(palette, distinct);
            continue;
        }
        EXPECT_EQ(palette.size(), static_cast<std::size_t>(c.maxColours));
        for (uint32_t entry : palette) {
            for (int ch = 0; ch < 3; ++ch) {
                const auto [least, most] = std::minmax_element(
                    c.colours.begin(), c.colours.end(),
                    [ch](uint32_t a, uint32_t b) { return channel(a, ch) < channel(b, ch); });
                EXPECT_GE(channel(entry, ch), channel(*least, ch)) << std::hex << entry;
                EXPECT_LE(channel(entry, ch), channel(*most, ch)) << std::hex << entry;
            }
        }
    }
}

}  // namespace
}  // namespace varnolt
