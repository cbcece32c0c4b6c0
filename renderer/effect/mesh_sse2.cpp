// The mesh's springs at the SSE2 level: the scalar passes' products and roundings on the mesh
// as planes, two nodes a register; and the springs on the planes that every SIMD level runs.
#include "mesh_kernels.h"

#include <emmintrin.h>

#include "numeric_kernels.h"

namespace varnolt {

namespace {

inline __m128 select(__m128 mask, __m128 ifSet, __m128 ifClear) {
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// Moves the interior nodes of a block of four by their new velocities and stores the block.
inline void storeNodes(Mesh& mesh, int n, __m128 x, __m128 y, __m128 vx, __m128 vy) {
    const __m128 moving =
        _mm_load_ps(reinterpret_cast<const float*>(kInterior.bits + kNodeMargin + n));
    x = select(moving, _mm_add_ps(x, vx), x);
    y = select(moving, _mm_add_ps(y, vy), y);
    _MM_TRANSPOSE4_PS(x, y, vx, vy);
    const __m128 nodes[4] = {x, y, vx, vy};
    for (int i = 0; i < 4 && n + i < kMeshNodes; ++i) {
        _mm_storeu_ps(&mesh.nodes[n + i].x, nodes[i]);
    }
}

// The squared length of each spring for two lanes: dx * dx + dy * dy in double, rounded to float.
inline __m128 squaredLength(__m128 dx, __m128 dy) {
    const __m128d x = _mm_cvtps_pd(dx);
    const __m128d y = _mm_cvtps_pd(dy);
    return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y)));
}

// k = (rest - length) * stiffness for two lanes.
inline __m128d stiffness(__m128 lengths, __m128d rest) {
    return _mm_mul_pd(_mm_sub_pd(rest, _mm_cvtps_pd(lengths)), _mm_set1_pd(kSpringStiffness));
}

void measureSprings(const NodePlanes& planes, SpringPlanes& springs) {
    for (int d = 0; d < 4; ++d) {
        const int offset = kForwardOffset[d];
        for (int n = 0; n < kPlaneNodes; n += 4) {
            const float* x = planes.x + kNodeMargin + n;
            const float* y = planes.y + kNodeMargin + n;
            const __m128 dx = _mm_sub_ps(_mm_loadu_ps(x + offset), _mm_load_ps(x));
            const __m128 dy = _mm_sub_ps(_mm_loadu_ps(y + offset), _mm_load_ps(y));
            _mm_store_ps(
                springs.squares[d] + n,
                _mm_movelh_ps(squaredLength(dx, dy),
                              squaredLength(_mm_movehl_ps(dx, dx), _mm_movehl_ps(dy, dy))));
        }
    }
    fastLengthsSse2(springs.squares[0], springs.lengths[0], 4 * kPlaneNodes);
    for (int d = 0; d < 4; ++d) {
        const __m128d rest =
            _mm_set1_pd(kMeshRestLength[kForward[d][0] * 3 + (kForward[d][1] != 0)]);
        double* k = springs.k[d] + kNodeMargin;
        for (int n = -kNodeMargin; n < 0; n += 2) {
            _mm_store_pd(k + n, _mm_setzero_pd());
        }
        for (int n = 0; n < kPlaneNodes; n += 4) {
            const __m128 lengths = _mm_load_ps(springs.lengths[d] + n);
            _mm_store_pd(k + n, stiffness(lengths, rest));
            _mm_store_pd(k + n + 2, stiffness(_mm_movehl_ps(lengths, lengths), rest));
        }
    }
}

// Two adjacent floats into the low lanes (__m64 may alias them).
inline __m128 loadPair(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

// One push into velocities v (two lanes): the difference d times k, rounded to float, then
// v + push * 1.5 rounded to float.
inline __m128 pushed(__m128 v, __m128 d, __m128d k) {
    const __m128 push = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(d), k));
    return _mm_cvtpd_ps(
        _mm_add_pd(_mm_cvtps_pd(v), _mm_mul_pd(_mm_cvtps_pd(push), _mm_set1_pd(kSpringGain))));
}

