// The BMP reader behind the cooling map, and the statistics of the texture the program carries.
#include "cooling_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace varnolt {
namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, std::size_t at, uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void put32(Bytes& b, std::size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// An 8-bit BMP of the given rows (top first), stored bottom-up unless topDown, each row padded
// with 0xEE bytes, which lie outside a colour table shorter than 0xEF entries.
Bytes makeBmp(int width, const std::vector<Bytes>& rows, const std::vector<uint32_t>& colours,
              bool topDown = false, uint32_t infoSize = 40) {
    const int height = static_cast<int>(rows.size());
    const std::size_t stride = (width + 3) & ~3;
    const std::size_t pixelOffset = 14 + infoSize + 4 * colours.size();
    Bytes b(pixelOffset + stride * height, 0xEE);
    std::fill_n(b.begin(), pixelOffset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, static_cast<uint32_t>(pixelOffset));
    put32(b, 14, infoSize);
    put32(b, 18, width);
    put32(b, 22, static_cast<uint32_t>(topDown ? -height : height));
    put16(b, 26, 1);
    put16(b, 28, 8);
    put32(b, 46, colours.size() == 256 ? 0 : static_cast<uint32_t>(colours.size()));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        put32(b, 14 + infoSize + 4 * i, colours[i]);
    }
    for (int y = 0; y < height; ++y) {
        const int stored = topDown ? y : height - 1 - y;
        std::copy(rows[y].begin(), rows[y].end(), &b[pixelOffset + stride * stored]);
    }
    return b;
}

std::vector<uint32_t> greyTable() {
    std::vector<uint32_t> table(256);
    for (uint32_t i = 0; i < 256; ++i) {
        table[i] = i * 0x010101u;
    }
    return table;
}

// Reads from a heap block of exactly the file's size, so that AddressSanitizer sees any read
// past its end.
CoolingMap read(const Bytes& file) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[file.empty() ? 1 : file.size()]);
    if (!file.empty()) {
        std::memcpy(exact.get(), file.data(), file.size());
    }
    return readCoolingBmp(exact.get(), file.size());
}

void expectEmpty(const CoolingMap& map) {
    EXPECT_EQ(map.width, 0);
    EXPECT_EQ(map.height, 0);
    EXPECT_TRUE(map.texels.empty());
}

const std::vector<Bytes> kRows = {{1, 2, 3}, {4, 5, 6}};  // 3 wide: one padding byte a row

TEST(ReadCoolingBmp, GivesTexelsTopRowFirstWhicheverWayRowsAreStored) {
    const std::vector<uint32_t> expected = {1 * 65793, 2 * 65793, 3 * 65793,
                                            4 * 65793, 5 * 65793, 6 * 65793};
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const CoolingMap map = read(makeBmp(3, kRows, greyTable(), topDown));
        EXPECT_EQ(map.width, 3);
        EXPECT_EQ(map.height, 2);
        EXPECT_EQ(map.texels, expected);
    }
}

TEST(ReadCoolingBmp, ReportsEachTexelAsItsTableColourInBlueGreenRedOrder) {
    // Table entries are stored blue, green, red, reserved; the texel reads 0x00BBGGRR.
    const std::vector<uint32_t> table = {0x00000000, 0x00102030, 0xFF0000FF, 0x00ABCDEF,
                                         0x00FFFFFF, 0x00010203, 0x00808080};
    const CoolingMap map = read(makeBmp(3, kRows, table));
    const std::vector<uint32_t> expected = {0x00302010, 0x00FF0000, 0x00EFCDAB,
                                            0x00FFFFFF, 0x00030201, 0x00808080};
    EXPECT_EQ(map.texels, expected);
}

