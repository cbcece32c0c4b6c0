// Draws the renderer's icon, a flame, or with --saver the screen saver's, the flame on a
// monitor, and writes it as an .ico with 32-bit images (colour and transparency) of 16, 32, 48
// and 256 pixels, the largest stored as PNG as Windows reads it from Vista on.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "asset_output.h"

namespace varnolt {
namespace {

struct Rgb {
    unsigned char r, g, b;
};

// The dark rim and the flame's zones from the outside in.
constexpr Rgb kRim = {96, 8, 0};
const Rgb kZoneColours[] = {
    {176, 24, 0}, {226, 64, 0}, {246, 120, 8}, {252, 172, 24}, {255, 214, 64}, {255, 246, 180},
};
// The flame's nested zones, as scales of each tongue about a point low in its foot.
const double kZoneScales[] = {1.0, 0.82, 0.66, 0.50, 0.36, 0.22};
constexpr int kZones = 6;

// The monitor's greys.
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kDarkGrey = {64, 64, 64};
constexpr Rgb kGrey = {128, 128, 128};
constexpr Rgb kLightGrey = {192, 192, 192};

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
    if (y >= t.tipY) {
        return false;
    }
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
            if (!inTongue(t, x, y, kZoneScales[z])) {
                break;
            }
            zone = z;
        }
    }
    return zone;
}

// A square picture, top row first, with straight (not premultiplied) transparency.
struct Picture {
    int size;
    std::vector<unsigned char> rgba;

    explicit Picture(int s) : size(s), rgba(static_cast<std::size_t>(s) * s * 4, 0) {}

    void set(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= size || y >= size) {
            return;
        }
        unsigned char* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
    }

    void fill(int left, int top, int right, int bottom, Rgb c) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                set(x, y, c);
            }
        }
    }
};

// Samples the flame several times a pixel: its coverage becomes the pixel's opacity and the
// mean colour of the flame samples its colour. With a rim, flame samples within rimPixels of
// the outside are dark, which keeps the flame legible on any background.
Picture drawFlame(int size, const std::vector<Tongue>& flame, double rimPixels) {
    const int perPixel = size <= 48 ? 8 : 4;
    const int n = size * perPixel;
    const double margin = rimPixels > 0 ? std::max(0.5, rimPixels) : 0.25;  // in pixels
    const double span = size - 2 * margin;
    std::vector<int> zones(static_cast<std::size_t>(n) * n);
    for (int sy = 0; sy < n; ++sy) {
        for (int sx = 0; sx < n; ++sx) {
            const double x = ((sx + 0.5) / perPixel - margin) / span * 2 - 1;
            const double y = 1 - ((sy + 0.5) / perPixel - margin) / span;
            zones[static_cast<std::size_t>(sy) * n + sx] = zoneAt(flame, x, y);
        }
    }
    // Distance of every sample to the nearest outside one, in samples (a two-pass chamfer
    // transform with steps 1 and 1.4).
    std::vector<double> distance(zones.size());
    const double far = 1e9;
    for (std::size_t i = 0; i < zones.size(); ++i) {
        distance[i] = zones[i] < 0 ? 0 : far;
    }
    auto at = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= n || y >= n) {
            return 0;  // beyond the edge is outside
        }
        return distance[static_cast<std::size_t>(y) * n + x];
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            double& d = distance[static_cast<std::size_t>(y) * n + x];
            d = std::min({d, at(x - 1, y) + 1, at(x, y - 1) + 1, at(x - 1, y - 1) + 1.4,
                          at(x + 1, y - 1) + 1.4});
        }
    }
    for (int y = n - 1; y >= 0; --y) {
        for (int x = n - 1; x >= 0; --x) {
            double& d = distance[static_cast<std::size_t>(y) * n + x];
            d = std::min({d, at(x + 1, y) + 1, at(x, y + 1) + 1, at(x + 1, y + 1) + 1.4,
                          at(x - 1, y + 1) + 1.4});
        }
    }
    const double rimSamples = rimPixels * perPixel;
    Picture picture(size);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            int inside = 0;
            int r = 0, g = 0, b = 0;
            for (int sy = py * perPixel; sy < (py + 1) * perPixel; ++sy) {
                for (int sx = px * perPixel; sx < (px + 1) * perPixel; ++sx) {
                    const std::size_t i = static_cast<std::size_t>(sy) * n + sx;
                    if (zones[i] < 0) {
                        continue;
                    }
                    const Rgb c = distance[i] <= rimSamples ? kRim : kZoneColours[zones[i]];
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    ++inside;
                }
            }
            if (inside == 0) {
                continue;
            }
            unsigned char* p = &picture.rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            p[0] = static_cast<unsigned char>((r + inside / 2) / inside);
            p[1] = static_cast<unsigned char>((g + inside / 2) / inside);
            p[2] = static_cast<unsigned char>((b + inside / 2) / inside);
            const int samples = perPixel * perPixel;
            p[3] = static_cast<unsigned char>((inside * 255 + samples / 2) / samples);
        }
    }
    return picture;
}