// Each node takes its eight pushes in the force pass's order (kGather), with its velocities
// held in registers: the pushes into a node depend only on the positions, which the pass does
// not change, and on that node's own velocity, so the nodes are independent of one another.
void gatherPushes(NodePlanes& planes, const SpringPlanes& springs) {
    for (int n = 0; n < kPlaneNodes; n += 2) {
        const int at = kNodeMargin + n;
        const __m128 x = loadPair(planes.x + at);
        const __m128 y = loadPair(planes.y + at);
        __m128 vx = loadPair(planes.vx + at);
        __m128 vy = loadPair(planes.vy + at);
#pragma GCC unroll 8
        for (const GatherStep& step : kGather) {
            const int centre = at + step.centre;
            const __m128 pushes = loadPair(reinterpret_cast<const float*>(kInterior.bits + centre));
            const __m128d kk = _mm_loadu_pd(springs.k[step.direction] + kNodeMargin + step.at + n);
            const __m128 dx = _mm_sub_ps(x, loadPair(planes.x + centre));
            const __m128 dy = _mm_sub_ps(y, loadPair(planes.y + centre));
            vx = select(pushes, pushed(vx, dx, kk), vx);
            vy = select(pushes, pushed(vy, dy, kk), vy);
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(planes.vx + at), vx);
        _mm_storel_pi(reinterpret_cast<__m64*>(planes.vy + at), vy);
    }
}

void toPlanes(const Mesh& mesh, NodePlanes& planes) {
    // Outside the mesh, positions far from it and from one another: no zero-length springs.
    for (int p = 0; p < kNodePlaneSize; ++p) {
        if (p == kNodeMargin) {
            p += kMeshNodes;
        }
        planes.x[p] = planes.y[p] = static_cast<float>(64 * p);
        planes.vx[p] = planes.vy[p] = 0.0f;
    }
    int n = 0;
    for (; n + 4 <= kMeshNodes; n += 4) {
        __m128 x = _mm_loadu_ps(&mesh.nodes[n].x);
        __m128 y = _mm_loadu_ps(&mesh.nodes[n + 1].x);
        __m128 vx = _mm_loadu_ps(&mesh.nodes[n + 2].x);
        __m128 vy = _mm_loadu_ps(&mesh.nodes[n + 3].x);
        _MM_TRANSPOSE4_PS(x, y, vx, vy);
        _mm_store_ps(planes.x + kNodeMargin + n, x);
        _mm_store_ps(planes.y + kNodeMargin + n, y);
        _mm_store_ps(planes.vx + kNodeMargin + n, vx);
        _mm_store_ps(planes.vy + kNodeMargin + n, vy);
    }
    for (; n < kMeshNodes; ++n) {
        planes.x[kNodeMargin + n] = mesh.nodes[n].x;
        planes.y[kNodeMargin + n] = mesh.nodes[n].y;
        planes.vx[kNodeMargin + n] = mesh.nodes[n].vx;
        planes.vy[kNodeMargin + n] = mesh.nodes[n].vy;
    }
}

void moveAndStore(const NodePlanes& planes, Mesh& mesh) {
    for (int n = 0; n < kMeshNodes; n += 4) {
        const int at = kNodeMargin + n;
        storeNodes(mesh, n, _mm_load_ps(planes.x + at), _mm_load_ps(planes.y + at),
                   _mm_load_ps(planes.vx + at), _mm_load_ps(planes.vy + at));
    }
}

}  // namespace

void springsOnPlanes(Mesh& mesh, PlanePasses passes) {
    NodePlanes planes;
    SpringPlanes springs;
    toPlanes(mesh, planes);
    passes.measureSprings(planes, springs);
    passes.gatherPushes(planes, springs);
    moveAndStore(planes, mesh);
}

void meshSpringsSse2(Mesh& mesh) { springsOnPlanes(mesh, {measureSprings, gatherPushes}); }

}  // namespace varnolt
