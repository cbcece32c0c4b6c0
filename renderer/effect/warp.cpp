// The mesh warp: each 16 x 16 cell walks its quadrilateral of mesh nodes in single precision.
#include "warp.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// sources[r][c]: the plane offset that destination pixel (c, r) of the cell samples.
void sampleOffsets(const CellRows& rows, int32_t (&sources)[kCellSize][kCellSize]) {
#if defined(__SSE2__)
    // Four rows at a time, one per lane: every lane performs the same single-precision
    // additions as the scalar walk, so the points are bit for bit the same.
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
            for (int c = 0; c < kCellSize; ++c) {
                sources[r + lane][c] = lanes[c][lane];
            }
        }
    }
#else
    for (int r = 0; r < kCellSize; ++r) {
        float sx = rows.startX[r], sy = rows.startY[r];
        for (int c = 0; c < kCellSize; ++c) {
            sources[r][c] = samplePosition(sx, kPlaneWidth) + samplePosition(sy, kPlaneHeight) * kPlaneWidth;
            sx += rows.stepX[r];
            sy += rows.stepY[r];
        }
    }
#endif
}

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
bool uniformIn(const uint8_t* plane, const SourceBox& box, uint8_t& value) {
    const uint8_t v = plane[box.y0 * kPlaneWidth + box.x0];
    for (int y = box.y0; y <= box.y1; ++y) {
        const uint8_t* row = plane + y * kPlaneWidth;
        int x = box.x0;
#if defined(__SSE2__)
        const __m128i expected = _mm_set1_epi8(static_cast<char>(v));
        for (; x + 16 <= box.x1 + 1; x += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, expected)) != 0xFFFF) {
                return false;
            }
        }
#endif
        for (; x <= box.x1; ++x) {
            if (row[x] != v) {
                return false;
            }
        }
    }
    value = v;
    return true;
}

void fillCell(uint8_t* out, uint8_t value) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        std::memset(out, value, kCellSize);
    }
}

void gatherCell(const uint8_t* plane, const int32_t (&sources)[kCellSize][kCellSize], uint8_t* out) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        for (int c = 0; c < kCellSize; ++c) {
            out[c] = plane[sources[r][c]];
        }
    }
}

// A cell whose possible sources all hold one value copies that value without walking: cold
// regions of the heat plane and whole burnt or unburnt regions of the map, which are most of
// both. The result is the same as sampling.
void warpCell(const Mesh& mesh, WarpPlanes planes, int cx, int cy) {
    const int corner = (kCellSize * cy) * kPlaneWidth + kCellSize * cx;
    uint8_t* heatOut = planes.heatOut.data() + corner;
    uint8_t* burntOut = planes.burntOut.data() + corner;

    SourceBox box;
    uint8_t heatValue = 0, burntValue = 0;
    const bool bounded = sourceBox(mesh, cx, cy, box);
    const bool heatUniform = bounded && uniformIn(planes.heat.data(), box, heatValue);
    const bool burntUniform = bounded && uniformIn(planes.burntMap.data(), box, burntValue);
    if (heatUniform) {
        fillCell(heatOut, heatValue);
    }
    if (burntUniform) {
        fillCell(burntOut, burntValue);
    }
    if (heatUniform && burntUniform) {
        return;
    }

    CellRows rows;
    walkEdges(mesh, cx, cy, rows);
    int32_t sources[kCellSize][kCellSize];
    sampleOffsets(rows, sources);
    if (!heatUniform) {
        gatherCell(planes.heat.data(), sources, heatOut);
    }
    if (!burntUniform) {
        gatherCell(planes.burntMap.data(), sources, burntOut);
    }
}

}  // namespace

void warpThroughMesh(const Mesh& mesh, WarpPlanes planes) {
    for (int cy = 0; cy < kCellRows; ++cy) {
        for (int cx = 0; cx < kCellColumns; ++cx) {
            warpCell(mesh, planes, cx, cy);
        }
    }
}

}  // namespace varnolt
