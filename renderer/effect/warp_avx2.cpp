// The warp at the AVX2 level: the tile summary and the band stores 32 bytes at a time, and the
// window sampler eight rows at a time.
#include "warp_kernels.h"

#include <cstring>

#include <immintrin.h>

#include "simd_target.h"

namespace varnolt {

namespace {

// Four blocks of four columns of four rows in each half, each column-major, into eight rows of
// 16 bytes, two to a register: rows 0-3 in the low halves, 4-7 in the high ones.
[[VARNOLT_AVX2]] inline void columnsToRows(const __m256i (&block)[4], __m256i (&rows)[4]) {
    const __m256i transpose =
        _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                         0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m256i b[4];
    for (int q = 0; q < 4; ++q) {
        b[q] = _mm256_shuffle_epi8(block[q], transpose);
    }
    const __m256i rows01Low = _mm256_unpacklo_epi32(b[0], b[1]);
    const __m256i rows01High = _mm256_unpacklo_epi32(b[2], b[3]);
    const __m256i rows23Low = _mm256_unpackhi_epi32(b[0], b[1]);
    const __m256i rows23High = _mm256_unpackhi_epi32(b[2], b[3]);
    rows[0] = _mm256_unpacklo_epi64(rows01Low, rows01High);
    rows[1] = _mm256_unpackhi_epi64(rows01Low, rows01High);
    rows[2] = _mm256_unpacklo_epi64(rows23Low, rows23High);
    rows[3] = _mm256_unpackhi_epi64(rows23Low, rows23High);
}

// Table t for two rows at once, one in each half: the same 16 source bytes in both halves,
// each row's own indices.
template <bool heat, bool burnt>
[[VARNOLT_AVX2]] inline void lookUpTablePair(const uint8_t* heatTable, const uint8_t* burntTable,
                                             __m256i& index, __m256i& heatRows,
                                             __m256i& burntRows) {
    const __m256i select = _mm256_adds_epu8(index, _mm256_set1_epi8(0x70));
    if (heat) {
        const __m256i table = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(heatTable)));
        heatRows = _mm256_or_si256(heatRows, _mm256_shuffle_epi8(table, select));
    }
    if (burnt) {
        const __m256i table = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(burntTable)));
        burntRows = _mm256_or_si256(burntRows, _mm256_shuffle_epi8(table, select));
    }
    index = _mm256_sub_epi8(index, _mm256_set1_epi8(16));
}

// The four row pairs of a batch looked up together, one source row of each at a time, for as
// many source rows as the tallest window has: four independent chains and one loop instead of
// a loop of its own length per pair. A shorter window's extra tables select nothing, since its
// indices have already fallen below 0 (no window has more than 16 tables), and lie at most 15
// rows below it, inside the plane's gutter.
template <bool heat, bool burnt, bool wide>
[[VARNOLT_AVX2]] inline void lookUpBatch(WarpPlanes planes, const int32_t* base, int sourceRows,
                                         __m256i (&index)[4], __m256i (&heatRows)[4],
                                         __m256i (&burntRows)[4]) {
    const uint8_t* heatSource[4];
    const uint8_t* burntSource[4];
    for (int q = 0; q < 4; ++q) {
        heatSource[q] = planes.heat.data() + base[q];
        burntSource[q] = planes.burntMap.data() + base[q];
        heatRows[q] = burntRows[q] = _mm256_setzero_si256();
    }
    for (int offset = 0; offset < sourceRows * kPlaneWidth; offset += kPlaneWidth) {
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            lookUpTablePair<heat, burnt>(heatSource[q] + offset, burntSource[q] + offset, index[q],
                                         heatRows[q], burntRows[q]);
            if (wide) {
                lookUpTablePair<heat, burnt>(heatSource[q] + offset + 16,
                                             burntSource[q] + offset + 16, index[q], heatRows[q],
                                             burntRows[q]);
            }
        }
    }
}

