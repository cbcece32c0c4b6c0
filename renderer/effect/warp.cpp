// The mesh warp: each 16 x 16 cell walks its quadrilateral of mesh nodes in single precision.
#include "warp.h"

#include <cstring>

#include "warp_kernels.h"

namespace varnolt {

namespace {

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

void fillCell(uint8_t* out, uint8_t value) {
    for (int r = 0; r < kCellSize; ++r, out += kPlaneWidth) {
        std::memset(out, value, kCellSize);
    }
}

// A cell whose possible sources all hold one value copies that value without walking: cold
// regions of the heat plane and whole burnt or unburnt regions of the map, which are most of
// both. The result is the same as sampling.
void fillOrSample(const Mesh& mesh, WarpPlanes planes, int cx, int cy, const Uniformity& uniform) {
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
    walkEdges(mesh, cx, cy, rows);
    sampleCellScalar(rows, planes, {heatOut, burntOut, !uniform.heat, !uniform.burnt});
}

}  // namespace

void warpScalar(const Mesh& mesh, WarpPlanes planes) {
    for (int cy = 0; cy < kCellRows; ++cy) {
        for (int cx = 0; cx < kCellColumns; ++cx) {
            SourceBox box;
            Uniformity uniform;
            if (sourceBox(mesh, cx, cy, box)) {
                uniform = uniformityScalar(planes.heat.data(), planes.burntMap.data(), box);
            }
            fillOrSample(mesh, planes, cx, cy, uniform);
        }
    }
}

void warpThroughMesh(const Mesh& mesh, WarpPlanes planes, const EffectKernels& kernels) {
    kernels.warp(mesh, planes);
}

}  // namespace varnolt
