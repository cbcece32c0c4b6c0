// The mesh warp: each 16 x 16 cell walks its quadrilateral of mesh nodes in single precision.
#include "warp.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "simd_level.h"

namespace varnolt {

namespace {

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

void walkEdges(const Mesh& mesh, int cx, int cy, CellRows& rows) {
    const MeshNode& tl = mesh.at(cx, cy);
    const MeshNode& tr = mesh.at(cx + 1, cy);
    const MeshNode& bl = mesh.at(cx, cy + 1);
    const MeshNode& br = mesh.at(cx + 1, cy + 1);
    const float leftStepX = (bl.x - tl.x) / 16.0f;
    const float leftStepY = (bl.y - tl.y) / 16.0f;
    const float rightStepX = (br.x - tr.x) / 16.0f;
    const float rightStepY = (br.y - tr.y) / 16.0f;
    float lx = tl.x, ly = tl.y, rx = tr.x, ry = tr.y;
    for (int r = 0; r < kCellSize; ++r) {
        rows.startX[r] = lx;
        rows.startY[r] = ly;
        rows.stepX[r] = (rx - lx) / 16.0f;
        rows.stepY[r] = (ry - ly) / 16.0f;
        lx += leftStepX;
        ly += leftStepY;
        rx += rightStepX;
        ry += rightStepY;
    }
}

#if defined(__SSE2__)
// The same walk with the four edge coordinates lx, ly, rx, ry in the lanes of one register.
void walkEdgesSse2(const Mesh& mesh, int cx, int cy, CellRows& rows) {
    const MeshNode& tl = mesh.at(cx, cy);
    const MeshNode& tr = mesh.at(cx + 1, cy);
    const MeshNode& bl = mesh.at(cx, cy + 1);
    const MeshNode& br = mesh.at(cx + 1, cy + 1);
    const __m128 sixteen = _mm_set1_ps(16.0f);
    __m128 edges = _mm_setr_ps(tl.x, tl.y, tr.x, tr.y);
    const __m128 edgeSteps = _mm_div_ps(_mm_sub_ps(_mm_setr_ps(bl.x, bl.y, br.x, br.y), edges), sixteen);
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
#endif

// The cell's output rows in both planes, and which of them still need sampling.
struct CellOutput {
    uint8_t* heat;
    uint8_t* burnt;
    bool sampleHeat;
    bool sampleBurnt;
};

void sampleCellScalar(const CellRows& rows, WarpPlanes planes, const CellOutput& out) {
    const uint8_t* heat = planes.heat.data();
    const uint8_t* burnt = planes.burntMap.data();
    for (int r = 0; r < kCellSize; ++r) {
        float sx = rows.startX[r], sy = rows.startY[r];
        for (int c = 0; c < kCellSize; ++c) {
            const int32_t source =
                samplePosition(sx, kPlaneWidth) + samplePosition(sy, kPlaneHeight) * kPlaneWidth;
            if (out.sampleHeat) {
                out.heat[r * kPlaneWidth + c] = heat[source];
            }
            if (out.sampleBurnt) {
                out.burnt[r * kPlaneWidth + c] = burnt[source];
            }
            sx += rows.stepX[r];
            sy += rows.stepY[r];
        }
    }
}

#if defined(__SSE2__)
// Four rows at a time, one per lane: every lane performs the same single-precision additions
// as the scalar walk, so the points are bit for bit the same.
void sampleCellSse2(const CellRows& rows, WarpPlanes planes, const CellOutput& out) {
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
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes[c]), _mm_add_epi32(x, _mm_slli_epi32(y, 9)));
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
#endif

#if defined(__x86_64__) || defined(__i386__)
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
struct RowWindow {
    int32_t base;    // source offset of ymin, xmin
    int32_t tables;  // 1..16 when the row fits, else more
    int32_t wide;    // 1 for 32 columns, 0 for 16
    int32_t fits;    // all ones when the row fits
};

// An index selects in at most 16 tables: past that its bytes would wrap round to valid ones.
constexpr int kSelectableTables = 16;

// Table t of the row: select = adds(j - 16 t, 0x70) keeps bit 7 clear, with the byte's position
// in the low four bits, exactly when j falls in table t, and pshufb gives 0 for every other
// index; the OR over the tables is the walk's sample.
template <bool heat, bool burnt>
__attribute__((target("ssse3"))) inline void lookUpTable(const uint8_t* heatTable, const uint8_t* burntTable,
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
__attribute__((target("ssse3"))) inline void lookUpRow(WarpPlanes planes, const RowWindow& window,
                                                      __m128i index, uint8_t* heatOut,
                                                      uint8_t* burntOut) {
    const uint8_t* heatSource = planes.heat.data() + window.base;
    const uint8_t* burntSource = planes.burntMap.data() + window.base;
    __m128i heatRow = _mm_setzero_si128(), burntRow = _mm_setzero_si128();
    const int end = (window.tables >> window.wide) * kPlaneWidth;
    if (window.wide != 0) {
        for (int offset = 0; offset < end; offset += kPlaneWidth) {
            lookUpTable<heat, burnt>(heatSource + offset, burntSource + offset, index, heatRow, burntRow);
            lookUpTable<heat, burnt>(heatSource + offset + 16, burntSource + offset + 16, index, heatRow, burntRow);
        }
    } else {
        for (int offset = 0; offset < end; offset += kPlaneWidth) {
            lookUpTable<heat, burnt>(heatSource + offset, burntSource + offset, index, heatRow, burntRow);
        }
    }
    if (heat) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(heatOut), heatRow);
    }
    if (burnt) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(burntOut), burntRow);
    }
}