// Eight rows at a time, one per lane, with the scalar walk's additions. The lanes hold rows
// 0, 2, 4, 6 then 1, 3, 5, 7 of the batch, so that each half of a transposed register holds
// one of two neighbouring rows; the two share one window, the smallest that holds both. The
// four windows of a batch share one width: 32 columns when any of them spans more than 16.
template <bool heat, bool burnt>
[[VARNOLT_AVX2]] void sampleWindows(const CellRows& rows, WarpPlanes planes,
                                    const CellOutput& out) {
    const __m256i pairs = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    // The two batches walk side by side, so that their four chains of additions overlap.
    constexpr int kBatches = kCellSize / 8;
    __m256 sx[kBatches], sy[kBatches], stepX[kBatches], stepY[kBatches];
    for (int b = 0; b < kBatches; ++b) {
        sx[b] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(rows.startX + 8 * b), pairs);
        sy[b] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(rows.startY + 8 * b), pairs);
        stepX[b] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(rows.stepX + 8 * b), pairs);
        stepY[b] = _mm256_permutevar8x32_ps(_mm256_loadu_ps(rows.stepY + 8 * b), pairs);
    }
    // Each point as x | y << 16, for pmaddwd to weigh.
    __m256i allPoints[kBatches][kCellSize];
    __m256i firstXs[kBatches], firstYs[kBatches], lastXs[kBatches], lastYs[kBatches];
    for (int c = 0; c < kCellSize; ++c) {
        for (int b = 0; b < kBatches; ++b) {
            lastXs[b] = _mm256_cvttps_epi32(sx[b]);
            lastYs[b] = _mm256_cvttps_epi32(sy[b]);
            if (c == 0) {
                firstXs[b] = lastXs[b], firstYs[b] = lastYs[b];
            }
            allPoints[b][c] = _mm256_or_si256(lastXs[b], _mm256_slli_epi32(lastYs[b], 16));
            sx[b] = _mm256_add_ps(sx[b], stepX[b]);
            sy[b] = _mm256_add_ps(sy[b], stepY[b]);
        }
    }
    for (int b = 0; b < kBatches; ++b) {
        const int r = 8 * b;
        const __m256i* points = allPoints[b];
        const __m256i firstX = firstXs[b], firstY = firstYs[b], lastX = lastXs[b],
                      lastY = lastYs[b];
        // Each row's extremes, then those of its pair (the other half).
        __m256i xMin = _mm256_min_epi32(firstX, lastX), xMax = _mm256_max_epi32(firstX, lastX);
        __m256i yMin = _mm256_min_epi32(firstY, lastY), yMax = _mm256_max_epi32(firstY, lastY);
        xMin = _mm256_min_epi32(xMin, _mm256_permute2x128_si256(xMin, xMin, 1));
        xMax = _mm256_max_epi32(xMax, _mm256_permute2x128_si256(xMax, xMax, 1));
        yMin = _mm256_min_epi32(yMin, _mm256_permute2x128_si256(yMin, yMin, 1));
        yMax = _mm256_max_epi32(yMax, _mm256_permute2x128_si256(yMax, yMax, 1));
        // Inside the plane truncation is the clamped conversion of the walk.
        const __m256i minusOne = _mm256_set1_epi32(-1);
        const __m256i inPlane = _mm256_and_si256(
            _mm256_and_si256(_mm256_cmpgt_epi32(xMin, minusOne),
                             _mm256_cmpgt_epi32(_mm256_set1_epi32(kPlaneWidth), xMax)),
            _mm256_and_si256(_mm256_cmpgt_epi32(yMin, minusOne),
                             _mm256_cmpgt_epi32(_mm256_set1_epi32(kPlaneHeight), yMax)));
        const __m256i xSpan = _mm256_sub_epi32(xMax, xMin);
        const bool wide = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(
                              inPlane, _mm256_cmpgt_epi32(xSpan, _mm256_set1_epi32(15))))) != 0;
        const int rowWidth = wide ? 32 : 16;
        const __m256i sourceRows =
            _mm256_sub_epi32(yMax, _mm256_sub_epi32(yMin, _mm256_set1_epi32(1)));
        const __m256i fits = _mm256_and_si256(
            inPlane,
            _mm256_and_si256(
                _mm256_cmpgt_epi32(_mm256_set1_epi32(rowWidth), xSpan),
                _mm256_cmpgt_epi32(_mm256_set1_epi32(kSelectableTables / (rowWidth / 16) + 1),
                                   sourceRows)));
        const __m256i weights = _mm256_set1_epi32(1 | rowWidth << 16);
        const __m256i firstIndex =
            _mm256_madd_epi16(_mm256_or_si256(xMin, _mm256_slli_epi32(yMin, 16)), weights);
        // A window that does not fit reads from the plane's start, harmlessly, and is walked;
        // its source rows are given as 0, which marks it (every window that fits has some).
        int32_t lanes[2][8];
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(lanes[0]),
            _mm256_and_si256(fits, _mm256_add_epi32(xMin, _mm256_slli_epi32(yMin, 9))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[1]),
                            _mm256_and_si256(fits, sourceRows));
        __m256i block[4];
        for (int q = 0; q < 4; ++q) {
            __m256i j[4];
            for (int k = 0; k < 4; ++k) {
                j[k] = _mm256_sub_epi32(_mm256_madd_epi16(points[4 * q + k], weights), firstIndex);
            }
            block[q] =
                _mm256_packus_epi16(_mm256_packs_epi32(j[0], j[1]), _mm256_packs_epi32(j[2], j[3]));
        }
        __m256i index[4];
        columnsToRows(block, index);
        int tallest = 0;
        for (int q = 0; q < 4; ++q) {
            tallest = lanes[1][q] > tallest ? lanes[1][q] : tallest;
        }
        __m256i heatRows[4], burntRows[4];
        if (wide) {
            lookUpBatch<heat, burnt, true>(planes, lanes[0], tallest, index, heatRows, burntRows);
        } else {
            lookUpBatch<heat, burnt, false>(planes, lanes[0], tallest, index, heatRows, burntRows);
        }
        for (int q = 0; q < 4; ++q) {
            const int row = r + 2 * q;
            uint8_t* heatOut = out.heat + row * kPlaneWidth;
            uint8_t* burntOut = out.burnt + row * kPlaneWidth;
            if (lanes[1][q] != 0) {
                if (heat) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(heatOut),
                                     _mm256_castsi256_si128(heatRows[q]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(heatOut + kPlaneWidth),
                                     _mm256_extracti128_si256(heatRows[q], 1));
                }
                if (burnt) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(burntOut),
                                     _mm256_castsi256_si128(burntRows[q]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(burntOut + kPlaneWidth),
                                     _mm256_extracti128_si256(burntRows[q], 1));
                }
            } else {
                walkRow<heat, burnt>(rows, row, planes, heatOut, burntOut);
                walkRow<heat, burnt>(rows, row + 1, planes, heatOut + kPlaneWidth,
                                     burntOut + kPlaneWidth);
            }
        }
    }
}

