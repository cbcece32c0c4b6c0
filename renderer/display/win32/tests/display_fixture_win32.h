// A display record wired to the scripted DirectDraw, with the system's screen-saver flag put
// back after each test. The flag itself is checked end to end: under Wine it follows the X
// server's screen-saver timeout, which one process's changes leave behind for the next.
#pragma once

#include <gtest/gtest.h>

#include "display_context_win32.h"
#include "fake_directdraw_win32.h"
#include "row_convert.h"

namespace varnolt::testing {

// Base is ::testing::Test, or ::testing::TestWithParam<Case> for a table of cases.
template <class Base = ::testing::Test>
class DisplayTest : public Base {
protected:
    static constexpr const char* kTitle = "varnolt-display-test";

    void SetUp() override {
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saverWasActive_, 0));
        displayContext = DisplayContext{};
        displayContext.width = 1024;
        displayContext.height = 768;
        displayContext.directDrawCreate = createFake;
        current_ = this;
    }

    // A display already set up, width x height in 32-bit RGB, flipping the scripted chain.
    void useScriptedChain(int width, int height) {
        displayContext.width = width;
        displayContext.height = height;
        displayContext.convertRow =
            chooseRowConverterAt(SimdLevel::Scalar, 32, 0xFF0000, 0xFF00, 0xFF);
        displayContext.bytesPerPixel = 4;
        displayContext.directDraw = &directDraw;
        displayContext.primarySurface = &directDraw.primary;
        displayContext.backSurface = &directDraw.back;
    }

    // The window stays until the process ends: without a window manager Wine spends two
    // seconds on destroying each shown window.
    void TearDown() override {
        displayContext = DisplayContext{};
        current_ = nullptr;
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, saverWasActive_, nullptr, 0);
    }

    CallLog log;
    FakeDirectDraw directDraw{log};
    HRESULT createResult = DD_OK;

private:
    static HRESULT WINAPI createFake(GUID* driver, LPDIRECTDRAW* out, IUnknown* outer) {
        if (driver || outer) {
            return DDERR_INVALIDPARAMS;
        }
        if (FAILED(current_->createResult)) {
            return current_->createResult;
        }
        *out = &current_->directDraw;
        return DD_OK;
    }

    static inline DisplayTest* current_ = nullptr;
    BOOL saverWasActive_ = TRUE;
};

}  // namespace varnolt::testing