// A row that does not fit its tables: the scalar walk of that row.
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

// Four blocks of four columns of four rows, each column-major, into four rows of 16 bytes.
__attribute__((target("ssse3"))) inline void columnsToRowsSsse3(const __m128i (&block)[4], __m128i (&rows)[4]) {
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

// The same for eight rows, two to a register: rows 0-3 in the low halves, 4-7 in the high ones.
__attribute__((target("avx2"))) inline void columnsToRowsAvx2(const __m256i (&block)[4], __m256i (&rows)[4]) {
    const __m256i transpose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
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

// Four rows at a time, one per lane, with the scalar walk's additions.
template <bool heat, bool burnt>
__attribute__((target("ssse3"))) void sampleWindowsSsse3(const CellRows& rows, WarpPlanes planes,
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
            points[c] = _mm_or_si128(_mm_cvttps_epi32(sx), _mm_slli_epi32(_mm_cvttps_epi32(sy), 16));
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
        const __m128i inPlane = _mm_and_si128(
            _mm_and_si128(_mm_cmpgt_epi32(xMin, minusOne), _mm_cmplt_epi32(xMax, _mm_set1_epi32(kPlaneWidth))),
            _mm_and_si128(_mm_cmpgt_epi32(yMin, minusOne), _mm_cmplt_epi32(yMax, _mm_set1_epi32(kPlaneHeight))));
        const __m128i fits = _mm_and_si128(
            inPlane, _mm_and_si128(_mm_cmplt_epi32(xSpan, _mm_set1_epi32(32)),
                                   _mm_cmplt_epi32(tables, _mm_set1_epi32(kSelectableTables + 1))));
        const __m128i rowWidth = _mm_add_epi32(_mm_set1_epi32(16), _mm_and_si128(wideMask, _mm_set1_epi32(16)));
        const __m128i weights = _mm_or_si128(_mm_set1_epi32(1), _mm_slli_epi32(rowWidth, 16));
        const __m128i firstIndex = _mm_madd_epi16(_mm_or_si128(xMin, _mm_slli_epi32(yMin, 16)), weights);
        alignas(16) int32_t lanes[4][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), _mm_add_epi32(xMin, _mm_slli_epi32(yMin, 9)));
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
        columnsToRowsSsse3(block, index);
        for (int lane = 0; lane < 4; ++lane) {
            uint8_t* heatOut = out.heat + (r + lane) * kPlaneWidth;
            uint8_t* burntOut = out.burnt + (r + lane) * kPlaneWidth;
            const RowWindow window = {lanes[0][lane], lanes[1][lane], lanes[2][lane], lanes[3][lane]};
            if (window.fits != 0) {
                lookUpRow<heat, burnt>(planes, window, index[lane], heatOut, burntOut);
            } else {
                walkRow<heat, burnt>(rows, r + lane, planes, heatOut, burntOut);
            }
        }
    }
}

