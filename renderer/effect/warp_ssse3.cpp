// The warp at the SSSE3 level: the SSE2 level's with a cell sampler that looks up each row's
// samples in 16-byte tables of its source window (warp_kernels.h, row windows).
#include "warp_kernels.h"

#include <immintrin.h>

#include "simd_target.h"

namespace varnolt {

namespace {

// Where a row's samples lie in the source: its window (warp_kernels.h).
struct RowWindow {
    int32_t base;    // source offset of ymin, xmin
    int32_t tables;  // 1..16 when the row fits, else more
    int32_t wide;    // 1 for 32 columns, 0 for 16
    int32_t fits;    // all ones when the row fits
};

// Table t of the row: select = adds(j - 16 t, 0x70) keeps bit 7 clear, with the byte's position
// in the low four bits, exactly when j falls in table t, and pshufb gives 0 for every other
// index; the OR over the tables is the walk's sample.
template <bool heat, bool burnt>
[[VARNOLT_SSSE3]] inline void lookUpTable(const uint8_t* heatTable, const uint8_t* burntTable,
                                          __m128i& index, __m128i& heatRow, __m128i& burntRow) {
    const __m128i select = _mm_adds_epu8(index, _mm_set1_epi8(0x70));
    if (heat) {
        const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heatTable));
        heatRow = _mm_or_si128(heatRow, _mm_shuffle_epi8(table, select));
    }
    if (burnt) {
        const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(burntTable));
        burntRow = _mm_or_si128(burntRow, _mm_shuffle_epi8(table, select));
    }
    index = _mm_sub_epi8(index, _mm_set1_epi8(16));
}

// One row of the cell from its tables, a source row at a time.
template <bool heat, bool burnt>
[[VARNOLT_SSSE3]] inline void lookUpRow(WarpPlanes planes, const RowWindow& window, __m128i index,
                                        uint8_t* heatOut, uint8_t* burntOut) {
    const uint8_t* heatSource = planes.heat.data() + window.base;
    const uint8_t* burntSource = planes.burntMap.data() + window.base;
    __m128i heatRow = _mm_setzero_si128(), burntRow = _mm_setzero_si128();
    const int end = (window.tables >> window.wide) * kPlaneWidth;
    if (window.wide != 0) {
        for (int offset = 0; offset < end; offset += kPlaneWidth) {
            lookUpTable<heat, burnt>(heatSource + offset, burntSource + offset, index, heatRow,
                                     burntRow);
            lookUpTable<heat, burnt>(heatSource + offset + 16, burntSource + offset + 16, index,
                                     heatRow, burntRow);
        }
    } else {
        for (int offset = 0; offset < end; offset += kPlaneWidth) {
            lookUpTable<heat, burnt>(heatSource + offset, burntSource + offset, index, heatRow,
                                     burntRow);
        }
    }
    if (heat) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(heatOut), heatRow);
    }
    if (burnt) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(burntOut), burntRow);
    }
}

// Four blocks of four columns of four rows, each column-major, into four rows of 16 bytes.
[[VARNOLT_SSSE3]] inline void columnsToRows(const __m128i (&block)[4], __m128i (&rows)[4]) {
    // Each 32-bit word then holds four columns of one row.
    const __m128i transpose = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    __m128i b[4];
    for (int q = 0; q < 4; ++q) {
        b[q] = _mm_shuffle_epi8(block[q], transpose);
    }
    const __m128i rows01Low = _mm_unpacklo_epi32(b[0], b[1]);
    const __m128i rows01High = _mm_unpacklo_epi32(b[2], b[3]);
    const __m128i rows23Low = _mm_unpackhi_epi32(b[0], b[1]);
    const __m128i rows23High = _mm_unpackhi_epi32(b[2], b[3]);
    rows[0] = _mm_unpacklo_epi64(rows01Low, rows01High);
    rows[1] = _mm_unpackhi_epi64(rows01Low, rows01High);
    rows[2] = _mm_unpacklo_epi64(rows23Low, rows23High);
    rows[3] = _mm_unpackhi_epi64(rows23Low, rows23High);
}

