// Draws the renderer's icon, a flame, or with --saver the screen saver's, the flame on a
// monitor, and writes it as an .ico with three images: 32 x 32 and 16 x 16 in 16 colours, and
// 32 x 32 in black and white.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "asset_output.h"

namespace varnolt {
namespace {

struct Rgb {
    unsigned char r, g, b;
};

// Black, the dark rim and the flame's zones from the outside in; the last eight are unused.
const Rgb kPalette[16] = {
    {0, 0, 0},       {96, 8, 0},      {176, 24, 0},    {226, 64, 0},
    {246, 120, 8},   {252, 172, 24},  {255, 214, 64},  {255, 246, 180},
    {128, 128, 128}, {192, 192, 192}, {255, 255, 255}, {64, 0, 0},
    {128, 64, 0},    {64, 64, 64},    {160, 96, 32},   {32, 32, 32},
};
constexpr int kTransparent = -1;
constexpr int kOutline = 1;
const int kZoneColours[] = {2, 3, 4, 5, 6, 7};  // outer flame to core
// The flame's nested zones, as scales of each tongue about a point low in its foot.
const double kZoneScales[] = {1.0, 0.82, 0.66, 0.50, 0.36, 0.22};
constexpr int kZones = 6;

// One tongue of the flame: a round foot that narrows to a tip, bent sideways by lean.
struct Tongue {
    double centreX;  // across, -1 .. 1
    double footY;    // up from the bottom, 0 .. 1
    double radius;
    double tipY;
    double lean;
};

const std::vector<Tongue> kLargeFlame = {
    {0.02, 0.03, 0.47, 1.00, -0.22},  // the main flame, tip bent to the left
    {-0.42, 0.05, 0.30, 0.72, -0.20},
    {0.44, 0.05, 0.28, 0.80, 0.16},
};
// At 16 pixels the side tongues are narrower and lower, or they merge into one block.
const std::vector<Tongue> kSmallFlame = {
    {0.0, 0.02, 0.50, 1.00, -0.30},
    {-0.52, 0.04, 0.24, 0.60, -0.30},
    {0.52, 0.04, 0.22, 0.70, 0.26},
};

// Whether (x, y) lies in the tongue.
bool inTongue(const Tongue& t, double x, double y) {
    const double centreY = t.footY + t.radius;
    const double dx = x - t.centreX;
    if (y <= centreY) {
        const double dy = y - centreY;
        return dx * dx + dy * dy <= t.radius * t.radius;
    }
    if (y >= t.tipY) return false;
    const double f = (y - centreY) / (t.tipY - centreY);
    // Full width at the foot's widest point with a level tangent there, a point at the tip.
    const double halfWidth = t.radius * (1 - f) * std::sqrt(1 + 2 * f);
    return std::fabs(dx - t.lean * f * f) <= halfWidth;
}

// Whether (x, y) lies in the tongue shrunk by scale towards a point low in its foot, so that
// the hotter zones sit inside the cooler ones with a rim of flame below them too.
bool inTongue(const Tongue& t, double x, double y, double scale) {
    const double anchorX = t.centreX;
    const double anchorY = t.footY + 0.6 * t.radius;
    return inTongue(t, anchorX + (x - anchorX) / scale, anchorY + (y - anchorY) / scale);
}

// The innermost zone a point lies in, or -1 outside the flame.
int zoneAt(const std::vector<Tongue>& flame, double x, double y) {
    int zone = -1;
    for (const Tongue& t : flame) {
        for (int z = zone + 1; z < kZones; ++z) {
            if (!inTongue(t, x, y, kZoneScales[z])) break;
            zone = z;
        }
    }
    return zone;
}

struct Image {
    int size;
    std::vector<int> pixels;  // palette index or kTransparent, top row first