// Table t for two rows at once, one in each half: the same 16 source bytes in both halves,
// each row's own indices.
template <bool heat, bool burnt>
__attribute__((target("avx2"))) inline void lookUpTablePair(const uint8_t* heatTable, const uint8_t* burntTable,
                                                           __m256i& index, __m256i& heatRows, __m256i& burntRows) {
    const __m256i select = _mm256_adds_epu8(index, _mm256_set1_epi8(0x70));
    if (heat) {
        const __m256i table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(heatTable)));
        heatRows = _mm256_or_si256(heatRows, _mm256_shuffle_epi8(table, select));
    }
    if (burnt) {
        const __m256i table = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(burntTable)));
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
__attribute__((target("avx2"))) inline void lookUpBatchAvx2(WarpPlanes planes, const int32_t* base, int sourceRows,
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
            lookUpTablePair<heat, burnt>(heatSource[q] + offset, burntSource[q] + offset, index[q], heatRows[q],
                                         burntRows[q]);
            if (wide) {
                lookUpTablePair<heat, burnt>(heatSource[q] + offset + 16, burntSource[q] + offset + 16, index[q],
                                             heatRows[q], burntRows[q]);
            }
        }
    }
}

// Eight rows at a time, one per lane, with the scalar walk's additions. The lanes hold rows
// 0, 2, 4, 6 then 1, 3, 5, 7 of the batch, so that each half of a transposed register holds
// one of two neighbouring rows; the two share one window, the smallest that holds both. The
// four windows of a batch share one width: 32 columns when any of them spans more than 16.
template <bool heat, bool burnt>
__attribute__((target("avx2"))) void sampleWindowsAvx2(const CellRows& rows, WarpPlanes planes,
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
        const __m256i firstX = firstXs[b], firstY = firstYs[b], lastX = lastXs[b], lastY = lastYs[b];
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
            _mm256_and_si256(_mm256_cmpgt_epi32(xMin, minusOne), _mm256_cmpgt_epi32(_mm256_set1_epi32(kPlaneWidth), xMax)),
            _mm256_and_si256(_mm256_cmpgt_epi32(yMin, minusOne), _mm256_cmpgt_epi32(_mm256_set1_epi32(kPlaneHeight), yMax)));
        const __m256i xSpan = _mm256_sub_epi32(xMax, xMin);
        const bool wide =
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(inPlane, _mm256_cmpgt_epi32(xSpan, _mm256_set1_epi32(15))))) != 0;
        const int rowWidth = wide ? 32 : 16;
        const __m256i sourceRows = _mm256_sub_epi32(yMax, _mm256_sub_epi32(yMin, _mm256_set1_epi32(1)));
        const __m256i fits = _mm256_and_si256(
            inPlane, _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(rowWidth), xSpan),
                                      _mm256_cmpgt_epi32(_mm256_set1_epi32(kSelectableTables / (rowWidth / 16) + 1), sourceRows)));
        const __m256i weights = _mm256_set1_epi32(1 | rowWidth << 16);
        const __m256i firstIndex = _mm256_madd_epi16(_mm256_or_si256(xMin, _mm256_slli_epi32(yMin, 16)), weights);
        // A window that does not fit reads from the plane's start, harmlessly, and is walked;
        // its source rows are given as 0, which marks it (every window that fits has some).
        int32_t lanes[2][8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[0]),
                            _mm256_and_si256(fits, _mm256_add_epi32(xMin, _mm256_slli_epi32(yMin, 9))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[1]), _mm256_and_si256(fits, sourceRows));
        __m256i block[4];
        for (int q = 0; q < 4; ++q) {
            __m256i j[4];
            for (int k = 0; k < 4; ++k) {
                j[k] = _mm256_sub_epi32(_mm256_madd_epi16(points[4 * q + k], weights), firstIndex);
            }
            block[q] = _mm256_packus_epi16(_mm256_packs_epi32(j[0], j[1]), _mm256_packs_epi32(j[2], j[3]));
        }
        __m256i index[4];
        columnsToRowsAvx2(block, index);
        int tallest = 0;
        for (int q = 0; q < 4; ++q) {
            tallest = lanes[1][q] > tallest ? lanes[1][q] : tallest;
        }
        __m256i heatRows[4], burntRows[4];
        if (wide) {
            lookUpBatchAvx2<heat, burnt, true>(planes, lanes[0], tallest, index, heatRows, burntRows);
        } else {
            lookUpBatchAvx2<heat, burnt, false>(planes, lanes[0], tallest, index, heatRows, burntRows);
        }
        for (int q = 0; q < 4; ++q) {
            const int row = r + 2 * q;
            uint8_t* heatOut = out.heat + row * kPlaneWidth;
            uint8_t* burntOut = out.burnt + row * kPlaneWidth;
            if (lanes[1][q] != 0) {
                if (heat) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(heatOut), _mm256_castsi256_si128(heatRows[q]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(heatOut + kPlaneWidth),
                                     _mm256_extracti128_si256(heatRows[q], 1));
                }
                if (burnt) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(burntOut), _mm256_castsi256_si128(burntRows[q]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(burntOut + kPlaneWidth),
                                     _mm256_extracti128_si256(burntRows[q], 1));
                }
            } else {
                walkRow<heat, burnt>(rows, row, planes, heatOut, burntOut);
                walkRow<heat, burnt>(rows, row + 1, planes, heatOut + kPlaneWidth, burntOut + kPlaneWidth);
            }
        }
    }
}

