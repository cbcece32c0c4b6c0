// The renderer's cooling map read from its bitmap resource through GDI gives, texel for texel,
// the map the portable build compiles in from the same file.
#include <gtest/gtest.h>

#include "cooling_map.h"
#include "renderer_win32.h"

namespace varnolt {
namespace {

TEST(CoolingMapResource, MatchesTheCompiledInTexture) {
    const CoolingMap fromResource = loadCoolingMap();
    const CoolingMap compiledIn = builtInCoolingMap();
    ASSERT_EQ(fromResource.width, 128);
    ASSERT_EQ(fromResource.height, 200);
    ASSERT_EQ(compiledIn.width, fromResource.width);
    ASSERT_EQ(compiledIn.height, fromResource.height);
    for (int y = 0; y < fromResource.height; ++y) {
        for (int x = 0; x < fromResource.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * fromResource.width + x;
            ASSERT_EQ(fromResource.texels[at], compiledIn.texels[at]) << "texel " << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace varnolt
