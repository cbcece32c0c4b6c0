// The mesh's springs at the AVX2 level: the SSE2 passes with four doubles to a register.
#include "mesh_kernels.h"

#include <immintrin.h>

#include "numeric_kernels.h"
#include "simd_target.h"

namespace varnolt {

namespace {

[[VARNOLT_AVX2]] inline __m128 squaredLength(__m128 dx, __m128 dy) {
    const __m256d x = _mm256_cvtps_pd(dx);
    const __m256d y = _mm256_cvtps_pd(dy);
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(x, x), _mm256_mul_pd(y, y)));
}

[[VARNOLT_AVX2]] void measureSprings(const NodePlanes& planes, SpringPlanes& springs) {
    for (int d = 0; d < 4; ++d) {
        const int offset = kForwardOffset[d];
        for (int n = 0; n < kPlaneNodes; n += 8) {
            const float* x = planes.x + kNodeMargin + n;
            const float* y = planes.y + kNodeMargin + n;
            const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(x + offset), _mm256_load_ps(x));
            const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(y + offset), _mm256_load_ps(y));
            const __m128 low =
                squaredLength(_mm256_castps256_ps128(dx), _mm256_castps256_ps128(dy));
            const __m128 high =
                squaredLength(_mm256_extractf128_ps(dx, 1), _mm256_extractf128_ps(dy, 1));
            _mm256_store_ps(springs.squares[d] + n,
                            _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1));
        }
    }
    fastLengthsAvx2(springs.squares[0], springs.lengths[0], 4 * kPlaneNodes);
    const __m256d stiffness = _mm256_set1_pd(kSpringStiffness);
    for (int d = 0; d < 4; ++d) {
        const __m256d rest =
            _mm256_set1_pd(kMeshRestLength[kForward[d][0] * 3 + (kForward[d][1] != 0)]);
        double* k = springs.k[d] + kNodeMargin;
        for (int n = -kNodeMargin; n < 0; n += 4) {
            _mm256_store_pd(k + n, _mm256_setzero_pd());
        }
        for (int n = 0; n < kPlaneNodes; n += 4) {
            const __m256d lengths = _mm256_cvtps_pd(_mm_load_ps(springs.lengths[d] + n));
            _mm256_store_pd(k + n, _mm256_mul_pd(_mm256_sub_pd(rest, lengths), stiffness));
        }
    }
}

[[VARNOLT_AVX2]] inline __m128 pushed(__m128 v, __m128 d, __m256d k) {
    const __m128 push = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(d), k));
    return _mm256_cvtpd_ps(_mm256_add_pd(
        _mm256_cvtps_pd(v), _mm256_mul_pd(_mm256_cvtps_pd(push), _mm256_set1_pd(kSpringGain))));
}

// The SSE2 gather four nodes at a time.
[[VARNOLT_AVX2]] void gatherPushes(NodePlanes& planes, const SpringPlanes& springs) {
    for (int n = 0; n < kPlaneNodes; n += 4) {
        const int at = kNodeMargin + n;
        const __m128 x = _mm_load_ps(planes.x + at);
        const __m128 y = _mm_load_ps(planes.y + at);
        __m128 vx = _mm_load_ps(planes.vx + at);
        __m128 vy = _mm_load_ps(planes.vy + at);
#pragma GCC unroll 8
        for (const GatherStep& step : kGather) {
            const int centre = at + step.centre;
            const __m128 pushes =
                _mm_loadu_ps(reinterpret_cast<const float*>(kInterior.bits + centre));
            const __m256d kk =
                _mm256_loadu_pd(springs.k[step.direction] + kNodeMargin + step.at + n);
            const __m128 dx = _mm_sub_ps(x, _mm_loadu_ps(planes.x + centre));
            const __m128 dy = _mm_sub_ps(y, _mm_loadu_ps(planes.y + centre));
            vx = _mm_blendv_ps(vx, pushed(vx, dx, kk), pushes);
            vy = _mm_blendv_ps(vy, pushed(vy, dy, kk), pushes);
        }
        _mm_store_ps(planes.vx + at, vx);
        _mm_store_ps(planes.vy + at, vy);
    }
}

}  // namespace

void meshSpringsAvx2(Mesh& mesh) { springsOnPlanes(mesh, {measureSprings, gatherPushes}); }

}  // namespace varnolt
