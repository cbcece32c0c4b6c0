// Each row converter over a 1024 x 768 frame, converted by convertFrame as the presentation
// does it, at each instruction-set level up to simdLevel() (VARNOLT_SIMD lowers it),
// against a memcpy of the whole frame in the same run; prints the ratios.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ratio_bench.h"

#include "row_convert.h"

namespace varnolt {
namespace {

constexpr int32_t frameWidth = 1024;
constexpr int32_t frameHeight = 768;
constexpr size_t framePixels = static_cast<size_t>(frameWidth) * frameHeight;

struct PixelFormat {
    const char* name;
    int bytesPerPixel;
    uint32_t bitCount;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
};

const PixelFormat pixelFormats[] = {
    {"convertRow32Rgb", 4, 32, 0xFF0000, 0xFF00, 0xFF},
    {"convertRow32Bgr", 4, 32, 0xFF, 0xFF00, 0xFF0000},
    {"convertRow24Rgb", 3, 24, 0xFF0000, 0xFF00, 0xFF},
    {"convertRow24Bgr", 3, 24, 0xFF, 0xFF00, 0xFF0000},
    {"convertRow565Rgb", 2, 16, 0xF800, 0x7E0, 0x1F},
    {"convertRow565Bgr", 2, 16, 0x1F, 0x7E0, 0xF800},
    {"convertRow555Rgb", 2, 16, 0x7C00, 0x3E0, 0x1F},
    {"convertRow555Bgr", 2, 16, 0x1F, 0x3E0, 0x7C00},
};

// Every converter goes against this target at the level the renderer would choose; the
// narrower levels are only reported.
constexpr double targetRatio = 1.2;

// Allocated and touched once, so that no benchmark pays for first-touch page faults.
struct Buffers {
    std::vector<uint32_t> frame;
    std::vector<uint8_t> surface;
    Buffers() : frame(framePixels), surface(framePixels * 4, 0) {
        std::mt19937 generator(7);
        for (uint32_t& pixel : frame) {
            pixel = generator() & 0x00FFFFFF;
        }
    }
};

Buffers& buffers() {
    static Buffers instance;
    return instance;
}

// The frame as the presentation converts it, into a surface whose rows follow one another.
void timeConverter(benchmark::State& state, RowConverter converter, int bytesPerPixel) {
    Buffers& b = buffers();
    const int32_t pitch = frameWidth * bytesPerPixel;
    for (auto _ : state) {
        convertFrame(converter, bytesPerPixel, b.frame.data(), frameWidth, frameHeight,
                     b.surface.data(), pitch);
        benchmark::DoNotOptimize(b.surface.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(framePixels * 4));
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    using namespace varnolt;
    std::vector<bench::RatioBenchmark> benchmarks;
    const SimdLevel chosenLevel = simdLevel();
    for (const PixelFormat& format : pixelFormats) {
        // Each distinct converter once, named after the narrowest level that hands it out.
        RowConverter previous = nullptr;
        for (SimdLevel level : supportedSimdLevels()) {
            if (level > chosenLevel) {
                break;
            }
            const RowConverter converter = chooseRowConverterAt(
                level, format.bitCount, format.redMask, format.greenMask, format.blueMask);
            const bool chosen = converter == chooseRowConverter(format.bitCount, format.redMask,
                                                                format.greenMask, format.blueMask);
            if (converter == previous) {
                continue;
            }
            previous = converter;
            const int bytesPerPixel = format.bytesPerPixel;
            benchmarks.push_back({std::string(format.name) + "." + simdLevelName(level),
                                  [converter, bytesPerPixel](benchmark::State& state) {
                                      timeConverter(state, converter, bytesPerPixel);
                                  },
                                  chosen ? targetRatio : 0});
        }
    }
    return bench::runAgainstFrameCopy(argc, argv, benchmarks);
}
