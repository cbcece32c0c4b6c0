// Each row converter over a 1024 x 768 frame, row by row into a surface with a pitch as the
// presentation does, against a memcpy of the whole frame in the same run; prints the ratios.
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

struct ConverterEntry {
    const char* name;
    RowConverter converter;
    int bytesPerPixel;
    double targetRatio;  // 0 where the ratio is only reported
};

const ConverterEntry converterEntries[] = {
    {"convertRow32Rgb", convertRow32Rgb, 4, 1.2},
    {"convertRow32Bgr", convertRow32Bgr, 4, 0},
    {"convertRow24Rgb", convertRow24Rgb, 3, 2},
    {"convertRow24Bgr", convertRow24Bgr, 3, 0},
    {"convertRow565Rgb", convertRow565Rgb, 2, 2},
    {"convertRow565Bgr", convertRow565Bgr, 2, 2},
    {"convertRow555Rgb", convertRow555Rgb, 2, 2},
    {"convertRow555Bgr", convertRow555Bgr, 2, 2},
    {"convertRow32RgbScalar", convertRow32RgbScalar, 4, 0},
    {"convertRow32BgrScalar", convertRow32BgrScalar, 4, 0},
    {"convertRow24RgbScalar", convertRow24RgbScalar, 3, 0},
    {"convertRow24BgrScalar", convertRow24BgrScalar, 3, 0},
    {"convertRow565RgbScalar", convertRow565RgbScalar, 2, 0},
    {"convertRow565BgrScalar", convertRow565BgrScalar, 2, 0},
    {"convertRow555RgbScalar", convertRow555RgbScalar, 2, 0},
    {"convertRow555BgrScalar", convertRow555BgrScalar, 2, 0},
};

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

void convertFrame(benchmark::State& state, RowConverter converter, int bytesPerPixel) {
    Buffers& b = buffers();
    const size_t pitch = static_cast<size_t>(frameWidth) * bytesPerPixel;
    for (auto _ : state) {
        const uint32_t* source = b.frame.data();
        uint8_t* destination = b.surface.data();
        for (int32_t y = 0; y < frameHeight; ++y) {
            converter(source, destination, frameWidth);
            source += frameWidth;
            destination += pitch;
        }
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
    for (const ConverterEntry& entry : converterEntries) {
        benchmarks.push_back({entry.name,
                              [entry](benchmark::State& state) {
                                  convertFrame(state, entry.converter, entry.bytesPerPixel);
                              },
                              entry.targetRatio});
    }
    return bench::runAgainstFrameCopy(argc, argv, benchmarks);
}
