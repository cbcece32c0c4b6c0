// Presentation of a frame into a scripted back buffer: inactive frames, a dropped lock, rows
// at the surface's pitch, and the pump ending the process on a waiting Esc.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display.h"
#include "display_fixture_win32.h"
#include "row_convert.h"

namespace varnolt::testing {
namespace {

constexpr uint8_t kUntouched = 0xEE;

class PresentFrame : public DisplayTest<> {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A small mode keeps the pitch arithmetic visible: 3 pixels of 4 bytes in 20-byte rows.
        useScriptedChain(3, 2);
        directDraw.back.memory = surface.data();
        directDraw.back.pitch = kPitch;
    }

    static constexpr int kPitch = 20;
    std::vector<uint8_t> surface = std::vector<uint8_t>(2 * kPitch, kUntouched);
    const uint32_t frame[6] = {0x00010203, 0x00040506, 0x00070809,
                               0x000A0B0C, 0x000D0E0F, 0x00101112};
};

TEST_F(PresentFrame, DrawsNothingWhileInactive) {
    displayContext.active = 0;
    EXPECT_EQ(presentFrame(frame), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(surface, std::vector<uint8_t>(2 * kPitch, kUntouched));
}

TEST_F(PresentFrame, ConvertsEachRowAtItsPitchStepAndFlips) {
    displayContext.active = 1;
    EXPECT_EQ(presentFrame(frame), 1);

    EXPECT_EQ(log, (CallLog{"primary.Restore", "back.Lock", "back.Unlock", "primary.Flip"}));
    EXPECT_TRUE(directDraw.back.lockRectWasNull);
    EXPECT_EQ(directDraw.back.lockDescriptionSize, sizeof(DDSURFACEDESC));
    EXPECT_EQ(directDraw.back.lockFlags, static_cast<DWORD>(DDLOCK_WAIT));
    EXPECT_EQ(directDraw.back.unlockedPointer, surface.data());
    EXPECT_EQ(directDraw.primary.flipTarget, nullptr);
    EXPECT_EQ(directDraw.primary.flipFlags, static_cast<DWORD>(DDFLIP_WAIT));

    // clang-format off
    const std::vector<uint8_t> expected = {
        0x03, 0x02, 0x01, 0, 0x06, 0x05, 0x04, 0, 0x09, 0x08, 0x07, 0,  // row 0
        kUntouched, kUntouched, kUntouched, kUntouched,                   // beyond row 0, up to
        kUntouched, kUntouched, kUntouched, kUntouched,                   // the pitch
        0x0C, 0x0B, 0x0A, 0, 0x0F, 0x0E, 0x0D, 0, 0x12, 0x11, 0x10, 0,  // row 1
        kUntouched, kUntouched, kUntouched, kUntouched,
        kUntouched, kUntouched, kUntouched, kUntouched,
    };
    // clang-format on
    EXPECT_EQ(surface, expected);
}

TEST_F(PresentFrame, DropsTheFrameWhenTheBackBufferCannotBeLocked) {
    displayContext.active = 1;
    directDraw.back.lockResult = DDERR_SURFACELOST;
    EXPECT_EQ(presentFrame(frame), 0);
    EXPECT_EQ(log, (CallLog{"primary.Restore", "back.Lock"}));
    EXPECT_EQ(surface, std::vector<uint8_t>(2 * kPitch, kUntouched));
}

TEST_F(PresentFrame, AWaitingEscEndsTheProcessBeforeTheFrameIsDrawn) {
    EXPECT_EXIT(
        {
            directDraw.primary.pixelFormat = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
            displayContext.width = 1024;
            displayContext.height = 768;
            if (setUpDirectDraw(kTitle) != 1) {
                ExitProcess(2);
            }
            displayContext.width = 3;
            displayContext.height = 2;
            displayContext.active = 1;
            PostMessageA(displayContext.window, WM_KEYDOWN, VK_ESCAPE, 0);
            presentFrame(frame);
            // Reached only when the pump let the frame through.
            ExitProcess(3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace varnolt::testing
