// The warp's kernels: both planes through the mesh, the scalar reference in warp.cpp and one
// kernel per instruction-set level in warp_sse2.cpp, warp_ssse3.cpp and warp_avx2.cpp, with
// the cell walk, the source boxes and the tile summary those share.
#pragma once

#include <cstdint>

#include "effect_geometry.h"
#include "mesh.h"
#include "warp.h"

namespace varnolt {

// The reference tests each cell's box byte by byte and samples it one point at a time. The
// SIMD levels judge a band's cells from a summary of the source planes' tiles, store its
// uniform cells as whole rows and sample the others with their level's cell sampler.
void warpScalar(const Mesh& mesh, WarpPlanes planes);
void warpSse2(const Mesh& mesh, WarpPlanes planes);
void warpSsse3(const Mesh& mesh, WarpPlanes planes);
void warpAvx2(const Mesh& mesh, WarpPlanes planes);

// Heat takes the truncated sample point and the burnt map the floored one; the two differ
// only for negative coordinates. Points outside the plane, which only a runaway mesh could
// produce, are clamped to its edge pixels, and after that clamp truncation and floor agree:
// one offset serves both planes. The float is tested before the conversion so that it
// cannot overflow.
inline int samplePosition(float v, int size) {
    if (v > 0.0f) {
        return v < static_cast<float>(size) ? static_cast<int32_t>(v) : size - 1;
    }
    return 0;
}

// The left edge point and the step along each of the cell's 16 rows, in walking order.
struct CellRows {
    alignas(16) float startX[kCellSize];
    alignas(16) float startY[kCellSize];
    alignas(16) float stepX[kCellSize];
    alignas(16) float stepY[kCellSize];
};

// The cell's output rows in both planes, and which of them still need sampling.
struct CellOutput {
    uint8_t* heat;
    uint8_t* burnt;
    bool sampleHeat;
    bool sampleBurnt;
};

// One row of the walk, sample by sample, for the planes the cell still needs: what the window
// samplers do with a row that does not fit its tables.
template <bool heat, bool burnt>
inline void walkRow(const CellRows& rows, int r, WarpPlanes planes, uint8_t* heatOut, uint8_t* burntOut) {
    float sx = rows.startX[r], sy = rows.startY[r];
    for (int c = 0; c < kCellSize; ++c) {
        const int32_t source =
            samplePosition(sx, kPlaneWidth) + samplePosition(sy, kPlaneHeight) * kPlaneWidth;
        if (heat) {
            heatOut[c] = planes.heat[source];
        }
        if (burnt) {
            burntOut[c] = planes.burntMap[source];
        }
        sx += rows.stepX[r];
        sy += rows.stepY[r];
    }
}

// Row windows. Along one row of a cell the walk adds the same finite step sixteen times, so
// its x and y only ever move one way (rounding is monotonic, and so is truncation): the row's
// extremes are its two ends. Where those ends lie inside the plane every point does, and the
// truncated point is the clamped one of the scalar walk. Its samples then lie in source rows
// ymin..ymax and columns xmin..xmin + 15 (narrow) or xmin + 31 (wide), which are loaded as
// 16-byte tables: table t holds source row ymin + (t >> wide) from column xmin + 16 (t & wide).
// A sample's index j = (y - ymin) * (16 << wide) + (x - xmin) names its table (j >> 4) and its
// byte there (j & 15), and pshufb copies exactly the byte the walk points at. A row that leaves
// the plane or needs more than 16 tables or 32 columns takes the scalar walk instead. Steps are
// finite because sourceBox lets only cells with corners within a million pixels take this
// path; the tables never reach past row ymax or column xmin + 31, at most 31 bytes into the
// plane's gutter.
//
// An index selects in at most 16 tables: past that its bytes would wrap round to valid ones.
inline constexpr int kSelectableTables = 16;

// The source pixels a cell can sample: the bounding box of its corner nodes, widened by one
// pixel on each side for the rounding of the walk, inside the plane.
struct SourceBox {
    int x0, y0, x1, y1;
};

// A mesh gone wild (or not a number) takes the sample-by-sample path. Every corner is tested:
// a minimum or maximum would pass a NaN over.
inline constexpr float kFar = 1e6f;

// Whether every byte of the box holds the same value in each plane, and which.
struct Uniformity {
    bool heat = false;
    bool burnt = false;
    uint8_t heatValue = 0;
    uint8_t burntValue = 0;
};

// The source planes' 8 x 8 tiles, built once a frame: for each tile the value every one of its
// pixels holds in the heat plane (low half) and in the burnt map (high half), or kMixedTile in
// that half. A cell whose box touches only tiles of one value in a plane can take that value
// without sampling: every pixel it could sample lies in those tiles. A box that is uniform
// while some tile it touches is not is only sampled, which gives the same bytes.
inline constexpr int kTileSize = 8;
inline constexpr int kTileColumns = kPlaneWidth / kTileSize;
inline constexpr int kTileRows = kPlaneHeight / kTileSize;
inline constexpr uint32_t kMixedTile = 0x100;

// Each row of codes runs on for eight tiles that no box touches, so that eight tiles can be
// read from any column.
inline constexpr int kTileStride = kTileColumns + 8;

struct TileSummary {
    uint32_t codes[kTileRows][kTileStride];
};

// What the tile-driven warp takes from its level: the summary of the source planes' tiles, the
// sampler of a cell whose corners are in reach and the store of a band's uniform cells.
struct TileSteps {
    void (*summariseTiles)(const uint8_t* heat, const uint8_t* burnt, TileSummary& tiles);
    void (*sampleCell)(const CellRows& rows, WarpPlanes planes, const CellOutput& out);
    void (*storeBand)(const uint8_t* fill, uint8_t* out);
};

// The warp of the SIMD levels, band by band, in warp_sse2.cpp; the SSE2 steps are also the
// SSSE3 level's but for its sampler.
void warpThroughTiles(const Mesh& mesh, WarpPlanes planes, TileSteps steps);
void summariseTilesSse2(const uint8_t* heat, const uint8_t* burnt, TileSummary& tiles);
void storeBandSse2(const uint8_t* fill, uint8_t* out);

}  // namespace varnolt
