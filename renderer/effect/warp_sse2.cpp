// The warp at the SSE2 level, and the tile-driven warp that every SIMD level runs: the tile
// summary, the band stores and the cell sampler here serve the SSE2 level.
#include "warp_kernels.h"

#include <cstring>

#include <emmintrin.h>

namespace varnolt {

namespace {

// The tile-driven warp runs for three levels, so the per-cell helpers it calls are inlined by
// name: left to itself GCC calls them, about 5 % of the warp.
#define VARNOLT_PER_CELL gnu::always_inline

// The walk along the cell's edges with the four edge coordinates lx, ly, rx, ry in the lanes
// of one register: the scalar walk's divisions and additions, lane by lane.
[[VARNOLT_PER_CELL]] inline void walkEdges(const Mesh& mesh, int cx, int cy, CellRows& rows) {
    const MeshNode& tl = mesh.at(cx, cy);
    const MeshNode& tr = mesh.at(cx + 1, cy);
    const MeshNode& bl = mesh.at(cx, cy + 1);
    const MeshNode& br = mesh.at(cx + 1, cy + 1);
    const __m128 sixteen = _mm_set1_ps(16.0f);
    __m128 edges = _mm_setr_ps(tl.x, tl.y, tr.x, tr.y);
    const __m128 edgeSteps =
        _mm_div_ps(_mm_sub_ps(_mm_setr_ps(bl.x, bl.y, br.x, br.y), edges), sixteen);
    for (int r = 0; r < kCellSize; r += 4) {
        __m128 row0 = edges;
        __m128 row1 = edges = _mm_add_ps(edges, edgeSteps);
        __m128 row2 = edges = _mm_add_ps(edges, edgeSteps);
        __m128 row3 = edges = _mm_add_ps(edges, edgeSteps);
        edges = _mm_add_ps(edges, edgeSteps);
        _MM_TRANSPOSE4_PS(row0, row1, row2, row3);
        _mm_store_ps(rows.startX + r, row0);
        _mm_store_ps(rows.startY + r, row1);
        _mm_store_ps(rows.stepX + r, _mm_div_ps(_mm_sub_ps(row2, row0), sixteen));
        _mm_store_ps(rows.stepY + r, _mm_div_ps(_mm_sub_ps(row3, row1), sixteen));
    }
}

// Four rows at a time, one per lane: every lane performs the same single-precision additions
// as the scalar walk, so the points are bit for bit the same.
void sampleCell(const CellRows& rows, WarpPlanes planes, const CellOutput& out) {
    const uint8_t* heat = planes.heat.data();
    const uint8_t* burnt = planes.burntMap.data();
    const __m128 zero = _mm_setzero_ps();
    const __m128 lastColumn = _mm_set1_ps(static_cast<float>(kPlaneWidth - 1));
    const __m128 lastRow = _mm_set1_ps(static_cast<float>(kPlaneHeight - 1));
    for (int r = 0; r < kCellSize; r += 4) {
        __m128 sx = _mm_load_ps(rows.startX + r);
        __m128 sy = _mm_load_ps(rows.startY + r);
        const __m128 stepX = _mm_load_ps(rows.stepX + r);
        const __m128 stepY = _mm_load_ps(rows.stepY + r);
        alignas(16) int32_t lanes[kCellSize][4];
        for (int c = 0; c < kCellSize; ++c) {
            // max returns its second operand for a NaN, so such a point lands on 0 as well.
            const __m128i x = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sx, zero), lastColumn));
            const __m128i y = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(sy, zero), lastRow));
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[c]),
                            _mm_add_epi32(x, _mm_slli_epi32(y, 9)));
            sx = _mm_add_ps(sx, stepX);
            sy = _mm_add_ps(sy, stepY);
        }
        for (int lane = 0; lane < 4; ++lane) {
            const int row = (r + lane) * kPlaneWidth;
            if (out.sampleHeat) {
                for (int c = 0; c < kCellSize; ++c) {
                    out.heat[row + c] = heat[lanes[c][lane]];
                }
            }
            if (out.sampleBurnt) {
                for (int c = 0; c < kCellSize; ++c) {
                    out.burnt[row + c] = burnt[lanes[c][lane]];
                }
            }
        }
    }
}

