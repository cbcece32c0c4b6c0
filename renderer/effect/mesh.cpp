// The deformation mesh.
#include "mesh.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric.h"
#include "simd_level.h"

namespace varnolt {

namespace {

// Rest lengths by |column difference| * 3 + |row difference|, as single-precision constants.
constexpr float kMeshRestLength[9] = {
    0.0f, 16.0f, 32.0f, 16.0f, 22.627424f, 35.777088f, 32.0f, 35.777088f, 45.254848f,
};
constexpr double kSpringStiffness = 0.000018;
constexpr double kSpringGain = 1.5;

bool isInterior(int j, int i) {
    return j > 0 && j < kMeshColumns - 1 && i > 0 && i < kMeshRows - 1;
}

// The jitter term: the three partial sums are stored in single precision, the last term is
// subtracted in extended precision.
float jitteredCoordinate(int grid, long double first, long double second, long double third,
                         long double last) {
    float partial = roundToFloat(first);
    partial = roundToFloat(partial + second);
    partial = roundToFloat(partial + third);
    return roundToFloat(static_cast<long double>(grid) + 1.5L * (partial - last));
}

// The four neighbours (column step, row step) that lie after a node in column-major order
// or in the next column: every spring joins a node to one of these.
constexpr int kForward[4][2] = {{0, 1}, {1, -1}, {1, 0}, {1, 1}};

// Which forward spring entry serves a neighbour at (column step, row step) from a node.
constexpr int springEntry(int dj, int di) {
    if (dj < 0 || (dj == 0 && di < 0)) {
        return (dj * kMeshRows + di) * 4 + springEntry(-dj, -di);
    }
    return dj == 0 ? 0 : di + 2;
}

// The eight neighbours in the force pass's order (row step outer), with their spring entries
// relative to the centre's.
struct Neighbour {
    int dj, di, node, spring;
};
constexpr Neighbour neighbour(int dj, int di) {
    return {dj, di, dj * kMeshRows + di, springEntry(dj, di)};
}
constexpr Neighbour kNeighbours[8] = {
    neighbour(-1, -1), neighbour(0, -1), neighbour(1, -1), neighbour(-1, 0),
    neighbour(1, 0),   neighbour(-1, 1), neighbour(0, 1),  neighbour(1, 1),
};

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

#if defined(__SSE2__)
// Two adjacent floats into the low lanes (__m64 may alias them).
inline __m128 loadPair(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

// x and y side by side in one register, each lane with the scalar pass's differences,
// products and roundings, in the same order.
void pushNeighboursSse2(Mesh& mesh, const SpringStiffness& springs) {
    static_assert(sizeof(MeshNode) == 4 * sizeof(float), "x, y, vx, vy lie side by side");
    const __m128d gain = _mm_set1_pd(kSpringGain);
    for (int i = 1; i < kMeshRows - 1; ++i) {
        for (int j = 1; j < kMeshColumns - 1; ++j) {
            const int c = j * kMeshRows + i;
            const __m128 centre = loadPair(&mesh.nodes[c].x);
            for (const Neighbour& to : kNeighbours) {
                MeshNode& n = mesh.nodes[c + to.node];
                const __m128d k = _mm_set1_pd(springs.k[c * 4 + to.spring]);
                const __m128 position = loadPair(&n.x);
                const __m128 velocity = loadPair(&n.vx);
                const __m128 push = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_sub_ps(position, centre)), k));
                const __m128 moved = _mm_cvtpd_ps(
                    _mm_add_pd(_mm_cvtps_pd(velocity), _mm_mul_pd(_mm_cvtps_pd(push), gain)));
                _mm_storel_pi(reinterpret_cast<__m64*>(&n.vx), moved);
            }
        }
    }
}
#endif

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

void updateMesh(Mesh& mesh) {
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
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Scalar) {
        pushNeighboursSse2(mesh, springs);
    } else
#endif
    {
        pushNeighbours(mesh, springs);
    }
    for (int i = 1; i < kMeshRows - 1; ++i) {
        for (int j = 1; j < kMeshColumns - 1; ++j) {
            MeshNode& node = mesh.at(j, i);
            node.x += node.vx;
            node.y += node.vy;
        }
    }
}

}  // namespace varnolt
