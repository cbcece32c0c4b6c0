// The deformation mesh.
#include "mesh.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

constexpr bool isInterior(int j, int i) {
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
// The SIMD paths work on a copy of the mesh in planes, one per field, node n at kMargin + n.
// The margins take the neighbour offsets (up to kMeshRows + 1 either way) and the padding of
// the last block. Every offset that leaves the mesh or wraps into the next column lands on a
// boundary node or in a margin, and those never push.
constexpr int kNodes = kMeshColumns * kMeshRows;
constexpr int kPlaneNodes = (kNodes + 7) / 8 * 8;
constexpr int kMargin = 32;
constexpr int kPlaneSize = kMargin + kPlaneNodes + kMargin;
static_assert(kMargin >= kMeshRows + 1 && kMargin % 8 == 0, "margins hold every neighbour, aligned");
static_assert(sizeof(MeshNode) == 4 * sizeof(float), "x, y, vx, vy lie side by side");

struct NodePlanes {
    alignas(32) float x[kPlaneSize];
    alignas(32) float y[kPlaneSize];
    alignas(32) float vx[kPlaneSize];
    alignas(32) float vy[kPlaneSize];
};

// The k of each spring, by its forward direction (kForward) from the node at its top-left end:
// squares and lengths for nodes 0 .. kPlaneNodes - 1, k with a margin in front, where the
// springs of nodes before the first are read, and never used, for the first nodes.
struct SpringPlanes {
    alignas(32) float squares[4][kPlaneNodes];
    alignas(32) float lengths[4][kPlaneNodes];
    alignas(32) double k[4][kMargin + kPlaneNodes];
};

// All ones for an interior node: the centres that push, and the nodes that move.
struct InteriorMasks {
    alignas(32) uint32_t bits[kPlaneSize];
};
constexpr InteriorMasks interiorMasks() {
    InteriorMasks masks{};
    for (int j = 0; j < kMeshColumns; ++j) {
        for (int i = 0; i < kMeshRows; ++i) {
            masks.bits[kMargin + j * kMeshRows + i] = isInterior(j, i) ? 0xFFFFFFFFu : 0u;
        }
    }
    return masks;
}
constexpr InteriorMasks kInterior = interiorMasks();

// Node n gathers its pushes from its eight neighbours as centres. The force pass visits the
// centres row by row, so a node's pushes arrive from the centres of the row above (left to
// right), then its own row, then the row below: the order of kNeighbours, read as offsets from
// the node to the centre. Each push's spring sits in the planes at node + at.
struct GatherStep {
    int centre, direction, at;
};
constexpr GatherStep gatherStep(const Neighbour& to) {
    const bool forward = to.spring >= 0 && to.spring < 4;
    return forward ? GatherStep{to.node, to.spring, 0}
                   : GatherStep{to.node, to.spring - to.node * 4, to.node};
}
constexpr GatherStep kGather[8] = {
    gatherStep(kNeighbours[0]), gatherStep(kNeighbours[1]), gatherStep(kNeighbours[2]),
    gatherStep(kNeighbours[3]), gatherStep(kNeighbours[4]), gatherStep(kNeighbours[5]),
    gatherStep(kNeighbours[6]), gatherStep(kNeighbours[7]),
};

constexpr int kForwardOffset[4] = {
    kForward[0][0] * kMeshRows + kForward[0][1], kForward[1][0] * kMeshRows + kForward[1][1],
    kForward[2][0] * kMeshRows + kForward[2][1], kForward[3][0] * kMeshRows + kForward[3][1],
};

inline __m128 select(__m128 mask, __m128 ifSet, __m128 ifClear) {
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

void toPlanes(const Mesh& mesh, NodePlanes& planes) {
    // Outside the mesh, positions far from it and from one another: no zero-length springs.
    for (int p = 0; p < kPlaneSize; ++p) {
        if (p == kMargin) {
            p += kNodes;
        }
        planes.x[p] = planes.y[p] = static_cast<float>(64 * p);
        planes.vx[p] = planes.vy[p] = 0.0f;
    }
    int n = 0;
    for (; n + 4 <= kNodes; n += 4) {
        __m128 x = _mm_loadu_ps(&mesh.nodes[n].x);
        __m128 y = _mm_loadu_ps(&mesh.nodes[n + 1].x);
        __m128 vx = _mm_loadu_ps(&mesh.nodes[n + 2].x);
        __m128 vy = _mm_loadu_ps(&mesh.nodes[n + 3].x);
        _MM_TRANSPOSE4_PS(x, y, vx, vy);
        _mm_store_ps(planes.x + kMargin + n, x);
        _mm_store_ps(planes.y + kMargin + n, y);
        _mm_store_ps(planes.vx + kMargin + n, vx);
        _mm_store_ps(planes.vy + kMargin + n, vy);
    }
    for (; n < kNodes; ++n) {
        planes.x[kMargin + n] = mesh.nodes[n].x;
        planes.y[kMargin + n] = mesh.nodes[n].y;
        planes.vx[kMargin + n] = mesh.nodes[n].vx;
        planes.vy[kMargin + n] = mesh.nodes[n].vy;
    }
}

// Moves the interior nodes of a block of four by their new velocities and stores the block.
inline void storeNodes(Mesh& mesh, int n, __m128 x, __m128 y, __m128 vx, __m128 vy) {
    const __m128 moving = _mm_load_ps(reinterpret_cast<const float*>(kInterior.bits + kMargin + n));
    x = select(moving, _mm_add_ps(x, vx), x);
    y = select(moving, _mm_add_ps(y, vy), y);
    _MM_TRANSPOSE4_PS(x, y, vx, vy);
    const __m128 nodes[4] = {x, y, vx, vy};
    for (int i = 0; i < 4 && n + i < kNodes; ++i) {
        _mm_storeu_ps(&mesh.nodes[n + i].x, nodes[i]);
    }
}

// The squared length of each spring for two lanes: dx * dx + dy * dy in double, rounded to float.
inline __m128 squaredLengthSse2(__m128 dx, __m128 dy) {
    const __m128d x = _mm_cvtps_pd(dx);
    const __m128d y = _mm_cvtps_pd(dy);
    return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
}

// k = (rest - length) * stiffness for two lanes.
inline __m128d stiffnessSse2(__m128 lengths, __m128d rest) {
    return _mm_mul_pd(_mm_sub_pd(rest, _mm_cvtps_pd(lengths)), _mm_set1_pd(kSpringStiffness));
}

void measureSpringsSse2(const NodePlanes& planes, SpringPlanes& springs) {
    for (int d = 0; d < 4; ++d) {
        const int offset = kForwardOffset[d];
        for (int n = 0; n < kPlaneNodes; n += 4) {
            const float* x = planes.x + kMargin + n;
            const float* y = planes.y + kMargin + n;
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + offset), _mm_load_ps(x));
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + offset), _mm_load_ps(y));
            _mm_store_ps(springs.squares[d] + n,
                         _mm_movelh_ps(squaredLengthSse2(dx, dy),
                                       squaredLengthSse2(_mm_movehl_ps(dx, dx), _mm_movehl_ps(dy, dy))));
        }
    }
    fastLengths(springs.squares[0], springs.lengths[0], 4 * kPlaneNodes);
    for (int d = 0; d < 4; ++d) {
        const __m128d rest = _mm_set1_pd(kMeshRestLength[kForward[d][0] * 3 + (kForward[d][1] != 0)]);
        double* k = springs.k[d] + kMargin;
        for (int n = -kMargin; n < 0; n += 2) {
            _mm_store_pd(k + n, _mm_setzero_pd());
        }
        for (int n = 0; n < kPlaneNodes; n += 4) {
            const __m128 lengths = _mm_load_ps(springs.lengths[d] + n);
            _mm_store_pd(k + n, stiffnessSse2(lengths, rest));
            _mm_store_pd(k + n + 2, stiffnessSse2(_mm_movehl_ps(lengths, lengths), rest));
        }
    }
}

