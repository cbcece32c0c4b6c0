// Generates the cooling texture: 128 x 200 grey levels 0..8 of streaky noise, written as an
// uncompressed 8-bit BMP with a grey colour table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "asset_output.h"

namespace varnolt {
namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 200;
// Noise is made on a larger field and cropped, so no filter edge shows and the top row does
// not continue the bottom row.
constexpr int kMargin = 64;
constexpr int kFieldWidth = kWidth + 2 * kMargin;
constexpr int kFieldHeight = kHeight + 2 * kMargin;

// Texels of each level 0..8: the shares 4.5, 13.4, 13.0, 12.5, 13.9, 12.8, 10.9, 13.0, 6.0 %
// of 25,600, rounded so that they add up (mean 4.01).
constexpr int kLevelCounts[9] = {1152, 3430, 3328, 3200, 3558, 3277, 2790, 3328, 1537};

// Shape of the noise, fitted to the wanted correlations: each component is white noise passed
// forwards and backwards through a one-pole filter per axis; the poles set how far it stays
// alike. Short and long vertical streaks sum to the falling vertical correlation, a faint
// per-row term widens the spread of row means, and a little white noise roughens neighbours.
constexpr double kStreakPole = 0.843;
constexpr double kLongStreakPole = 0.944;
constexpr double kLongStreakWeight = 0.247;
constexpr double kAcrossPole = 0.522;
constexpr double kRowTermWeight = 0.077;
constexpr double kRowTermPole = 0.784;
constexpr double kGrainWeight = 0.116;
constexpr uint64_t kSeed = 157943;  // the seed, of the first 300,000, closest to every figure

// Filters n samples spaced by stride forwards and then backwards through a one-pole filter.
void smooth(double* samples, int n, int stride, double pole) {
    double carry = 0;
    for (int i = 0; i < n; ++i) {
        carry = samples[i * stride] + pole * carry;
        samples[i * stride] = carry;
    }
    carry = 0;
    for (int i = n - 1; i >= 0; --i) {
        carry = samples[i * stride] + pole * carry;
        samples[i * stride] = carry;
    }
}

void normalise(std::vector<double>& samples) {
    double sumSquares = 0;
    for (double v : samples) {
        sumSquares += v * v;
    }
    const double scale = 1.0 / std::sqrt(sumSquares / static_cast<double>(samples.size()));
    for (double& v : samples) {
        v *= scale;
    }
}

std::vector<double> streakField(AssetRandom& random, double verticalPole) {
    std::vector<double> field(kFieldWidth * kFieldHeight);
    for (double& v : field) {
        v = random.centred();
    }
    for (int y = 0; y < kFieldHeight; ++y) {
        smooth(&field[y * kFieldWidth], kFieldWidth, 1, kAcrossPole);
    }
    for (int x = 0; x < kFieldWidth; ++x) {
        smooth(&field[x], kFieldHeight, kFieldWidth, verticalPole);
    }
    normalise(field);
    return field;
}

// Returns the levels, top row first.
std::vector<unsigned char> makeCoolingLevels() {
    AssetRandom random(kSeed);
    std::vector<double> streaks = streakField(random, kStreakPole);
    std::vector<double> longStreaks = streakField(random, kLongStreakPole);
    std::vector<double> rowTerm(kFieldHeight);
    for (double& v : rowTerm) {
        v = random.centred();
    }
    smooth(rowTerm.data(), kFieldHeight, 1, kRowTermPole);
    normalise(rowTerm);

    const double grainScale = kGrainWeight * std::sqrt(12.0);  // unit variance from a uniform
    std::vector<double> value(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int f = (y + kMargin) * kFieldWidth + x + kMargin;
            value[y * kWidth + x] = streaks[f] + kLongStreakWeight * longStreaks[f] +
                                    kRowTermWeight * rowTerm[y + kMargin] +
                                    grainScale * random.centred();
        }
    }

    // Levels by rank, which gives every level exactly its share whatever the noise's spread.
    std::vector<int> order(value.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return value[a] < value[b]; });
    std::vector<unsigned char> levels(value.size());
    std::size_t rank = 0;
    for (int level = 0; level < 9; ++level) {
        for (int i = 0; i < kLevelCounts[level]; ++i) {
            levels[order[rank++]] = static_cast<unsigned char>(level);
        }
    }
    return levels;
}

std::vector<unsigned char> encodeGreyBmp(const std::vector<unsigned char>& levels) {
    constexpr uint32_t kHeaderBytes = 14 + 40 + 256 * 4;
    constexpr uint32_t kPixelBytes = kWidth * kHeight;  // 128 bytes a row need no padding
    std::vector<unsigned char> out;
    out.reserve(kHeaderBytes + kPixelBytes);
    out.push_back('B');
    out.push_back('M');
    putU32(out, kHeaderBytes + kPixelBytes);
    putU32(out, 0);
    putU32(out, kHeaderBytes);
    putU32(out, 40);
    putU32(out, kWidth);
    putU32(out, kHeight);  // positive: rows stored bottom-up
    putU16(out, 1);
    putU16(out, 8);
    putU32(out, 0);  // BI_RGB
    putU32(out, kPixelBytes);
    putU32(out, 2835);  // 72 dots per inch
    putU32(out, 2835);
    putU32(out, 256);
    putU32(out, 0);
    for (uint32_t i = 0; i < 256; ++i) {
        putU32(out, i * 0x010101u);
    }
    for (int y = kHeight - 1; y >= 0; --y) {
        out.insert(out.end(), levels.begin() + y * kWidth, levels.begin() + (y + 1) * kWidth);
    }
    return out;
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    return varnolt::writeFileReplacing(argv[1],
                                       varnolt::encodeGreyBmp(varnolt::makeCoolingLevels()))
               ? 0
               : 1;
}
