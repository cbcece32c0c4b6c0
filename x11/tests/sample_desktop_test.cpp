// The sample desktop compiled into varnolt reads as the committed picture does.
#include "sample_desktop.h"

#include <gtest/gtest.h>

namespace varnolt {
namespace {

TEST(SampleDesktop, ReadsAsTheCommittedPicture) {
    PictureFile built;
    PictureFile committed;
    std::string error;
    ASSERT_TRUE(loadSampleDesktop(&built, {}, &error)) << error;
    ASSERT_TRUE(committed.loadWhole(VARNOLT_SAMPLE_DESKTOP, {}, &error)) << error;
    EXPECT_EQ(built.width(), 1024);
    EXPECT_EQ(built.height(), 768);
    EXPECT_EQ(built.pixels(), committed.pixels());
}

}  // namespace
}  // namespace varnolt