// Two adjacent floats into the low lanes (__m64 may alias them).
inline __m128 loadPair(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

// One push into velocities v (two lanes): the difference d times k, rounded to float, then
// v + push * 1.5 rounded to float.
inline __m128 pushedSse2(__m128 v, __m128 d, __m128d k) {
    const __m128 push = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(d), k));
    return _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(v), _mm_mul_pd(_mm_cvtps_pd(push), _mm_set1_pd(kSpringGain))));
}

// Each node takes its eight pushes in the force pass's order (kGather), with its velocities
// held in registers: the pushes into a node depend only on the positions, which the pass does
// not change, and on that node's own velocity, so the nodes are independent of one another.
void gatherPushesSse2(NodePlanes& planes, const SpringPlanes& springs) {
    for (int n = 0; n < kPlaneNodes; n += 2) {
        const int at = kMargin + n;
        const __m128 x = loadPair(planes.x + at);
        const __m128 y = loadPair(planes.y + at);
        __m128 vx = loadPair(planes.vx + at);
        __m128 vy = loadPair(planes.vy + at);
#pragma GCC unroll 8
        for (const GatherStep& step : kGather) {
            const int centre = at + step.centre;
            const __m128 pushes = loadPair(reinterpret_cast<const float*>(kInterior.bits + centre));
            const __m128d kk = _mm_loadu_pd(springs.k[step.direction] + kMargin + step.at + n);
            const __m128 dx = _mm_sub_ps(x, loadPair(planes.x + centre));
            const __m128 dy = _mm_sub_ps(y, loadPair(planes.y + centre));
            vx = select(pushes, pushedSse2(vx, dx, kk), vx);
            vy = select(pushes, pushedSse2(vy, dy, kk), vy);
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(planes.vx + at), vx);
        _mm_storel_pi(reinterpret_cast<__m64*>(planes.vy + at), vy);
    }
}