// The planes that the cell still needs pick the instance.
__attribute__((target("ssse3"))) void sampleCellSsse3(const CellRows& rows, WarpPlanes planes,
                                                     const CellOutput& out) {
    if (out.sampleHeat && out.sampleBurnt) {
        sampleWindowsSsse3<true, true>(rows, planes, out);
    } else if (out.sampleHeat) {
        sampleWindowsSsse3<true, false>(rows, planes, out);
    } else {
        sampleWindowsSsse3<false, true>(rows, planes, out);
    }
}

__attribute__((target("avx2"))) void sampleCellAvx2(const CellRows& rows, WarpPlanes planes,
                                                   const CellOutput& out) {
    if (out.sampleHeat && out.sampleBurnt) {
        sampleWindowsAvx2<true, true>(rows, planes, out);
    } else if (out.sampleHeat) {
        sampleWindowsAvx2<true, false>(rows, planes, out);
    } else {
        sampleWindowsAvx2<false, true>(rows, planes, out);
    }
}
#endif
// The source pixels a cell can sample: the bounding box of its corner nodes, widened by one
// pixel on each side for the rounding of the walk, inside the plane.
struct SourceBox {
    int x0, y0, x1, y1;
};

// A mesh gone wild (or not a number) takes the sample-by-sample path. Every corner is tested:
// a minimum or maximum would pass a NaN over.
constexpr float kFar = 1e6f;

inline bool inReach(float v) {
    return v > -kFar && v < kFar;
}

