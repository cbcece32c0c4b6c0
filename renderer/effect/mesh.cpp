// The deformation mesh.
#include "mesh.h"

#include <array>
#include <cstdint>

#include "mesh_kernels.h"
#include "numeric.h"

namespace varnolt {

namespace {

// The jitter term: the three partial sums are stored in single precision, the last term is
// subtracted in extended precision.
float jitteredCoordinate(int grid, long double first, long double second, long double third,
                         long double last) {
    float partial = roundToFloat(first);
    partial = roundToFloat(partial + second);
    partial = roundToFloat(partial + third);
    return roundToFloat(static_cast<long double>(grid) + 1.5L * (partial - last));
}

struct SpringStiffness {
    std::array<double, kMeshColumns * kMeshRows * 4> k;
};

void pushNeighbours(Mesh& mesh, const SpringStiffness& springs) {
    for (int i = 1; i < kMeshRows - 1; ++i) {
        for (int j = 1; j < kMeshColumns - 1; ++j) {
            const int c = j * kMeshRows + i;
            const MeshNode& centre = mesh.nodes[c];
            for (const Neighbour& to : kNeighbours) {
                MeshNode& n = mesh.nodes[c + to.node];
                const double k = springs.k[c * 4 + to.spring];
                const float dx = n.x - centre.x;
                const float dy = n.y - centre.y;
                const float pushX = static_cast<float>(dx * k);
                const float pushY = static_cast<float>(dy * k);
                n.vx = static_cast<float>(n.vx + pushX * kSpringGain);
                n.vy = static_cast<float>(n.vy + pushY * kSpringGain);
            }
        }
    }
}

}  // namespace

void initMesh(Mesh& mesh) {
    ExtendedPrecision extended;
    float a81 = 0, a83 = 0, a85 = 0, a87 = 0;
    for (int i = 0; i < kMeshRows; ++i) {
        for (int j = 0; j < kMeshColumns; ++j) {
            a81 = static_cast<float>(a81 + 0.081);
            a83 = static_cast<float>(a83 + 0.083);
            a85 = static_cast<float>(a85 + 0.085);
            a87 = static_cast<float>(a87 + 0.087);

            MeshNode& node = mesh.at(j, i);
            node.x = j == kMeshColumns - 1 ? 511.0f : static_cast<float>(16 * j);
            node.y = i == kMeshRows - 1 ? 383.0f : static_cast<float>(16 * i);
            if (isInterior(j, i)) {
                const float fi = static_cast<float>(i);
                const float fj = static_cast<float>(j);
                node.x = jitteredCoordinate(16 * j, floatSin(a85 - fj), floatCos(a85 + fi),
                                            floatSin(a81 - fi), floatCos(a81 + fj));
                node.y = jitteredCoordinate(16 * i, floatSin(a83 - fj), floatCos(a87 + fi),
                                            floatSin(a87 - fi), floatCos(a83 + fj));
            }
            node.vx = 0;
            node.vy = 0;
        }
    }
}

void updateMesh(Mesh& mesh, const EffectKernels& kernels) { kernels.meshSprings(mesh); }

void meshSpringsScalar(Mesh& mesh) {
    // A spring's k depends only on its two nodes' distance, which does not change during the
    // force pass and is the same from either end (the differences only change sign), so each
    // spring's square root is taken once, indexed by its end nearer the top left.
    SpringStiffness springs;
    {
        ExtendedPrecision extended;
        for (int j = 0; j < kMeshColumns; ++j) {
            for (int i = 0; i < kMeshRows; ++i) {
                const MeshNode& from = mesh.at(j, i);
                for (int d = 0; d < 4; ++d) {
                    const int nj = j + kForward[d][0];
                    const int ni = i + kForward[d][1];
                    if (nj >= kMeshColumns || ni < 0 || ni >= kMeshRows ||
                        (!isInterior(j, i) && !isInterior(nj, ni))) {
                        continue;
                    }
                    const MeshNode& to = mesh.at(nj, ni);
                    const float rest = kMeshRestLength[kForward[d][0] * 3 + (kForward[d][1] != 0)];
                    const float dx = to.x - from.x;
                    const float dy = to.y - from.y;
                    const float length = fastLength(static_cast<float>(
                        static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
                    springs.k[(j * kMeshRows + i) * 4 + d] =
                        (static_cast<double>(rest) - length) * kSpringStiffness;
                }
            }
        }
    }
    // Boundary neighbours receive their pushes like any other; the integration never moves them.
    pushNeighbours(mesh, springs);
    for (int i = 1; i < kMeshRows - 1; ++i) {
        for (int j = 1; j < kMeshColumns - 1; ++j) {
            MeshNode& node = mesh.at(j, i);
            node.x += node.vx;
            node.y += node.vy;
        }
    }
}

}  // namespace varnolt
