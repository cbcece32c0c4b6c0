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
// The bytes at eight offsets, each in the low byte of a 32-bit lane.
__attribute__((target("avx2"))) inline __m256i gatherColumn(const uint8_t* plane, __m256i offsets) {
    return _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(plane), offsets, 1),
                            _mm256_set1_epi32(0xFF));
}

// Column c of eight rows gathered as 32-bit words (the plane's gutter covers the three bytes
// past its last pixel), then turned into eight rows of 16 bytes.
__attribute__((target("avx2"))) inline void gatherRows(const uint8_t* plane, const __m256i (&offsets)[kCellSize],
                                                      uint8_t* out) {
    // Per 128-bit lane (rows 0-3 low, rows 4-7 high): four columns of four rows, column-major.
    __m256i block[4];
    for (int q = 0; q < 4; ++q) {
        const __m256i words01 =
            _mm256_packus_epi32(gatherColumn(plane, offsets[4 * q]), gatherColumn(plane, offsets[4 * q + 1]));
        const __m256i words23 =
            _mm256_packus_epi32(gatherColumn(plane, offsets[4 * q + 2]), gatherColumn(plane, offsets[4 * q + 3]));
        block[q] = _mm256_packus_epi16(words01, words23);
    }
    // Column-major 4 x 4 to row-major: each 32-bit word then holds four columns of one row.
    const __m256i transpose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                               0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    for (__m256i& b : block) {
        b = _mm256_shuffle_epi8(b, transpose);
    }
    const __m256i rows01Low = _mm256_unpacklo_epi32(block[0], block[1]);
    const __m256i rows01High = _mm256_unpacklo_epi32(block[2], block[3]);
    const __m256i rows23Low = _mm256_unpackhi_epi32(block[0], block[1]);
    const __m256i rows23High = _mm256_unpackhi_epi32(block[2], block[3]);
    const __m256i rows[4] = {
        _mm256_unpacklo_epi64(rows01Low, rows01High), _mm256_unpackhi_epi64(rows01Low, rows01High),
        _mm256_unpacklo_epi64(rows23Low, rows23High), _mm256_unpackhi_epi64(rows23Low, rows23High),
    };
    for (int r = 0; r < 4; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * kPlaneWidth), _mm256_castsi256_si128(rows[r]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (r + 4) * kPlaneWidth),
                         _mm256_extracti128_si256(rows[r], 1));
    }
}

// Eight rows at a time, one per lane, with the SSE2 path's additions, clamps and conversions.
__attribute__((target("avx2"))) void sampleCellAvx2(const CellRows& rows, WarpPlanes planes,
                                                   const CellOutput& out) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 lastColumn = _mm256_set1_ps(static_cast<float>(kPlaneWidth - 1));
    const __m256 lastRow = _mm256_set1_ps(static_cast<float>(kPlaneHeight - 1));
    for (int r = 0; r < kCellSize; r += 8) {
        __m256 sx = _mm256_loadu_ps(rows.startX + r);
        __m256 sy = _mm256_loadu_ps(rows.startY + r);
        const __m256 stepX = _mm256_loadu_ps(rows.stepX + r);
        const __m256 stepY = _mm256_loadu_ps(rows.stepY + r);
        __m256i offsets[kCellSize];
        for (int c = 0; c < kCellSize; ++c) {
            const __m256i x = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(sx, zero), lastColumn));
            const __m256i y = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(sy, zero), lastRow));
            offsets[c] = _mm256_add_epi32(x, _mm256_slli_epi32(y, 9));
            sx = _mm256_add_ps(sx, stepX);
            sy = _mm256_add_ps(sy, stepY);
        }
        if (out.sampleHeat) {
            gatherRows(planes.heat.data(), offsets, out.heat + r * kPlaneWidth);
        }
        if (out.sampleBurnt) {
            gatherRows(planes.burntMap.data(), offsets, out.burnt + r * kPlaneWidth);
        }
    }
}
#endif

// The source pixels a cell can sample: the bounding box of its corner nodes, widened by one
// pixel on each side for the rounding of the walk, inside the plane.
struct SourceBox {
    int x0, y0, x1, y1;
};