// Four rows at a time, one per lane, with the scalar walk's additions.
template <bool heat, bool burnt>
[[VARNOLT_SSSE3]] void sampleWindows(const CellRows& rows, WarpPlanes planes,
                                     const CellOutput& out) {
    for (int r = 0; r < kCellSize; r += 4) {
        __m128 sx = _mm_load_ps(rows.startX + r);
        __m128 sy = _mm_load_ps(rows.startY + r);
        const __m128 stepX = _mm_load_ps(rows.stepX + r);
        const __m128 stepY = _mm_load_ps(rows.stepY + r);
        // Each point as x | y << 16, for pmaddwd to weigh.
        __m128i points[kCellSize];
        const __m128 firstX = sx, firstY = sy;
        __m128 lastX = sx, lastY = sy;
        for (int c = 0; c < kCellSize; ++c) {
            lastX = sx, lastY = sy;
            points[c] =
                _mm_or_si128(_mm_cvttps_epi32(sx), _mm_slli_epi32(_mm_cvttps_epi32(sy), 16));
            sx = _mm_add_ps(sx, stepX);
            sy = _mm_add_ps(sy, stepY);
        }
        // Truncation is monotonic too, so the extremes may be taken before it.
        const __m128i xMin = _mm_cvttps_epi32(_mm_min_ps(firstX, lastX));
        const __m128i xMax = _mm_cvttps_epi32(_mm_max_ps(firstX, lastX));
        const __m128i yMin = _mm_cvttps_epi32(_mm_min_ps(firstY, lastY));
        const __m128i yMax = _mm_cvttps_epi32(_mm_max_ps(firstY, lastY));
        const __m128i xSpan = _mm_sub_epi32(xMax, xMin);
        const __m128i wideMask = _mm_cmpgt_epi32(xSpan, _mm_set1_epi32(15));
        const __m128i sourceRows = _mm_sub_epi32(yMax, _mm_sub_epi32(yMin, _mm_set1_epi32(1)));
        const __m128i tables = _mm_add_epi32(sourceRows, _mm_and_si128(sourceRows, wideMask));
        const __m128i minusOne = _mm_set1_epi32(-1);
        const __m128i inPlane =
            _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi32(xMin, minusOne),
                                        _mm_cmplt_epi32(xMax, _mm_set1_epi32(kPlaneWidth))),
                          _mm_and_si128(_mm_cmpgt_epi32(yMin, minusOne),
                                        _mm_cmplt_epi32(yMax, _mm_set1_epi32(kPlaneHeight))));
        const __m128i fits = _mm_and_si128(
            inPlane, _mm_and_si128(_mm_cmplt_epi32(xSpan, _mm_set1_epi32(32)),
                                   _mm_cmplt_epi32(tables, _mm_set1_epi32(kSelectableTables + 1))));
        const __m128i rowWidth =
            _mm_add_epi32(_mm_set1_epi32(16), _mm_and_si128(wideMask, _mm_set1_epi32(16)));
        const __m128i weights = _mm_or_si128(_mm_set1_epi32(1), _mm_slli_epi32(rowWidth, 16));
        const __m128i firstIndex =
            _mm_madd_epi16(_mm_or_si128(xMin, _mm_slli_epi32(yMin, 16)), weights);
        alignas(16) int32_t lanes[4][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]),
                        _mm_add_epi32(xMin, _mm_slli_epi32(yMin, 9)));
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), tables);
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), _mm_srli_epi32(wideMask, 31));
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[3]), fits);
        // The indices, four columns of four rows per block, then turned into rows.
        __m128i block[4];
        for (int q = 0; q < 4; ++q) {
            __m128i j[4];
            for (int k = 0; k < 4; ++k) {
                j[k] = _mm_sub_epi32(_mm_madd_epi16(points[4 * q + k], weights), firstIndex);
            }
            block[q] = _mm_packus_epi16(_mm_packs_epi32(j[0], j[1]), _mm_packs_epi32(j[2], j[3]));
        }
        __m128i index[4];
        columnsToRows(block, index);
        for (int lane = 0; lane < 4; ++lane) {
            uint8_t* heatOut = out.heat + (r + lane) * kPlaneWidth;
            uint8_t* burntOut = out.burnt + (r + lane) * kPlaneWidth;
            const RowWindow window = {lanes[0][lane], lanes[1][lane], lanes[2][lane],
                                      lanes[3][lane]};
            if (window.fits != 0) {
                lookUpRow<heat, burnt>(planes, window, index[lane], heatOut, burntOut);
            } else {
                walkRow<heat, burnt>(rows, r + lane, planes, heatOut, burntOut);
            }
        }
    }
}

// The planes that the cell still needs pick the instance.
[[VARNOLT_SSSE3]] void sampleCell(const CellRows& rows, WarpPlanes planes, const CellOutput& out) {
    if (out.sampleHeat && out.sampleBurnt) {
        sampleWindows<true, true>(rows, planes, out);
    } else if (out.sampleHeat) {
        sampleWindows<true, false>(rows, planes, out);
    } else {
        sampleWindows<false, true>(rows, planes, out);
    }
}

}  // namespace

void warpSsse3(const Mesh& mesh, WarpPlanes planes) {
    warpThroughTiles(mesh, planes, {summariseTilesSse2, sampleCell, storeBandSse2});
}

}  // namespace varnolt