TEST(ReadCoolingBmp, AcceptsTheLaterHeaderVersions) {
    for (uint32_t infoSize : {52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(infoSize);
        const CoolingMap map = read(makeBmp(3, kRows, greyTable(), false, infoSize));
        EXPECT_EQ(map.width, 3);
        EXPECT_EQ(map.texels.size(), 6u);
    }
}

TEST(ReadCoolingBmp, GivesAnEmptyMapForDamagedOrUnsupportedFiles) {
    std::vector<uint32_t> eightGreys = greyTable();
    eightGreys.resize(8);
    const Bytes good = makeBmp(3, kRows, eightGreys);
    ASSERT_EQ(read(good).texels.size(), 6u);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"wrong signature", [](Bytes& b) { b[1] = 'A'; }},
        {"core header (12 bytes)", [](Bytes& b) { put32(b, 14, 12); }},
        {"unknown header size", [](Bytes& b) { put32(b, 14, 64); }},
        {"header larger than the file",
         [](Bytes& b) {
             put32(b, 14, 124);
             b.resize(100);
         }},
        {"zero width", [](Bytes& b) { put32(b, 18, 0); }},
        {"negative width", [](Bytes& b) { put32(b, 18, static_cast<uint32_t>(-3)); }},
        {"zero height", [](Bytes& b) { put32(b, 22, 0); }},
        {"height INT32_MIN", [](Bytes& b) { put32(b, 22, 0x80000000u); }},
        {"two planes", [](Bytes& b) { put16(b, 26, 2); }},
        {"4 bits a pixel", [](Bytes& b) { put16(b, 28, 4); }},
        {"24 bits a pixel", [](Bytes& b) { put16(b, 28, 24); }},
        {"run-length encoded", [](Bytes& b) { put32(b, 30, 1); }},
        {"bit fields", [](Bytes& b) { put32(b, 30, 3); }},
        {"257 colours", [](Bytes& b) { put32(b, 46, 257); }},
        {"colour count near 2^32", [](Bytes& b) { put32(b, 46, 0x40000001u); }},
        {"table overlaps the pixels", [](Bytes& b) { put32(b, 46, 9); }},
        {"pixels inside the header", [](Bytes& b) { put32(b, 10, 20); }},
        {"pixels past the end", [](Bytes& b) { put32(b, 10, static_cast<uint32_t>(b.size())); }},
        {"pixel offset near 2^32", [](Bytes& b) { put32(b, 10, 0xFFFFFFF0u); }},
        {"taller than the data", [](Bytes& b) { put32(b, 22, 3); }},
        {"wider than the data", [](Bytes& b) { put32(b, 18, 5); }},
        {"last row's padding missing", [](Bytes& b) { b.pop_back(); }},
        {"index past the colour table", [](Bytes& b) { b[b.size() - 2] = 8; }},
        {"oversized width", [](Bytes& b) { put32(b, 18, 100000); }},
        {"oversized top-down height",
         [](Bytes& b) { put32(b, 22, static_cast<uint32_t>(-100000)); }},
        {"2^31 - 1 square",
         [](Bytes& b) {
             put32(b, 18, 0x7FFFFFFF);
             put32(b, 22, 0x7FFFFFFF);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes damaged = good;
        c.damage(damaged);
        expectEmpty(read(damaged));
    }
}

TEST(ReadCoolingBmp, GivesAnEmptyMapForEveryTruncation) {
    const Bytes good = makeBmp(3, kRows, greyTable());
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        expectEmpty(read(Bytes(good.data(), good.data() + length)));
    }
    expectEmpty(readCoolingBmp(nullptr, 0));
}

TEST(ReadCoolingBmp, RefusesAPictureTooLargeForACoolingMap) {
    // 5000 x 1 is a well-formed file, but far larger than any cooling texture.
    expectEmpty(read(makeBmp(5000, {Bytes(5000, 1)}, greyTable())));
}

// Statistics of the texture compiled into the program, against the figures it was made to.
class BuiltInCoolingMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { map = new CoolingMap(builtInCoolingMap()); }
    static void TearDownTestSuite() { delete map; }

    static int level(int x, int y) {
        return static_cast<int>(map->texels[y * map->width + x] & 0xFF);
    }

    // Pearson correlation of the texels (x, y) and (x + dx, y + dy) over every such pair.
    static double correlation(int dx, int dy) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        int n = 0;
        for (int y = 0; y + dy < map->height; ++y) {
            for (int x = 0; x + dx < map->width; ++x) {
                const double a = level(x, y);
                const double b = level(x + dx, y + dy);
                sa += a;
                sb += b;
                saa += a * a;
                sbb += b * b;
                sab += a * b;
                ++n;
            }
        }
        const double ma = sa / n, mb = sb / n;
        return (sab / n - ma * mb) / std::sqrt((saa / n - ma * ma) * (sbb / n - mb * mb));
    }

    static CoolingMap* map;
};

