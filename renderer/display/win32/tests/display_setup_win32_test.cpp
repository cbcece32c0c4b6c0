// Display set-up against a scripted DirectDraw: the mode, chain and pixel-format fallbacks, the
// first failing step ending set-up, the window and shutdown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_fixture_win32.h"
#include "row_convert.h"

namespace varnolt::testing {
namespace {

// A request with back buffers must carry the flip and complex bits (0x18) on top of the lone
// primary surface's 0x4200, which gives 0x4218.
constexpr DWORD kChainCaps = 0x4218;  // primary, flip, complex, video memory
constexpr DWORD kLoneCaps = 0x4200;   // primary, video memory

// Matches a whole "object.Method" entry, so "primary.Flip" is not found by "Flip" alone. It says
// nothing about order or repeats; tests that care about those compare the whole log.
bool called(const CallLog& log, const std::string& call) {
    for (const std::string& entry : log) {
        if (entry == call) {
            return true;
        }
    }
    return false;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique
// within a suite, so a case's name field may hold no spaces or punctuation.
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

using DisplaySetUp = DisplayTest<>;

// The fake's defaults accept 32 bits and a chain of two, so each fallback loop should end at its
// first attempt. Comparing the whole recorded vectors also proves that nothing was tried twice.
TEST_F(DisplaySetUp, TakesTheScreenWithAChainOfTwoBackBuffersAt32Bits) {
    // The fake's own format starts zeroed, so a test that expects set-up to succeed has to script
    // one that has a converter.
    directDraw.primary.pixelFormat = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    ASSERT_EQ(setUpDirectDraw(kTitle), 1);

    ASSERT_NE(displayContext.window, nullptr) << "the tests need a display Wine can draw on";
    EXPECT_EQ(directDraw.cooperativeWindow, displayContext.window);
    // 0x11 is DDSCL_EXCLUSIVE (0x10) with DDSCL_FULLSCREEN (0x1).
    EXPECT_EQ(directDraw.cooperativeLevels, std::vector<DWORD>{0x11});
    EXPECT_EQ(directDraw.depthsTried, std::vector<DWORD>{32});
    ASSERT_EQ(directDraw.surfaceRequests.size(), 1u);
    const SurfaceRequest& request = directDraw.surfaceRequests[0];
    EXPECT_EQ(request.size, sizeof(DDSURFACEDESC));
    // 0x21 is DDSD_CAPS (0x1) with DDSD_BACKBUFFERCOUNT (0x20); DirectDraw reads only the
    // description fields whose flags are set.
    EXPECT_EQ(request.flags, 0x21u);
    EXPECT_EQ(request.backBufferCount, 2u);
    EXPECT_EQ(request.caps, kChainCaps);
    EXPECT_EQ(directDraw.primary.attachedCaps, static_cast<DWORD>(DDSCAPS_BACKBUFFER));
    EXPECT_EQ(displayContext.primarySurface, &directDraw.primary);
    EXPECT_EQ(displayContext.backSurface, &directDraw.back);
    // Converters are compared by identity: the one stored must be the one the chooser returns for
    // the scripted depth and masks.
    EXPECT_EQ(displayContext.convertRow, chooseRowConverter(32, 0xFF0000, 0xFF00, 0xFF));
}

TEST_F(DisplaySetUp, MakesAPopupWindowOfItsOwnClassAndShowsItAfterTheCooperativeLevel) {
    directDraw.primary.pixelFormat = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    ASSERT_EQ(setUpDirectDraw(kTitle), 1);
    HWND window = displayContext.window;
    ASSERT_NE(window, nullptr) << "the tests need a display Wine can draw on";

    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof(caption));
    EXPECT_STREQ(caption, kTitle);
    char className[64] = {};
    GetClassNameA(window, className, sizeof(className));
    // The title doubles as the window class name, which is why the class can be looked up by
    // kTitle below.
    EXPECT_STREQ(className, kTitle);
    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    // Masked because Windows keeps other bits in the style too, such as WS_VISIBLE once the window
    // is shown.
    EXPECT_EQ(style & (WS_POPUP | WS_SYSMENU), WS_POPUP | WS_SYSMENU);
    EXPECT_TRUE(IsWindowVisible(window));

    WNDCLASSA windowClass = {};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), kTitle, &windowClass));
    EXPECT_EQ(windowClass.lpfnWndProc, displayWindowProc);
    EXPECT_EQ(windowClass.style, 0u);
    // With a class cursor, Windows would put it back whenever the mouse moves over the window;
    // with a background brush, default handling would paint over the picture.
    EXPECT_EQ(windowClass.hCursor, nullptr);
    EXPECT_EQ(windowClass.hbrBackground, nullptr);
}

// The exact log shows that no mode is set after the refusal and that neither Release nor
// RestoreDisplayMode is called. The DirectDraw pointer stays in the context.
TEST_F(DisplaySetUp, StopsAtTheCooperativeLevelAndUndoesNothing) {
    directDraw.cooperativeResult = DDERR_HWNDALREADYSET;
    EXPECT_EQ(setUpDirectDraw(kTitle), 0);
    EXPECT_EQ(log, (CallLog{"directDraw.SetCooperativeLevel"}));
    EXPECT_EQ(displayContext.directDraw, &directDraw);
}