    int at(int x, int y) const {
        if (x < 0 || y < 0 || x >= size || y >= size) return kTransparent;
        return pixels[y * size + x];
    }
};

// Samples the flame 8 x 8 times a pixel: a pixel is opaque when half of it is flame, and takes
// the colour of the zone most of its flame samples fall in.
Image drawFlame(int size, const std::vector<Tongue>& flame) {
    Image image{size, std::vector<int>(size * size, kTransparent)};
    const double margin = size >= 32 ? 1.0 : 0.5;  // room for the outline
    const double span = size - 2 * margin;
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int counts[kZones] = {};
            int inside = 0;
            for (int sy = 0; sy < 8; ++sy) {
                for (int sx = 0; sx < 8; ++sx) {
                    const double x = ((px + (sx + 0.5) / 8) - margin) / span * 2 - 1;
                    const double y = 1 - ((py + (sy + 0.5) / 8) - margin) / span;
                    const int zone = zoneAt(flame, x, y);
                    if (zone >= 0) {
                        ++counts[zone];
                        ++inside;
                    }
                }
            }
            if (inside * 2 < 64) continue;
            int best = 0;
            for (int z = 1; z < kZones; ++z) {
                if (counts[z] >= counts[best]) best = z;
            }
            image.pixels[py * size + px] = kZoneColours[best];
        }
    }
    // A dark rim where the flame meets the background keeps it legible on any desktop colour.
    Image outlined = image;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (image.at(x, y) == kTransparent) continue;
            if (image.at(x - 1, y) == kTransparent || image.at(x + 1, y) == kTransparent ||
                image.at(x, y - 1) == kTransparent || image.at(x, y + 1) == kTransparent) {
                outlined.pixels[y * size + x] = kOutline;
            }
        }
    }
    return outlined;
}

// Black and white line art: the rim and the edge of the inner flame in black on white.
Image toMonochrome(const Image& colour) {
    const int inner = kZoneColours[2];
    auto hot = [&](int x, int y) { return colour.at(x, y) >= inner; };
    Image mono = colour;
    for (int y = 0; y < colour.size; ++y) {
        for (int x = 0; x < colour.size; ++x) {
            const int p = colour.at(x, y);
            if (p == kTransparent) continue;
            const bool innerEdge =
                hot(x, y) && (!hot(x - 1, y) || !hot(x + 1, y) || !hot(x, y - 1) || !hot(x, y + 1));
            mono.pixels[y * colour.size + x] = (p == kOutline || innerEdge) ? 0 : 1;
        }
    }
    return mono;
}

// The saver's icon: a grey monitor on a foot, the flame burning on its black screen.
constexpr int kDarkGrey = 13;
constexpr int kGrey = 8;
constexpr int kLightGrey = 9;

Image drawMonitor(int size, const std::vector<Tongue>& flame) {
    Image image{size, std::vector<int>(size * size, kTransparent)};
    const int top = size / 8;
    const int bottom = size * 3 / 4;  // the frame's last row
    auto set = [&](int x, int y, int colour) {
        if (x >= 0 && y >= 0 && x < size && y < size) image.pixels[y * size + x] = colour;
    };
    for (int y = top; y <= bottom; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool edge = y == top || y == bottom || x == 0 || x == size - 1;
            set(x, y, edge ? kDarkGrey : kLightGrey);
        }
    }
    const int frame = size >= 32 ? 3 : 2;
    const int screenLeft = frame;
    const int screenTop = top + frame;
    const int screenSize = size - 2 * frame;
    const int screenHeight = bottom - frame - screenTop + 1;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenSize; ++x) set(screenLeft + x, screenTop + y, 0);
    }
    // The flame stands on the screen's bottom edge, as high as the screen.
    const Image fire = drawFlame(screenHeight, flame);
    const int fireLeft = screenLeft + (screenSize - screenHeight) / 2;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenHeight; ++x) {
            const int p = fire.at(x, y);
            if (p != kTransparent && p != kOutline) set(fireLeft + x, screenTop + y, p);
        }
    }
    // The foot: a neck and a base.
    const int neckHalf = size / 10;
    for (int y = bottom + 1; y < size - 2; ++y) {
        for (int x = size / 2 - neckHalf; x < size / 2 + neckHalf; ++x) set(x, y, kGrey);
    }
    for (int y = size - 2; y < size; ++y) {
        for (int x = size / 4; x < size - size / 4; ++x) set(x, y, y == size - 1 ? kDarkGrey : kGrey);
    }
    return image;
}

