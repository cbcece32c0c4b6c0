// The image canvas: DIB row strides, packing into rows without gaps, an empty canvas leaving
// the destination alone, and a capture of the screen at its own size and colours.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "burn_effect.h"
#include "image_canvas.h"

namespace varnolt {
namespace {

constexpr unsigned char kSentinel = 0xA5;

TEST(ImageCanvas, ReadsTheScreenResolutionWhenTheFirstCanvasIsMade) {
    ImageCanvas canvas;
    EXPECT_GT(ImageCanvas::logPixelsX(), 0);
    EXPECT_GT(ImageCanvas::logPixelsY(), 0);
    EXPECT_EQ(canvas.bits(), nullptr);
}

TEST(ImageCanvas, RoundsEachDibRowUpToFourBytes) {
    const struct {
        int width;
        int stride;
    } cases[] = {{1, 4}, {3, 12}, {4, 12}, {5, 16}, {1024, 3072}, {1366, 4100}};
    ImageCanvas canvas;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(canvas.create(c.width, 2));
        EXPECT_EQ(canvas.stride(), c.stride);
        EXPECT_NE(canvas.bits(), nullptr);
        EXPECT_FALSE(canvas.bitmapSelected());
    }
}

// Each image is a memory device context and a DIB section; a new image, a capture and destroy
// each give back the ones before. (Wine's GetGuiResources counts no GDI objects, so the
// handles themselves are checked.)
TEST(ImageCanvas, FreesItsImageWhenMadeAgainCapturedOrDestroyed) {
    const auto alive = [](void* dc, void* bitmap) {
        return GetObjectType(static_cast<HGDIOBJ>(dc)) == OBJ_MEMDC &&
               GetObjectType(static_cast<HGDIOBJ>(bitmap)) == OBJ_BITMAP;
    };
    const auto gone = [](void* dc, void* bitmap) {
        return GetObjectType(static_cast<HGDIOBJ>(dc)) == 0 &&
               GetObjectType(static_cast<HGDIOBJ>(bitmap)) == 0;
    };
    ImageCanvas canvas;
    ASSERT_TRUE(canvas.create(64, 48));
    void* firstDc = canvas.deviceContext();
    void* firstBitmap = canvas.bitmap();
    ASSERT_TRUE(alive(firstDc, firstBitmap));

    ASSERT_TRUE(canvas.create(32, 16));
    EXPECT_TRUE(gone(firstDc, firstBitmap)) << "the first image was kept";
    void* secondDc = canvas.deviceContext();
    void* secondBitmap = canvas.bitmap();
    EXPECT_TRUE(alive(secondDc, secondBitmap));

    ASSERT_TRUE(canvas.captureDesktop());
    EXPECT_TRUE(gone(secondDc, secondBitmap)) << "the capture kept the image before it";
    void* capturedDc = canvas.deviceContext();
    void* capturedBitmap = canvas.bitmap();
    EXPECT_TRUE(alive(capturedDc, capturedBitmap));

    canvas.destroy();
    EXPECT_TRUE(gone(capturedDc, capturedBitmap));
    EXPECT_EQ(canvas.deviceContext(), nullptr);
    EXPECT_EQ(canvas.bitmap(), nullptr);
}

TEST(ImageCanvas, CopiesRowsWithoutTheirPadding) {
    // 1366 pixels: DIB rows 4100 bytes apart, packed rows 4098 bytes long.
    const int width = 1366;
    const int height = 3;
    ImageCanvas canvas;
    ASSERT_TRUE(canvas.create(width, height));
    for (int y = 0; y < height; ++y) {
        unsigned char* row = canvas.bits() + y * canvas.stride();
        for (int i = 0; i < canvas.stride(); ++i) {
            row[i] = i < width * 3 ? static_cast<unsigned char>(y * 31 + i) : kSentinel;
        }
    }
    const std::size_t packedRow = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> packed(packedRow * height + 1, 0);
    canvas.copyPixelsTo(packed.data());

    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < packedRow; ++i) {
            ASSERT_EQ(packed[y * packedRow + i], static_cast<unsigned char>(y * 31 + i))
                << "row " << y << ", byte " << i;
        }
    }
    EXPECT_EQ(packed.back(), 0) << "wrote past width x height x 3 bytes";
}

TEST(ImageCanvas, AnEmptyCanvasOrANullDestinationWritesNothing) {
    ImageCanvas canvas;
    std::vector<unsigned char> destination(64, kSentinel);
    canvas.copyPixelsTo(destination.data());
    EXPECT_EQ(destination, std::vector<unsigned char>(64, kSentinel));

    ASSERT_TRUE(canvas.create(4, 4));
    canvas.copyPixelsTo(nullptr);
    canvas.destroy();
    // The size stays that of the last image; the pixels are gone.
    EXPECT_EQ(canvas.width(), 4);
    EXPECT_EQ(canvas.height(), 4);
    EXPECT_EQ(canvas.bits(), nullptr);
    canvas.copyPixelsTo(destination.data());
    EXPECT_EQ(destination, std::vector<unsigned char>(64, kSentinel));
}

// A capture whose copy fails destroys the new image and keeps its size: the effect then shows a
// black desktop of that size, not the pixels of an earlier image.
TEST(ImageCanvas, AnImageLostInAFailedCaptureBurnsAsBlack) {
    ImageCanvas canvas;
    ASSERT_TRUE(canvas.create(1280, 1024));
    for (int y = 0; y < canvas.height(); ++y) {
        std::fill_n(canvas.bits() + y * canvas.stride(), canvas.width() * 3, 0xFF);
    }
    canvas.destroy();

    BurnEffect effect;
    std::vector<uint32_t> frame(kFramePixels, 0xDEADBEEF);
    effect.init(frame.data(), canvas, CoolingMap{});
    EXPECT_EQ(canvas.width(), 1280);
    EXPECT_EQ(canvas.height(), 1024);
    EXPECT_EQ(frame, std::vector<uint32_t>(kFramePixels, 0));
}

TEST(ImageCanvas, CapturesTheWholeScreenAtItsOwnSize) {
    // A pure red square painted straight onto the screen.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT square = {8, 8, 24, 24};
    ASSERT_TRUE(FillRect(screen, &square, red));
    DeleteObject(red);
    ReleaseDC(nullptr, screen);
    GdiFlush();

    ImageCanvas canvas;
    ASSERT_TRUE(canvas.captureDesktop());
    EXPECT_EQ(canvas.width(), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(canvas.height(), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_FALSE(canvas.bitmapSelected());

    std::vector<unsigned char> pixels(static_cast<std::size_t>(canvas.width()) *
                                      canvas.height() * 3);
    canvas.copyPixelsTo(pixels.data());
    const std::size_t at = (static_cast<std::size_t>(16) * canvas.width() + 16) * 3;
    EXPECT_EQ(pixels[at], 0);        // blue
    EXPECT_EQ(pixels[at + 1], 0);    // green
    EXPECT_EQ(pixels[at + 2], 255);  // red
}

}  // namespace
}  // namespace varnolt