// The cell's source box with x and y of the four corners at once (each node is x, y, vx, vy).
[[VARNOLT_PER_CELL]] inline bool sourceBox(const Mesh& mesh, int cx, int cy, SourceBox& box) {
    const __m128 tl = _mm_loadu_ps(&mesh.at(cx, cy).x);
    const __m128 bl = _mm_loadu_ps(&mesh.at(cx, cy + 1).x);
    const __m128 tr = _mm_loadu_ps(&mesh.at(cx + 1, cy).x);
    const __m128 br = _mm_loadu_ps(&mesh.at(cx + 1, cy + 1).x);
    const __m128 far = _mm_set1_ps(kFar), nearFar = _mm_set1_ps(-kFar);
    __m128 reach = _mm_and_ps(_mm_cmplt_ps(tl, far), _mm_cmpgt_ps(tl, nearFar));
    reach = _mm_and_ps(reach, _mm_and_ps(_mm_cmplt_ps(tr, far), _mm_cmpgt_ps(tr, nearFar)));
    reach = _mm_and_ps(reach, _mm_and_ps(_mm_cmplt_ps(bl, far), _mm_cmpgt_ps(bl, nearFar)));
    reach = _mm_and_ps(reach, _mm_and_ps(_mm_cmplt_ps(br, far), _mm_cmpgt_ps(br, nearFar)));
    if ((_mm_movemask_ps(reach) & 3) != 3) {
        return false;
    }
    // samplePosition of the extremes: clamped to the plane, then truncated.
    const __m128 zero = _mm_setzero_ps();
    const __m128 last = _mm_setr_ps(kPlaneWidth - 1, kPlaneHeight - 1, 0, 0);
    const __m128 low = _mm_min_ps(_mm_min_ps(tl, tr), _mm_min_ps(bl, br));
    const __m128 high = _mm_max_ps(_mm_max_ps(tl, tr), _mm_max_ps(bl, br));
    alignas(16) int32_t from[4], to[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(from),
                    _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(low, zero), last)));
    _mm_store_si128(reinterpret_cast<__m128i*>(to),
                    _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(high, zero), last)));
    box.x0 = from[0] > 0 ? from[0] - 1 : 0;
    box.y0 = from[1] > 0 ? from[1] - 1 : 0;
    box.x1 = to[0] < kPlaneWidth - 1 ? to[0] + 1 : kPlaneWidth - 1;
    box.y1 = to[1] < kPlaneHeight - 1 ? to[1] + 1 : kPlaneHeight - 1;
    return true;
}

// Which 8-byte tile rows of a band's chunk hold their first byte in all eight rows: one bit per
// byte of the chunk, set where every row matched.
inline uint32_t tileCode(uint32_t matches, int tile, uint8_t first) {
    return ((matches >> (kTileSize * tile)) & 0xFF) == 0xFF ? first : kMixedTile;
}

// Both planes at once: the codes of the box's tiles that differ from its first tile's, eight
// tiles of a row at a time with the ones right of the box masked off.
[[VARNOLT_PER_CELL]] inline Uniformity uniformityFromTiles(const TileSummary& tiles,
                                                           const SourceBox& box) {
    const int tx0 = box.x0 / kTileSize, tx1 = box.x1 / kTileSize;
    const int ty0 = box.y0 / kTileSize, ty1 = box.y1 / kTileSize;
    const uint32_t first = tiles.codes[ty0][tx0];
    uint32_t differs = 0;
    if (tx1 - tx0 < 8) {
        const __m128i expected = _mm_set1_epi32(static_cast<int>(first));
        const __m128i width = _mm_set1_epi32(tx1 - tx0 + 1);
        const __m128i inBoxLow = _mm_cmpgt_epi32(width, _mm_setr_epi32(0, 1, 2, 3));
        const __m128i inBoxHigh = _mm_cmpgt_epi32(width, _mm_setr_epi32(4, 5, 6, 7));
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        for (int ty = ty0; ty <= ty1; ++ty) {
            const __m128i* row = reinterpret_cast<const __m128i*>(&tiles.codes[ty][tx0]);
            low = _mm_or_si128(low, _mm_xor_si128(_mm_loadu_si128(row), expected));
            high = _mm_or_si128(high, _mm_xor_si128(_mm_loadu_si128(row + 1), expected));
        }
        __m128i all = _mm_or_si128(_mm_and_si128(low, inBoxLow), _mm_and_si128(high, inBoxHigh));
        all = _mm_or_si128(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(1, 0, 3, 2)));
        all = _mm_or_si128(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(2, 3, 0, 1)));
        differs = static_cast<uint32_t>(_mm_cvtsi128_si32(all));
    } else {
        for (int ty = ty0; ty <= ty1; ++ty) {
            for (int tx = tx0; tx <= tx1; ++tx) {
                differs |= tiles.codes[ty][tx] ^ first;
            }
        }
    }
    Uniformity u;
    u.heat = (differs & 0xFFFF) == 0 && (first & 0xFFFF) != kMixedTile;
    u.burnt = (differs >> 16) == 0 && (first >> 16) != kMixedTile;
    u.heatValue = static_cast<uint8_t>(first);
    u.burntValue = static_cast<uint8_t>(first >> 16);
    return u;
}

}  // namespace