bool sourceBox(const Mesh& mesh, int cx, int cy, SourceBox& box) {
    const MeshNode* corners[4] = {&mesh.at(cx, cy), &mesh.at(cx + 1, cy), &mesh.at(cx, cy + 1),
                                  &mesh.at(cx + 1, cy + 1)};
    float minX = corners[0]->x, maxX = minX, minY = corners[0]->y, maxY = minY;
    for (const MeshNode* node : corners) {
        if (!inReach(node->x) || !inReach(node->y)) {
            return false;
        }
        minX = node->x < minX ? node->x : minX;
        maxX = node->x > maxX ? node->x : maxX;
        minY = node->y < minY ? node->y : minY;
        maxY = node->y > maxY ? node->y : maxY;
    }
    box.x0 = samplePosition(minX, kPlaneWidth) > 0 ? samplePosition(minX, kPlaneWidth) - 1 : 0;
    box.y0 = samplePosition(minY, kPlaneHeight) > 0 ? samplePosition(minY, kPlaneHeight) - 1 : 0;
    box.x1 = samplePosition(maxX, kPlaneWidth) < kPlaneWidth - 1 ? samplePosition(maxX, kPlaneWidth) + 1
                                                                  : kPlaneWidth - 1;
    box.y1 = samplePosition(maxY, kPlaneHeight) < kPlaneHeight - 1
                 ? samplePosition(maxY, kPlaneHeight) + 1
                 : kPlaneHeight - 1;
    return true;
}

#if defined(__SSE2__)
// The same box, x and y of the four corners at once (each node is x, y, vx, vy).
bool sourceBoxSse2(const Mesh& mesh, int cx, int cy, SourceBox& box) {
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
    _mm_store_si128(reinterpret_cast<__m128i*>(from), _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(low, zero), last)));
    _mm_store_si128(reinterpret_cast<__m128i*>(to), _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(high, zero), last)));
    box.x0 = from[0] > 0 ? from[0] - 1 : 0;
    box.y0 = from[1] > 0 ? from[1] - 1 : 0;
    box.x1 = to[0] < kPlaneWidth - 1 ? to[0] + 1 : kPlaneWidth - 1;
    box.y1 = to[1] < kPlaneHeight - 1 ? to[1] + 1 : kPlaneHeight - 1;
    return true;
}
#endif

// Whether every byte of the box holds the same value in each plane, and which.
struct Uniformity {
    bool heat = false;
    bool burnt = false;
    uint8_t heatValue = 0;
    uint8_t burntValue = 0;
};

bool uniformIn(const uint8_t* plane, const SourceBox& box, uint8_t& value) {
    const uint8_t v = plane[box.y0 * kPlaneWidth + box.x0];
    for (int y = box.y0; y <= box.y1; ++y) {
        const uint8_t* row = plane + y * kPlaneWidth;
        for (int x = box.x0; x <= box.x1; ++x) {
            if (row[x] != v) {
                return false;
            }
        }
    }
    value = v;
    return true;
}

Uniformity uniformityScalar(const uint8_t* heat, const uint8_t* burnt, const SourceBox& box) {
    Uniformity u;
    u.heat = uniformIn(heat, box, u.heatValue);
    u.burnt = uniformIn(burnt, box, u.burntValue);
    return u;
}


#if defined(__SSE2__)
// The source planes' 8 x 8 tiles, built once a frame: for each tile the value every one of its
// pixels holds in the heat plane (low half) and in the burnt map (high half), or kMixedTile in
// that half. A cell whose box touches only tiles of one value in a plane can take that value
// without sampling: every pixel it could sample lies in those tiles. A box that is uniform
// while some tile it touches is not is only sampled, which gives the same bytes.
constexpr int kTileSize = 8;
constexpr int kTileColumns = kPlaneWidth / kTileSize;
constexpr int kTileRows = kPlaneHeight / kTileSize;
constexpr uint32_t kMixedTile = 0x100;