CoolingMap* BuiltInCoolingMap::map = nullptr;

TEST_F(BuiltInCoolingMap, Is128By200GreyLevels0To8) {
    ASSERT_EQ(map->width, 128);
    ASSERT_EQ(map->height, 200);
    ASSERT_EQ(map->texels.size(), 25600u);
    for (uint32_t texel : map->texels) {
        ASSERT_LE(texel & 0xFF, 8u);
        ASSERT_EQ(texel, (texel & 0xFF) * 65793u) << "not a grey";
    }
}

TEST_F(BuiltInCoolingMap, HasTheShareOfEachLevelAndTheMean) {
    const double sharePercent[9] = {4.5, 13.4, 13.0, 12.5, 13.9, 12.8, 10.9, 13.0, 6.0};
    int count[9] = {};
    double sum = 0;
    for (uint32_t texel : map->texels) {
        ++count[texel & 0xFF];
        sum += texel & 0xFF;
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(100.0 * count[i] / 25600, sharePercent[i], 0.1) << "level " << i;
    }
    EXPECT_NEAR(sum / 25600, 4.01, 0.01);
}

TEST_F(BuiltInCoolingMap, IsStreakedVerticallyWithShortHorizontalReach) {
    struct Lag {
        int dx, dy;
        double expected, tolerance;
    };
    const Lag lags[] = {
        {0, 1, 0.96, 0.03}, {0, 4, 0.81, 0.03}, {0, 8, 0.60, 0.03}, {0, 16, 0.30, 0.04},
        {1, 0, 0.80, 0.03}, {2, 0, 0.55, 0.03}, {4, 0, 0.25, 0.03}, {16, 0, 0.0, 0.05},
    };
    for (const Lag& lag : lags) {
        SCOPED_TRACE(::testing::Message() << "dx " << lag.dx << " dy " << lag.dy);
        EXPECT_NEAR(correlation(lag.dx, lag.dy), lag.expected, lag.tolerance);
    }
}

TEST_F(BuiltInCoolingMap, HasTheSpreadOfRowAndColumnMeans) {
    std::vector<double> rowMean(200, 0.0), columnMean(128, 0.0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 128; ++x) {
            rowMean[y] += level(x, y) / 128.0;
            columnMean[x] += level(x, y) / 200.0;
        }
    }
    const auto rows = std::minmax_element(rowMean.begin(), rowMean.end());
    const auto columns = std::minmax_element(columnMean.begin(), columnMean.end());
    EXPECT_NEAR(*rows.first, 2.9, 0.2);
    EXPECT_NEAR(*rows.second, 5.3, 0.2);
    EXPECT_NEAR(*columns.first, 2.5, 0.2);
    EXPECT_NEAR(*columns.second, 5.8, 0.2);
}

TEST_F(BuiltInCoolingMap, TopRowDoesNotContinueTheBottomRow) {
    // Neighbouring rows differ by a fraction of a level; across the seam they must differ as
    // much as unrelated rows do.
    double neighbourStep = 0, seamStep = 0;
    for (int x = 0; x < 128; ++x) {
        for (int y = 0; y + 1 < 200; ++y) {
            neighbourStep += std::abs(level(x, y + 1) - level(x, y));
        }
        seamStep += std::abs(level(x, 0) - level(x, 199));
    }
    neighbourStep /= 128.0 * 199;
    seamStep /= 128.0;
    EXPECT_GT(seamStep, 4 * neighbourStep) << "seam " << seamStep << ", rows " << neighbourStep;
}

}  // namespace
}  // namespace varnolt
