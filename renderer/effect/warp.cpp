// The mesh warp: each 16 x 16 cell walks its quadrilateral of mesh nodes in single precision.
#include "warp.h"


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

}  // namespace

void warpCell(const Mesh& mesh, WarpPlanes planes, int cx, int cy) {
    const MeshNode& tl = mesh.at(cx, cy);
    const MeshNode& tr = mesh.at(cx + 1, cy);
    const MeshNode& bl = mesh.at(cx, cy + 1);
    const MeshNode& br = mesh.at(cx + 1, cy + 1);

    const float leftStepX = (bl.x - tl.x) / 16.0f;
    const float leftStepY = (bl.y - tl.y) / 16.0f;
    const float rightStepX = (br.x - tr.x) / 16.0f;
    const float rightStepY = (br.y - tr.y) / 16.0f;
    float lx = tl.x, ly = tl.y, rx = tr.x, ry = tr.y;

    const uint8_t* heat = planes.heat.data();
    const uint8_t* burnt = planes.burntMap.data();
    uint8_t* heatOut = planes.heatOut.data() + (kCellSize * cy) * kPlaneWidth + kCellSize * cx;
    uint8_t* burntOut = planes.burntOut.data() + (kCellSize * cy) * kPlaneWidth + kCellSize * cx;
    for (int r = 0; r < kCellSize; ++r) {
        const float stepX = (rx - lx) / 16.0f;
        const float stepY = (ry - ly) / 16.0f;
        float sx = lx, sy = ly;
        for (int c = 0; c < kCellSize; ++c) {
            const int source = samplePosition(sx, kPlaneWidth) +
                               samplePosition(sy, kPlaneHeight) * kPlaneWidth;
            heatOut[c] = heat[source];
            burntOut[c] = burnt[source];
            sx += stepX;
            sy += stepY;
        }
        heatOut += kPlaneWidth;
        burntOut += kPlaneWidth;
        lx += leftStepX;
        ly += leftStepY;
        rx += rightStepX;
        ry += rightStepY;
    }
}

void warpThroughMesh(const Mesh& mesh, WarpPlanes planes) {
    for (int cy = 0; cy < kCellRows; ++cy) {
        for (int cx = 0; cx < kCellColumns; ++cx) {
            warpCell(mesh, planes, cx, cy);
        }
    }
}

}  // namespace varnolt