// Each row of codes runs on for eight tiles that no box touches, so that eight tiles can be
// read from any column.
constexpr int kTileStride = kTileColumns + 8;

struct TileSummary {
    uint32_t codes[kTileRows][kTileStride];
};

// Which 8-byte tile rows of a band's chunk hold their first byte in all eight rows: one bit per
// byte of the chunk, set where every row matched.
inline uint32_t tileCode(uint32_t matches, int tile, uint8_t first) {
    return ((matches >> (kTileSize * tile)) & 0xFF) == 0xFF ? first : kMixedTile;
}

void summariseTilesSse2(const uint8_t* heat, const uint8_t* burnt, TileSummary& tiles) {
    const __m128i zero = _mm_setzero_si128();
    for (int ty = 0; ty < kTileRows; ++ty) {
        std::memset(&tiles.codes[ty][kTileColumns], 0, (kTileStride - kTileColumns) * sizeof(uint32_t));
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
                    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk + r * kPlaneWidth));
                    differs = _mm_or_si128(differs, _mm_xor_si128(row, expected));
                }
                matches[p] = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(differs, zero)));
            }
            for (int tile = 0; tile < 2; ++tile) {
                tiles.codes[ty][x / kTileSize + tile] =
                    tileCode(matches[0], tile, planes[0][kTileSize * tile]) |
                    tileCode(matches[1], tile, planes[1][kTileSize * tile]) << 16;
            }
        }
    }
}

__attribute__((target("avx2"))) void summariseTilesAvx2(const uint8_t* heat, const uint8_t* burnt,
                                                       TileSummary& tiles) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i firstOfTile = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8);
    const __m256i firstByte = _mm256_set1_epi64x(0xFF);
    const __m256i mixed = _mm256_set1_epi64x(kMixedTile);
    const __m256i lowWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    for (int ty = 0; ty < kTileRows; ++ty) {
        std::memset(&tiles.codes[ty][kTileColumns], 0, (kTileStride - kTileColumns) * sizeof(uint32_t));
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
                    const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chunk + r * kPlaneWidth));
                    differs = _mm256_or_si256(differs, _mm256_xor_si256(row, expected));
                }
                const __m256i uniform = _mm256_cmpeq_epi64(differs, zero);
                codes[p] = _mm256_or_si256(_mm256_and_si256(uniform, _mm256_and_si256(top, firstByte)),
                                           _mm256_andnot_si256(uniform, mixed));
            }
            const __m256i both = _mm256_or_si256(codes[0], _mm256_slli_epi64(codes[1], 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(&tiles.codes[ty][x / kTileSize]),
                             _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(both, lowWords)));
        }
    }
}

// Both planes at once: the codes of the box's tiles that differ from its first tile's, eight
// tiles of a row at a time with the ones right of the box masked off.
Uniformity uniformityFromTiles(const TileSummary& tiles, const SourceBox& box) {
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
#endif

void fillCell(uint8_t* out, uint8_t value) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        std::memset(out, value, kCellSize);
    }
}

// A cell whose possible sources all hold one value copies that value without walking: cold
// regions of the heat plane and whole burnt or unburnt regions of the map, which are most of
// both. The result is the same as sampling.
void fillOrSample(const Mesh& mesh, WarpPlanes planes, int cx, int cy, const Uniformity& uniform,
                  void (*walk)(const Mesh&, int, int, CellRows&),
                  void (*sampleCell)(const CellRows&, WarpPlanes, const CellOutput&)) {
    const int corner = (kCellSize * cy) * kPlaneWidth + kCellSize * cx;
    uint8_t* heatOut = planes.heatOut.data() + corner;
    uint8_t* burntOut = planes.burntOut.data() + corner;
    if (uniform.heat) {
        fillCell(heatOut, uniform.heatValue);
    }
    if (uniform.burnt) {
        fillCell(burntOut, uniform.burntValue);
    }
    if (uniform.heat && uniform.burnt) {
        return;
    }
    CellRows rows;
    walk(mesh, cx, cy, rows);
    sampleCell(rows, planes, {heatOut, burntOut, !uniform.heat, !uniform.burnt});
}