// The renderer's icon: the flame with a dark rim, the side tongues tamed at 16 pixels.
Picture drawFlameIcon(int size) {
    return drawFlame(size, size <= 16 ? kSmallFlame : kLargeFlame, 1 + size / 64.0);
}

// The saver's icon: a grey monitor on a foot, the flame burning on its black screen.
Picture drawMonitor(int size) {
    Picture picture(size);
    const int line = std::max(1, size / 32);  // the frame's dark edge
    const int top = size / 8;
    const int bottom = size * 3 / 4;  // the frame's last row
    picture.fill(0, top, size, bottom + 1, kDarkGrey);
    picture.fill(line, top + line, size - line, bottom + 1 - line, kLightGrey);
    const int frame = size >= 32 ? size * 3 / 32 : 2;
    const int screenLeft = frame;
    const int screenTop = top + frame;
    const int screenSize = size - 2 * frame;
    const int screenHeight = bottom - frame - screenTop + 1;
    picture.fill(screenLeft, screenTop, screenLeft + screenSize, screenTop + screenHeight, kBlack);
    // The flame stands on the screen's bottom edge, as high as the screen, blended onto black.
    const Picture fire = drawFlame(screenHeight, kSmallFlame, 0);
    const int fireLeft = screenLeft + (screenSize - screenHeight) / 2;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenHeight; ++x) {
            const unsigned char* p =
                &fire.rgba[(static_cast<std::size_t>(y) * screenHeight + x) * 4];
            const auto scale = [&](int c) {
                return static_cast<unsigned char>((c * p[3] + 127) / 255);
            };
            if (p[3] != 0) {
                picture.set(fireLeft + x, screenTop + y, {scale(p[0]), scale(p[1]), scale(p[2])});
            }
        }
    }
    // The foot: a neck and a base with a dark bottom edge.
    const int neckHalf = size / 10;
    const int base = std::max(2, size / 16);
    picture.fill(size / 2 - neckHalf, bottom + 1, size / 2 + neckHalf, size - base, kGrey);
    picture.fill(size / 4, size - base, size - size / 4, size - line, kGrey);
    picture.fill(size / 4, size - line, size - size / 4, size, kDarkGrey);
    return picture;
}

// A 32-bit icon image as a DIB: the colour image with its transparency, rows bottom-up, then the
// mask that older readers use (set where the pixel is fully transparent).
std::vector<unsigned char> encodeDib(const Picture& picture) {
    const int size = picture.size;
    const int maskStride = ((size + 31) / 32) * 4;
    std::vector<unsigned char> out;
    putU32(out, 40);
    putU32(out, size);
    putU32(out, 2 * size);  // the colour image and the mask, one above the other
    putU16(out, 1);
    putU16(out, 32);
    putU32(out, 0);
    putU32(out, (size * 4 + maskStride) * size);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    putU32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const unsigned char* p = &picture.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
            out.push_back(p[3]);
        }
    }
    for (int y = size - 1; y >= 0; --y) {
        std::vector<unsigned char> row(maskStride, 0);
        for (int x = 0; x < size; ++x) {
            if (picture.rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3] == 0) {
                row[x / 8] |= 0x80 >> (x % 8);
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<unsigned char> encodePng(const Picture& picture) {
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(appendBytes, &png, picture.size, picture.size, 4,
                                picture.rgba.data(), picture.size * 4)) {
        png.clear();
    }
    return png;
}

std::vector<unsigned char> encodeIco(const std::vector<Picture>& pictures) {
    std::vector<std::vector<unsigned char>> images;
    for (const Picture& picture : pictures) {
        images.push_back(picture.size >= 256 ? encodePng(picture) : encodeDib(picture));
        if (images.back().empty()) {
            return {};
        }
    }
    std::vector<unsigned char> out;
    putU16(out, 0);
    putU16(out, 1);  // an icon, not a cursor
    putU16(out, static_cast<uint32_t>(pictures.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int size = pictures[i].size;
        out.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));  // 0 means 256
        out.push_back(static_cast<unsigned char>(size >= 256 ? 0 : size));
        out.push_back(0);  // no palette
        out.push_back(0);
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, static_cast<uint32_t>(images[i].size()));
        putU32(out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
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
    std::vector<Picture> pictures;
    for (int size : {16, 32, 48, 256}) {
        pictures.push_back(saver ? drawMonitor(size) : drawFlameIcon(size));
    }
    const std::vector<unsigned char> ico = encodeIco(pictures);
    if (ico.empty()) {
        std::fprintf(stderr, "cannot encode the 256-pixel image as PNG\n");
        return 1;
    }
    return writeFileReplacing(argv[argc - 1], ico) ? 0 : 1;
}