bool sourceBox(const Mesh& mesh, int cx, int cy, SourceBox& box) {
    const MeshNode* corners[4] = {&mesh.at(cx, cy), &mesh.at(cx + 1, cy), &mesh.at(cx, cy + 1),
                                  &mesh.at(cx + 1, cy + 1)};
    float minX = corners[0]->x, maxX = minX, minY = corners[0]->y, maxY = minY;
    for (const MeshNode* node : corners) {
        minX = node->x < minX ? node->x : minX;
        maxX = node->x > maxX ? node->x : maxX;
        minY = node->y < minY ? node->y : minY;
        maxY = node->y > maxY ? node->y : maxY;
    }
    // A mesh gone wild (or not a number) takes the sample-by-sample path.
    const float far = 1e6f;
    if (!(minX > -far && maxX < far && minY > -far && maxY < far)) {
        return false;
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

// Whether every byte of the box holds the same value, and which.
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
// Both planes in one pass, 16 bytes of a row at a time: the differences from the box's first
// byte are gathered over the rows and only then masked to the box, so bytes past its right edge
// (the next row or the gutter) are read but never counted, and the test is the scalar one.
Uniformity uniformitySse2(const uint8_t* heat, const uint8_t* burnt, const SourceBox& box) {
    const int first = box.y0 * kPlaneWidth + box.x0;
    const __m128i heatValue = _mm_set1_epi8(static_cast<char>(heat[first]));
    const __m128i burntValue = _mm_set1_epi8(static_cast<char>(burnt[first]));
    const __m128i columns = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i heatDiffers = _mm_setzero_si128(), burntDiffers = _mm_setzero_si128();
    for (int x = box.x0; x <= box.x1; x += 16) {
        __m128i heatChunk = _mm_setzero_si128(), burntChunk = _mm_setzero_si128();
        for (int offset = box.y0 * kPlaneWidth + x; offset <= box.y1 * kPlaneWidth + x;
             offset += kPlaneWidth) {
            heatChunk = _mm_or_si128(heatChunk, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(heat + offset)), heatValue));
            burntChunk = _mm_or_si128(burntChunk, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(burnt + offset)), burntValue));
        }
        const int width = box.x1 + 1 - x < 16 ? box.x1 + 1 - x : 16;
        const __m128i inBox = _mm_cmplt_epi8(columns, _mm_set1_epi8(static_cast<char>(width)));
        heatDiffers = _mm_or_si128(heatDiffers, _mm_and_si128(heatChunk, inBox));
        burntDiffers = _mm_or_si128(burntDiffers, _mm_and_si128(burntChunk, inBox));
    }
    const __m128i zero = _mm_setzero_si128();
    Uniformity u;
    u.heat = _mm_movemask_epi8(_mm_cmpeq_epi8(heatDiffers, zero)) == 0xFFFF;
    u.burnt = _mm_movemask_epi8(_mm_cmpeq_epi8(burntDiffers, zero)) == 0xFFFF;
    u.heatValue = heat[first];
    u.burntValue = burnt[first];
    return u;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// As the SSE2 test, 32 bytes of a row at a time.
__attribute__((target("avx2"))) Uniformity uniformityAvx2(const uint8_t* heat, const uint8_t* burnt,
                                                         const SourceBox& box) {
    const int first = box.y0 * kPlaneWidth + box.x0;
    const __m256i heatValue = _mm256_set1_epi8(static_cast<char>(heat[first]));
    const __m256i burntValue = _mm256_set1_epi8(static_cast<char>(burnt[first]));
    const __m256i columns = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                             18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    __m256i heatDiffers = _mm256_setzero_si256(), burntDiffers = _mm256_setzero_si256();
    for (int x = box.x0; x <= box.x1; x += 32) {
        __m256i heatChunk = _mm256_setzero_si256(), burntChunk = _mm256_setzero_si256();
        for (int offset = box.y0 * kPlaneWidth + x; offset <= box.y1 * kPlaneWidth + x;
             offset += kPlaneWidth) {
            heatChunk = _mm256_or_si256(heatChunk, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(heat + offset)), heatValue));
            burntChunk = _mm256_or_si256(burntChunk, _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(burnt + offset)), burntValue));
        }
        const int width = box.x1 + 1 - x < 32 ? box.x1 + 1 - x : 32;
        const __m256i inBox = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(width)), columns);
        heatDiffers = _mm256_or_si256(heatDiffers, _mm256_and_si256(heatChunk, inBox));
        burntDiffers = _mm256_or_si256(burntDiffers, _mm256_and_si256(burntChunk, inBox));
    }
    Uniformity u;
    u.heat = _mm256_testz_si256(heatDiffers, heatDiffers) != 0;
    u.burnt = _mm256_testz_si256(burntDiffers, burntDiffers) != 0;
    u.heatValue = heat[first];
    u.burntValue = burnt[first];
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
template <Uniformity (*uniformity)(const uint8_t*, const uint8_t*, const SourceBox&),
          void (*sampleCell)(const CellRows&, WarpPlanes, const CellOutput&)>
void warpCell(const Mesh& mesh, WarpPlanes planes, int cx, int cy) {
    const int corner = (kCellSize * cy) * kPlaneWidth + kCellSize * cx;
    uint8_t* heatOut = planes.heatOut.data() + corner;
    uint8_t* burntOut = planes.burntOut.data() + corner;

    SourceBox box;
    Uniformity uniform;
    if (sourceBox(mesh, cx, cy, box)) {
        uniform = uniformity(planes.heat.data(), planes.burntMap.data(), box);
    }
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
    walkEdges(mesh, cx, cy, rows);
    sampleCell(rows, planes, {heatOut, burntOut, !uniform.heat, !uniform.burnt});
}

}  // namespace

void warpThroughMesh(const Mesh& mesh, WarpPlanes planes) {
    auto warp = warpCell<uniformityScalar, sampleCellScalar>;
#if defined(__SSE2__)
    if (simdLevel() >= SimdLevel::Sse2) {
        warp = warpCell<uniformitySse2, sampleCellSse2>;
    }
#endif
#if defined(__x86_64__) || defined(__i386__)
    if (simdLevel() >= SimdLevel::Avx2) {
        warp = warpCell<uniformityAvx2, sampleCellAvx2>;
    }
#endif
    for (int cy = 0; cy < kCellRows; ++cy) {
        for (int cx = 0; cx < kCellColumns; ++cx) {
            warp(mesh, planes, cx, cy);
        }
    }
}

}  // namespace varnolt