// The reference: each cell's box tested byte by byte, then sampled one point at a time.
void warpScalar(const Mesh& mesh, WarpPlanes planes) {
    for (int cy = 0; cy < kCellRows; ++cy) {
        for (int cx = 0; cx < kCellColumns; ++cx) {
            SourceBox box;
            Uniformity uniform;
            if (sourceBox(mesh, cx, cy, box)) {
                uniform = uniformityScalar(planes.heat.data(), planes.burntMap.data(), box);
            }
            fillOrSample(mesh, planes, cx, cy, uniform, walkEdges, sampleCellScalar);
        }
    }
}

#if defined(__SSE2__)
// A band's 16 output rows of one plane, each a copy of the band's fill row: the value of each
// uniform cell in its 16 columns. Whole rows stored in order cost the memory system far less
// than 16 short rows a cell; the cells that are sampled then overwrite their own columns.
void storeBandSse2(const uint8_t* fill, uint8_t* out) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        for (int x = 0; x < kPlaneWidth; x += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_load_si128(reinterpret_cast<const __m128i*>(fill + x)));
        }
    }
}

__attribute__((target("avx2"))) void storeBandAvx2(const uint8_t* fill, uint8_t* out) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        for (int x = 0; x < kPlaneWidth; x += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                _mm256_load_si256(reinterpret_cast<const __m256i*>(fill + x)));
        }
    }
}

struct BandSteps {
    void (*sampleCell)(const CellRows&, WarpPlanes, const CellOutput&);
    void (*storeBand)(const uint8_t*, uint8_t*);
};

// The tiles decide which cells need sampling; a cell with a box (its corners in reach) takes
// the level's sampler, any other the SSE2 one, which assumes nothing about the walk.
void warpThroughTiles(const Mesh& mesh, WarpPlanes planes, const TileSummary& tiles, BandSteps steps) {
    for (int cy = 0; cy < kCellRows; ++cy) {
        alignas(32) uint8_t heatFill[kPlaneWidth];
        alignas(32) uint8_t burntFill[kPlaneWidth];
        Uniformity uniform[kCellColumns];
        bool inReach[kCellColumns];
        for (int cx = 0; cx < kCellColumns; ++cx) {
            SourceBox box;
            inReach[cx] = sourceBoxSse2(mesh, cx, cy, box);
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
            walkEdgesSse2(mesh, cx, cy, rows);
            (inReach[cx] ? steps.sampleCell : sampleCellSse2)(
                rows, planes, {planes.heatOut.data() + corner, planes.burntOut.data() + corner, !u.heat, !u.burnt});
        }
    }
}
#endif

}  // namespace

void warpThroughMesh(const Mesh& mesh, WarpPlanes planes) {
#if defined(__SSE2__)
    const SimdLevel level = simdLevel();
    if (level >= SimdLevel::Sse2) {
        TileSummary tiles;
        BandSteps steps{sampleCellSse2, storeBandSse2};
        if (level >= SimdLevel::Avx2) {
            summariseTilesAvx2(planes.heat.data(), planes.burntMap.data(), tiles);
            steps = {sampleCellAvx2, storeBandAvx2};
        } else {
            summariseTilesSse2(planes.heat.data(), planes.burntMap.data(), tiles);
            if (level >= SimdLevel::Ssse3) {
                steps.sampleCell = sampleCellSsse3;
            }
        }
        warpThroughTiles(mesh, planes, tiles, steps);
        return;
    }
#endif
    warpScalar(mesh, planes);
}

}  // namespace varnolt
