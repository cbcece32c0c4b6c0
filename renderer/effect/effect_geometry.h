// Sizes of the frame, the planes and their cells, and the byte plane that every step reads.
#pragma once

#include <cstdint>
#include <vector>

namespace varnolt {

constexpr int kPlaneWidth = 512;
constexpr int kPlaneHeight = 384;
constexpr int kPlaneSize = kPlaneWidth * kPlaneHeight;  // 196,608
constexpr int kFrameWidth = 1024;
constexpr int kFrameHeight = 768;
constexpr int kFramePixels = kFrameWidth * kFrameHeight;
constexpr int kCellSize = 16;
constexpr int kCellColumns = 32;
constexpr int kCellRows = 24;
constexpr int32_t kCentreOffset = 192 * kPlaneWidth + 256;  // 98,560

// A 512 x 384 byte plane followed by a zero gutter. Diffusion forms its sample offsets from a
// row's offset and a column, so the samples right of column 511 read column 0 of the next row
// and the samples below row 383 read the gutter, which nothing writes and which stays 0. The
// warp's row windows read up to 15 rows and 31 columns past the last row they sample.
struct Plane {
    static constexpr int kGutter = 16 * kPlaneWidth;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kPlaneSize + kGutter, 0);

    uint8_t* data() { return bytes.data(); }
    const uint8_t* data() const { return bytes.data(); }
    uint8_t& operator[](int offset) { return bytes[offset]; }
    uint8_t operator[](int offset) const { return bytes[offset]; }
};

}  // namespace varnolt