void moveAndStore(const NodePlanes& planes, Mesh& mesh) {
    for (int n = 0; n < kNodes; n += 4) {
        const int at = kMargin + n;
        storeNodes(mesh, n, _mm_load_ps(planes.x + at), _mm_load_ps(planes.y + at), _mm_load_ps(planes.vx + at),
                   _mm_load_ps(planes.vy + at));
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The SSE2 passes with four doubles to a register.
__attribute__((target("avx2"))) inline __m128 squaredLengthAvx2(__m128 dx, __m128 dy) {
    const __m256d x = _mm256_cvtps_pd(dx);
    const __m256d y = _mm256_cvtps_pd(dy);
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)));
}

__attribute__((target("avx2"))) void measureSpringsAvx2(const NodePlanes& planes, SpringPlanes& springs) {
    for (int d = 0; d < 4; ++d) {
        const int offset = kForwardOffset[d];
        for (int n = 0; n < kPlaneNodes; n += 8) {
            const float* x = planes.x + kMargin + n;
            const float* y = planes.y + kMargin + n;
            const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(x + offset), _mm256_load_ps(x));
            const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(y + offset), _mm256_load_ps(y));
            const __m128 low = squaredLengthAvx2(_mm256_castps256_ps128(dx), _mm256_castps256_ps128(dy));
            const __m128 high = squaredLengthAvx2(_mm256_extractf128_ps(dx, 1), _mm256_extractf128_ps(dy, 1));
            _mm256_store_ps(springs.squares[d] + n, _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1));
        }
    }
    fastLengths(springs.squares[0], springs.lengths[0], 4 * kPlaneNodes);
    const __m256d stiffness = _mm256_set1_pd(kSpringStiffness);
    for (int d = 0; d < 4; ++d) {
        const __m256d rest = _mm256_set1_pd(kMeshRestLength[kForward[d][0] * 3 + (kForward[d][1] != 0)]);
        double* k = springs.k[d] + kMargin;
        for (int n = -kMargin; n < 0; n += 4) {
            _mm256_store_pd(k + n, _mm256_setzero_pd());
        }
        for (int n = 0; n < kPlaneNodes; n += 4) {
            const __m256d lengths = _mm256_cvtps_pd(_mm_load_ps(springs.lengths[d] + n));
            _mm256_store_pd(k + n, _mm256_mul_pd(_mm256_sub_pd(rest, lengths), stiffness));
        }
    }
}

__attribute__((target("avx2"))) inline __m128 pushedAvx2(__m128 v, __m128 d, __m256d k) {
    const __m128 push = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(d), k));
    return _mm256_cvtpd_ps(
        _mm256_add_pd(_mm256_cvtps_pd(v), _mm256_mul_pd(_mm256_cvtps_pd(push), _mm256_set1_pd(kSpringGain))));
}

// gatherPushesSse2 four nodes at a time.
__attribute__((target("avx2"))) void gatherPushesAvx2(NodePlanes& planes, const SpringPlanes& springs) {
    for (int n = 0; n < kPlaneNodes; n += 4) {
        const int at = kMargin + n;
        const __m128 x = _mm_load_ps(planes.x + at);
        const __m128 y = _mm_load_ps(planes.y + at);
        __m128 vx = _mm_load_ps(planes.vx + at);
        __m128 vy = _mm_load_ps(planes.vy + at);
#pragma GCC unroll 8
        for (const GatherStep& step : kGather) {
            const int centre = at + step.centre;
            const __m128 pushes = _mm_loadu_ps(reinterpret_cast<const float*>(kInterior.bits + centre));
            const __m256d kk = _mm256_loadu_pd(springs.k[step.direction] + kMargin + step.at + n);
            const __m128 dx = _mm_sub_ps(x, _mm_loadu_ps(planes.x + centre));
            const __m128 dy = _mm_sub_ps(y, _mm_loadu_ps(planes.y + centre));
            vx = _mm_blendv_ps(vx, pushedAvx2(vx, dx, kk), pushes);
            vy = _mm_blendv_ps(vy, pushedAvx2(vy, dy, kk), pushes);
        }
        _mm_store_ps(planes.vx + at, vx);
        _mm_store_ps(planes.vy + at, vy);
    }
}
#endif

// The force and integration passes on planes: the same products and roundings as the scalar
// passes, with each node's pushes added in the same order.
void updateMeshPlanes(Mesh& mesh) {
    NodePlanes planes;
    SpringPlanes springs;
    toPlanes(mesh, planes);
#if defined(__x86_64__) || defined(__i386__)
    if (simdLevel() >= SimdLevel::Avx2) {
        measureSpringsAvx2(planes, springs);
        gatherPushesAvx2(planes, springs);
    } else
#endif
    {
        measureSpringsSse2(planes, springs);
        gatherPushesSse2(planes, springs);
    }
    moveAndStore(planes, mesh);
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
#if defined(__SSE2__)
    if (simdLevel() != SimdLevel::Scalar) {
        updateMeshPlanes(mesh);
        return;
    }
#endif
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