// Black and white: the frame's edge, the screen and the foot in black, the face and the flame in
// white.
Image monitorToMonochrome(const Image& colour) {
    Image mono = colour;
    for (int& p : mono.pixels) {
        if (p == kTransparent) continue;
        p = (p == kLightGrey || (p >= kZoneColours[0] && p <= kZoneColours[5])) ? 1 : 0;
    }
    return mono;
}

struct IconImage {
    Image image;
    int bitsPerPixel;
};

std::vector<unsigned char> encodeDib(const IconImage& icon) {
    const int size = icon.image.size;
    const int bits = icon.bitsPerPixel;
    const int colours = 1 << bits;
    const int colourStride = ((size * bits + 31) / 32) * 4;
    const int maskStride = ((size + 31) / 32) * 4;
    std::vector<unsigned char> out;
    putU32(out, 40);
    putU32(out, size);
    putU32(out, 2 * size);  // the colour image and the mask, one above the other
    putU16(out, 1);
    putU16(out, bits);
    putU32(out, 0);
    putU32(out, (colourStride + maskStride) * size);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    for (int i = 0; i < colours; ++i) {
        const Rgb c = bits == 1 ? (i ? Rgb{255, 255, 255} : Rgb{0, 0, 0}) : kPalette[i];
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    // Rows bottom-up; a transparent pixel is colour 0 with its mask bit set.
    for (int y = size - 1; y >= 0; --y) {
        std::vector<unsigned char> row(colourStride, 0);
        for (int x = 0; x < size; ++x) {
            const int p = icon.image.at(x, y);
            const int index = p == kTransparent ? 0 : p;
            const int bit = x * bits;
            row[bit / 8] |= static_cast<unsigned char>(index << (8 - bits - bit % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<unsigned char> row(maskStride, 0);
        for (int x = 0; x < size; ++x) {
            if (icon.image.at(x, y) == kTransparent) row[x / 8] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<unsigned char> encodeIco(const std::vector<IconImage>& icons) {
    std::vector<std::vector<unsigned char>> dibs;
    for (const IconImage& icon : icons) dibs.push_back(encodeDib(icon));
    std::vector<unsigned char> out;
    putU16(out, 0);
    putU16(out, 1);  // an icon, not a cursor
    putU16(out, static_cast<uint32_t>(icons.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(icons.size());
    for (std::size_t i = 0; i < icons.size(); ++i) {
        out.push_back(static_cast<unsigned char>(icons[i].image.size));
        out.push_back(static_cast<unsigned char>(icons[i].image.size));
        out.push_back(static_cast<unsigned char>(1 << icons[i].bitsPerPixel));
        out.push_back(0);
        putU16(out, 1);
        putU16(out, icons[i].bitsPerPixel);
        putU32(out, static_cast<uint32_t>(dibs[i].size()));
        putU32(out, offset);
        offset += static_cast<uint32_t>(dibs[i].size());
    }
    for (const auto& dib : dibs) out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    const bool saver = argc == 3 && std::string(argv[1]) == "--saver";
    if (argc != 2 && !saver) {
        std::fprintf(stderr, "usage: %s [--saver] OUTPUT.ico\n", argv[0]);
        return 2;
    }
    using namespace varnolt;
    std::vector<IconImage> icons;
    if (saver) {
        const Image large = drawMonitor(32, kSmallFlame);
        icons = {{large, 4}, {drawMonitor(16, kSmallFlame), 4}, {monitorToMonochrome(large), 1}};
    } else {
        const Image large = drawFlame(32, kLargeFlame);
        icons = {{large, 4}, {drawFlame(16, kSmallFlame), 4}, {toMonochrome(large), 1}};
    }
    return writeFileReplacing(argv[argc - 1], encodeIco(icons)) ? 0 : 1;
}