TEST_F(DisplaySetUp, StopsWhenDirectDrawCannotBeCreated) {
    createResult = DDERR_NODIRECTDRAWHW;
    EXPECT_EQ(setUpDirectDraw(kTitle), 0);
    EXPECT_TRUE(log.empty());
    // A null window here shows that the DirectDraw object is created before the window is.
    EXPECT_EQ(displayContext.window, nullptr);
}

// Without ddraw.dll, or with a library that has no DirectDrawCreate, set-up stops before
// anything is made; the library that was loaded stays loaded.
TEST_F(DisplaySetUp, StopsWhenTheLibraryOrItsCreateFunctionIsMissing) {
    const struct {
        const char* name;
        const char* library;
        // Whether LoadLibrary succeeds, which separates a missing library from one lacking the
        // export.
        bool loads;
    } cases[] = {{"no such library", "varnolt-no-such-library.dll", false},
                 {"no DirectDrawCreate", "version.dll", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases run in one test body, so without this the second would start with what the
        // first left in the context.
        displayContext = DisplayContext{};
        EXPECT_EQ(initDisplayFrom(c.library, kTitle, 800, 600), 0);
        EXPECT_EQ(displayContext.width, 800);
        EXPECT_EQ(displayContext.height, 600);
        EXPECT_EQ(displayContext.ddrawModule != nullptr, c.loads);
        EXPECT_EQ(displayContext.directDrawCreate, nullptr);
        EXPECT_EQ(displayContext.directDraw, nullptr);
        EXPECT_EQ(displayContext.window, nullptr);
        EXPECT_TRUE(log.empty());
        // Failed set-up leaves the module loaded, so the test has to balance that load itself.
        if (displayContext.ddrawModule) {
            FreeLibrary(displayContext.ddrawModule);
        }
    }
}

TEST_F(DisplaySetUp, ShutdownGivesEverythingBackInOrder) {
    directDraw.primary.pixelFormat = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    ASSERT_EQ(setUpDirectDraw(kTitle), 1);
    HWND window = displayContext.window;
    // Gives shutdown a real module to free; any loadable library serves, since nothing is called
    // in it.
    displayContext.ddrawModule = LoadLibraryA("version.dll");
    ASSERT_NE(displayContext.ddrawModule, nullptr);
    // Drops the set-up calls so that the comparison below covers shutdown alone.
    log.clear();
    directDraw.cooperativeLevels.clear();

    shutdownDisplay();

    // The DirectDraw object goes last because the two calls before it are made on it. No
    // "back.Release" is expected: back buffers created with a complex primary surface are freed
    // along with it.
    EXPECT_EQ(log, (CallLog{"primary.Release", "directDraw.RestoreDisplayMode",
                            "directDraw.SetCooperativeLevel", "directDraw.Release"}));
    EXPECT_EQ(directDraw.cooperativeLevels, std::vector<DWORD>{DDSCL_NORMAL});
    EXPECT_EQ(directDraw.cooperativeWindow, window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(displayContext.primarySurface, nullptr);
    EXPECT_EQ(displayContext.directDraw, nullptr);
    EXPECT_EQ(displayContext.ddrawModule, nullptr);
}

struct ModeCase {
    const char* name;
    std::vector<DWORD> accepted;
    // The exact depths asked for, in order, ending with the first one accepted.
    std::vector<DWORD> tried;
    int result;
};

class ModeFallback : public DisplayTest<::testing::TestWithParam<ModeCase>> {};

TEST_P(ModeFallback, Tries32Then24Then16BitsPerPixel) {
    const ModeCase& c = GetParam();
    directDraw.acceptedDepths = {c.accepted.begin(), c.accepted.end()};
    // One 16-bit format serves every case, because the fake reports it whatever mode was set.
    // Only24 therefore succeeds with a 16-bit converter: the surface's format decides, not the
    // depth requested.
    directDraw.primary.pixelFormat = rgbFormat(16, 0xF800, 0x7E0, 0x1F);
    EXPECT_EQ(setUpDirectDraw(kTitle), c.result);
    EXPECT_EQ(directDraw.depthsTried, c.tried);
    // When every mode is refused, set-up must stop before asking for a surface.
    EXPECT_EQ(called(log, "directDraw.CreateSurface"), c.result == 1);
}

INSTANTIATE_TEST_SUITE_P(Depths, ModeFallback,
                         ::testing::Values(ModeCase{"Only24", {24}, {32, 24}, 1},
                                           ModeCase{"Only16", {16}, {32, 24, 16}, 1},
                                           ModeCase{"None", {}, {32, 24, 16}, 0}),
                         caseName<ModeCase>);

struct ChainCase {
    const char* name;
    // Copied to the fake's field of the same name; -1 refuses even a lone surface.
    int largestChain;
    std::vector<DWORD> backBufferCounts;  // per CreateSurface call, 0 for the lone surface
    bool askedForBackBuffer;
    int result;
};

class ChainFallback : public DisplayTest<::testing::TestWithParam<ChainCase>> {};

TEST_P(ChainFallback, TriesTwoBackBuffersThenOneThenALonePrimarySurface) {
    const ChainCase& c = GetParam();
    directDraw.largestChain = c.largestChain;
    directDraw.primary.pixelFormat = rgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
    EXPECT_EQ(setUpDirectDraw(kTitle), c.result);
    std::vector<DWORD> counts;
    for (const SurfaceRequest& request : directDraw.surfaceRequests) {
        counts.push_back(request.backBufferCount);
        EXPECT_EQ(request.size, sizeof(DDSURFACEDESC));
        // A lone request must drop the count flag and also leave the count at 0, since the fake
        // records the count even when the flag is absent.
        EXPECT_EQ(request.flags, request.backBufferCount ? 0x21u : 0x1u);
        EXPECT_EQ(request.caps, request.backBufferCount ? kChainCaps : kLoneCaps);
    }
    EXPECT_EQ(counts, c.backBufferCounts);
    EXPECT_EQ(called(log, "primary.GetAttachedSurface"), c.askedForBackBuffer);
}

// With largestChain 0, the requests for 2 and 1 exceed it and are refused, and 0 is granted
// without a back buffer, so GetAttachedSurface fails and the result is 0. With -1, the request for
// 0 is refused as well and GetAttachedSurface is never reached.
INSTANTIATE_TEST_SUITE_P(
    Chains, ChainFallback,
    ::testing::Values(ChainCase{"OneBackBuffer", 1, {2, 1}, true, 1},
                      // A lone primary surface has no back buffer: set-up fails there.
                      ChainCase{"LonePrimarySurface", 0, {2, 1, 0}, true, 0},
                      ChainCase{"NoSurface", -1, {2, 1, 0}, false, 0}),
    caseName<ChainCase>);

struct FormatCase {
    const char* name;
    DDPIXELFORMAT format;
    HRESULT result;
    bool accepted;
    int32_t bytesPerPixel;  // of an accepted format's surfaces
};

class PixelFormat : public DisplayTest<::testing::TestWithParam<FormatCase>> {};

TEST_P(PixelFormat, TakesTheConverterOfAnRgbFormatAndRefusesAnyOther) {
    const FormatCase& c = GetParam();
    directDraw.primary.pixelFormat = c.format;
    directDraw.primary.pixelFormatResult = c.result;
    EXPECT_EQ(setUpDirectDraw(kTitle), c.accepted ? 1 : 0);
    // The expected value comes from the chooser itself, so this test covers only that set-up
    // passes the surface's depth and masks on, not what the converter does to pixels.
    RowConverter expected = c.accepted
                                ? chooseRowConverter(c.format.dwRGBBitCount, c.format.dwRBitMask,
                                                     c.format.dwGBitMask, c.format.dwBBitMask)
                                : nullptr;
    EXPECT_EQ(displayContext.convertRow, expected);
    if (c.accepted) {
        EXPECT_EQ(displayContext.bytesPerPixel, c.bytesPerPixel);
    }
}

// Replaces the flags outright, so DDPF_RGB is gone and the format is no longer an RGB one.
DDPIXELFORMAT paletteFormat() {
    DDPIXELFORMAT format = rgbFormat(8, 0, 0, 0);
    format.dwFlags = DDPF_PALETTEINDEXED8;
    return format;
}

// OtherMasks16 has the RGB flag and a usual depth but 4-bit masks, so only the masks can rule it
// out. Unreadable scripts a good format together with an error, so accepting it would mean the
// result of GetPixelFormat was ignored.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixelFormat,
    ::testing::Values(FormatCase{"Bgr32", rgbFormat(32, 0xFF, 0xFF00, 0xFF0000), DD_OK, true, 4},
                      FormatCase{"Rgb24", rgbFormat(24, 0xFF0000, 0xFF00, 0xFF), DD_OK, true, 3},
                      FormatCase{"Rgb565", rgbFormat(16, 0xF800, 0x7E0, 0x1F), DD_OK, true, 2},
                      // A 15-bit mode reports 16 bits and is told apart by its masks.
                      FormatCase{"Rgb555", rgbFormat(16, 0x7C00, 0x3E0, 0x1F), DD_OK, true, 2},
                      FormatCase{"OtherMasks16", rgbFormat(16, 0xF00, 0xF0, 0xF), DD_OK, false, 0},
                      FormatCase{"PaletteIndexed", paletteFormat(), DD_OK, false, 0},
                      FormatCase{"Unreadable", rgbFormat(32, 0xFF0000, 0xFF00, 0xFF), DDERR_GENERIC,
                                 false, 0}),
    caseName<FormatCase>);

}  // namespace
}  // namespace varnolt::testing