// The planes that the cell still needs pick the instance.
[[VARNOLT_AVX2]] void sampleCell(const CellRows& rows, WarpPlanes planes, const CellOutput& out) {
    if (out.sampleHeat && out.sampleBurnt) {
        sampleWindows<true, true>(rows, planes, out);
    } else if (out.sampleHeat) {
        sampleWindows<true, false>(rows, planes, out);
    } else {
        sampleWindows<false, true>(rows, planes, out);
    }
}

// The tile codes of a band, 32 columns at a time.
[[VARNOLT_AVX2]] void summariseTiles(const uint8_t* heat, const uint8_t* burnt,
                                     TileSummary& tiles) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i firstOfTile = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8,  //
                                                 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    const __m256i firstByte = _mm256_set1_epi64x(0xFF);
    const __m256i mixed = _mm256_set1_epi64x(kMixedTile);
    const __m256i lowWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    for (int ty = 0; ty < kTileRows; ++ty) {
        std::memset(&tiles.codes[ty][kTileColumns], 0,
                    (kTileStride - kTileColumns) * sizeof(uint32_t));
        const int band = ty * kTileSize * kPlaneWidth;
        for (int x = 0; x < kPlaneWidth; x += 32) {
            // Each of the four tiles of the chunk is one 64-bit lane: its code there.
            __m256i codes[2];
            const uint8_t* planes[2] = {heat + band + x, burnt + band + x};
            for (int p = 0; p < 2; ++p) {
                const uint8_t* chunk = planes[p];
                const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk));
                const __m256i expected = _mm256_shuffle_epi8(top, firstOfTile);
                __m256i differs = zero;
                for (int r = 0; r < kTileSize; ++r) {
                    const __m256i row = _mm256_loadu_si256(
                        reinterpret_cast<const __m256i*>(chunk + r * kPlaneWidth));
                    differs = _mm256_or_si256(differs, _mm256_xor_si256(row, expected));
                }
                const __m256i uniform = _mm256_cmpeq_epi64(differs, zero);
                codes[p] =
                    _mm256_or_si256(_mm256_and_si256(uniform, _mm256_and_si256(top, firstByte)),
                                    _mm256_andnot_si256(uniform, mixed));
            }
            const __m256i both = _mm256_or_si256(codes[0], _mm256_slli_epi64(codes[1], 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&tiles.codes[ty][x / kTileSize]),
                             _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(both, lowWords)));
        }
    }
}

// A band's rows, 32 bytes a store.
[[VARNOLT_AVX2]] void storeBand(const uint8_t* fill, uint8_t* out) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        for (int x = 0; x < kPlaneWidth; x += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(fill + x)));
        }
    }
}

}  // namespace

void warpAvx2(const Mesh& mesh, WarpPlanes planes) {
    warpThroughTiles(mesh, planes, {summariseTiles, sampleCell, storeBand});
}

}  // namespace varnolt