void summariseTilesSse2(const uint8_t* heat, const uint8_t* burnt, TileSummary& tiles) {
    const __m128i zero = _mm_setzero_si128();
    for (int ty = 0; ty < kTileRows; ++ty) {
        std::memset(&tiles.codes[ty][kTileColumns], 0,
                    (kTileStride - kTileColumns) * sizeof(uint32_t));
        const int band = ty * kTileSize * kPlaneWidth;
        for (int x = 0; x < kPlaneWidth; x += 16) {
            uint32_t matches[2];
            const uint8_t* planes[2] = {heat + band + x, burnt + band + x};
            for (int p = 0; p < 2; ++p) {
                const uint8_t* chunk = planes[p];
                // Byte 0 in the low eight bytes and byte 8 in the high eight.
                const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk));
                const __m128i expected =
                    _mm_unpacklo_epi64(_mm_shufflelo_epi16(_mm_unpacklo_epi8(top, top), 0),
                                       _mm_shufflelo_epi16(_mm_unpackhi_epi8(top, top), 0));
                __m128i differs = zero;
                for (int r = 0; r < kTileSize; ++r) {
                    const __m128i row =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + r * kPlaneWidth));
                    differs = _mm_or_si128(differs, _mm_xor_si128(row, expected));
                }
                matches[p] =
                    static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(differs, zero)));
            }
            for (int tile = 0; tile < 2; ++tile) {
                tiles.codes[ty][x / kTileSize + tile] =
                    tileCode(matches[0], tile, planes[0][kTileSize * tile]) |
                    tileCode(matches[1], tile, planes[1][kTileSize * tile]) << 16;
            }
        }
    }
}

// A band's 16 output rows of one plane, each a copy of the band's fill row: the value of each
// uniform cell in its 16 columns. Whole rows stored in order cost the memory system far less
// than 16 short rows a cell; the cells that are sampled then overwrite their own columns.
void storeBandSse2(const uint8_t* fill, uint8_t* out) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        for (int x = 0; x < kPlaneWidth; x += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(fill + x)));
        }
    }
}

// The tiles decide which cells need sampling; a cell with a box (its corners in reach) takes
// the level's sampler, any other the SSE2 one, which assumes nothing about the walk.
void warpThroughTiles(const Mesh& mesh, WarpPlanes planes, TileSteps steps) {
    TileSummary tiles;
    steps.summariseTiles(planes.heat.data(), planes.burntMap.data(), tiles);
    for (int cy = 0; cy < kCellRows; ++cy) {
        alignas(32) uint8_t heatFill[kPlaneWidth];
        alignas(32) uint8_t burntFill[kPlaneWidth];
        Uniformity uniform[kCellColumns];
        bool inReach[kCellColumns];
        for (int cx = 0; cx < kCellColumns; ++cx) {
            SourceBox box;
            inReach[cx] = sourceBox(mesh, cx, cy, box);
            uniform[cx] = inReach[cx] ? uniformityFromTiles(tiles, box) : Uniformity{};
            std::memset(heatFill + kCellSize * cx, uniform[cx].heatValue, kCellSize);
            std::memset(burntFill + kCellSize * cx, uniform[cx].burntValue, kCellSize);
        }
        const int band = kCellSize * cy * kPlaneWidth;
        steps.storeBand(heatFill, planes.heatOut.data() + band);
        steps.storeBand(burntFill, planes.burntOut.data() + band);
        for (int cx = 0; cx < kCellColumns; ++cx) {
            const Uniformity& u = uniform[cx];
            if (u.heat && u.burnt) {
                continue;
            }
            const int corner = band + kCellSize * cx;
            CellRows rows;
            walkEdges(mesh, cx, cy, rows);
            (inReach[cx] ? steps.sampleCell : sampleCell)(
                rows, planes,
                {planes.heatOut.data() + corner, planes.burntOut.data() + corner, !u.heat,
                 !u.burnt});
        }
    }
}

void warpSse2(const Mesh& mesh, WarpPlanes planes) {
    warpThroughTiles(mesh, planes, {summariseTilesSse2, sampleCell, storeBandSse2});
}

}  // namespace varnolt
