// Draws the sample desktop: a 1024 x 768 PNG of wallpaper, desktop icons, a taskbar and an open
// text editor, the picture the demo burns and the golden frames are computed on.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "asset_output.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include "stb_easy_font.h"
#include "stb_image_write.h"

namespace varnolt {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kTaskbarTop = kHeight - 30;
constexpr int kSunX = 890;

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

// Hermite ease between edges: soft transitions without any library function.
double smoothStep(double edge0, double edge1, double x) {
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

// A smooth wave of period 1 built from a parabola per half period; the picture needs gentle
// curves, not an exact sine, and this keeps the output independent of the C library.
double wave(double x) {
    double t = x - static_cast<double>(static_cast<long>(x));
    if (t < 0) {
        t += 1;
    }
    const double half = t < 0.5 ? t * 2 : (t - 0.5) * 2;
    const double bump = 4 * half * (1 - half);
    return t < 0.5 ? bump : -bump;
}

const Rgb kBlack{0, 0, 0};
const Rgb kWhite{255, 255, 255};
const Rgb kFace{212, 208, 200};
const Rgb kShadow{128, 128, 128};
const Rgb kDarkShadow{64, 64, 64};
const Rgb kHighlight{255, 255, 255};

class Canvas {
public:
    Canvas() : pixels_(kWidth * kHeight, kBlack) {}

    void blend(int x, int y, Rgb c, double alpha) {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || alpha <= 0) {
            return;
        }
        Rgb& p = pixels_[y * kWidth + x];
        p = mix(p, c, alpha > 1 ? 1 : alpha);
    }

    Rgb at(int x, int y) const { return pixels_[y * kWidth + x]; }

    // Fills the pixels x0..x1-1, y0..y1-1.
    void fillRect(int x0, int y0, int x1, int y1, Rgb c, double alpha = 1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                blend(x, y, c, alpha);
            }
        }
    }

    // Fills where inside(x, y) holds, sampled 4 x 4 times a pixel for smooth edges.
    void fillShape(int x0, int y0, int x1, int y1,
                   const std::function<bool(double, double)>& inside, Rgb c, double alpha = 1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy) {
                    for (int sx = 0; sx < 4; ++sx) {
                        if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) {
                            ++hits;
                        }
                    }
                }
                blend(x, y, c, alpha * hits / 16);
            }
        }
    }

    void fillEllipse(double cx, double cy, double rx, double ry, Rgb c, double alpha = 1) {
        fillShape(
            static_cast<int>(cx - rx) - 1, static_cast<int>(cy - ry) - 1,
            static_cast<int>(cx + rx) + 2, static_cast<int>(cy + ry) + 2,
            [=](double x, double y) {
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                return dx * dx + dy * dy <= 1;
            },
            c, alpha);
    }

    // The classic raised (or sunken) two-pixel bevel around a box.
    void bevel(int x0, int y0, int x1, int y1, bool raised) {
        const Rgb outerLight = raised ? kFace : kShadow;
        const Rgb innerLight = raised ? kHighlight : kDarkShadow;
        const Rgb outerDark = raised ? kDarkShadow : kHighlight;
        const Rgb innerDark = raised ? kShadow : kFace;
        fillRect(x0, y0, x1, y0 + 1, outerLight);
        fillRect(x0, y0, x0 + 1, y1, outerLight);
        fillRect(x0, y1 - 1, x1, y1, outerDark);
        fillRect(x1 - 1, y0, x1, y1, outerDark);
        fillRect(x0 + 1, y0 + 1, x1 - 1, y0 + 2, innerLight);
        fillRect(x0 + 1, y0 + 1, x0 + 2, y1 - 1, innerLight);
        fillRect(x0 + 1, y1 - 2, x1 - 1, y1 - 1, innerDark);
        fillRect(x1 - 2, y0 + 1, x1 - 1, y1 - 1, innerDark);
    }

    void button(int x0, int y0, int x1, int y1, bool pressed = false) {
        fillRect(x0, y0, x1, y1, pressed ? Rgb{228, 226, 220} : kFace);
        bevel(x0, y0, x1, y1, !pressed);
    }

    // Text in the small built-in pixel font, y being the top of its capitals; bold draws it a
    // second time one pixel to the right.
    int text(int x, int y, const std::string& s, Rgb c, bool bold = false) {
        static char quads[64 * 1024];
        std::vector<char> copy(s.begin(), s.end());
        copy.push_back('\0');
        const int count = stb_easy_font_print(0, 0, copy.data(), nullptr, quads, sizeof quads);
        for (int q = 0; q < count; ++q) {
            float corners[8];
            for (int v = 0; v < 4; ++v) {
                std::memcpy(&corners[2 * v], quads + q * 64 + v * 16, 8);
            }
            const int qx0 = static_cast<int>(corners[0]), qy0 = static_cast<int>(corners[1]);
            const int qx1 = static_cast<int>(corners[4]), qy1 = static_cast<int>(corners[5]);
            fillRect(x + qx0, y + qy0, x + qx1 + (bold ? 1 : 0), y + qy1, c);
        }
        return stb_easy_font_width(copy.data()) + (bold ? 1 : 0);
    }

    static int textWidth(const std::string& s) {
        std::vector<char> copy(s.begin(), s.end());
        copy.push_back('\0');
        return stb_easy_font_width(copy.data());
    }

    std::vector<unsigned char> rgb() const {
        std::vector<unsigned char> out;
        out.reserve(pixels_.size() * 3);
        for (const Rgb& p : pixels_) {
            for (double v : {p.r, p.g, p.b}) {
                const double clamped = v < 0 ? 0 : (v > 255 ? 255 : v);
                // Half up on a value clamped to 0..255, as the sample desktop was made.
                // NOLINTNEXTLINE(bugprone-incorrect-roundings)
                out.push_back(static_cast<unsigned char>(clamped + 0.5));
            }
        }
        return out;
    }

private:
    std::vector<Rgb> pixels_;
};

// Evening sky over two ranges of hills and a lake.
void drawWallpaper(Canvas& canvas) {
    const Rgb skyTop{24, 46, 102}, skyMiddle{70, 112, 176}, horizon{236, 170, 120};
    const int horizonY = 500;
    for (int y = 0; y < kTaskbarTop; ++y) {
        const double t = static_cast<double>(y) / horizonY;
        const Rgb row = t < 0.6 ? mix(skyTop, skyMiddle, t / 0.6)
                                : mix(skyMiddle, horizon, clamp01((t - 0.6) / 0.4));
        for (int x = 0; x < kWidth; ++x) {
            canvas.blend(x, y, row, 1);
        }
    }
    // The low sun's glow, brightest just above the far hills.
    for (int y = 300; y < 560; ++y) {
        for (int x = 640; x < kWidth; ++x) {
            const double dx = (x - kSunX) / 220.0, dy = (y - 470) / 120.0;
            const double d = dx * dx + dy * dy;
            canvas.blend(x, y, Rgb{255, 214, 150}, 0.55 * (1 - smoothStep(0, 1, d)));
        }
    }
    canvas.fillEllipse(kSunX, 452, 26, 26, Rgb{255, 236, 200}, 0.9);

    // Streaks of cloud lit from below.
    struct Cloud {
        double x, y, rx, ry, alpha;
    };
    const Cloud clouds[] = {
        {200, 130, 170, 16, 0.35}, {300, 150, 120, 10, 0.30}, {620, 90, 210, 14, 0.25},
        {760, 110, 130, 9, 0.30},  {880, 250, 160, 12, 0.30}, {420, 300, 190, 10, 0.25},
        {120, 360, 140, 8, 0.30},  {700, 360, 180, 7, 0.35},
    };
    AssetRandom random(20240607);
    for (const Cloud& cloud : clouds) {
        for (int puff = 0; puff < 6; ++puff) {
            const double ox = random.centred() * cloud.rx, oy = random.centred() * cloud.ry;
            const double lit = clamp01((cloud.y + oy) / 420.0);
            canvas.fillEllipse(cloud.x + ox, cloud.y + oy, cloud.rx * 0.55, cloud.ry * 0.8,
                               mix(Rgb{190, 200, 230}, Rgb{255, 200, 170}, lit), cloud.alpha * 0.6);
        }
    }

    // Hill outlines as sums of slow waves; the far range is hazier.
    auto farRidge = [](double x) {
        return 470 - 38 * wave(x / 610 + 0.15) - 16 * wave(x / 230 + 0.4) - 6 * wave(x / 90);
    };
    auto nearRidge = [](double x) {
        return 545 - 52 * wave(x / 820 + 0.62) - 18 * wave(x / 310 + 0.1) - 5 * wave(x / 70 + 0.3);
    };
    for (int x = 0; x < kWidth; ++x) {
        const double top = farRidge(x + 0.5);
        for (int y = static_cast<int>(top); y < kTaskbarTop; ++y) {
            const double cover = clamp01(y + 1 - top);
            const double depth = clamp01((y - top) / 120.0);
            canvas.blend(x, y, mix(Rgb{96, 104, 150}, Rgb{70, 92, 110}, depth), cover);
        }
    }
    // The lake mirrors the sky's warm band between the two ranges.
    for (int y = 520; y < kTaskbarTop; ++y) {
        const double t = clamp01((y - 520) / 120.0);
        for (int x = 0; x < kWidth; ++x) {
            const double glint =
                0.35 * (1 - t) * (1 - smoothStep(0, 80, x > kSunX ? x - kSunX : kSunX - x));
            canvas.blend(x, y, mix(Rgb{222, 160, 128}, Rgb{60, 80, 130}, t), 0.9 - glint);
        }
    }
    for (int x = 0; x < kWidth; ++x) {
        const double top = nearRidge(x + 0.5) + (x < 430 ? 0 : 60 * smoothStep(430, 1024, x));
        for (int y = static_cast<int>(top); y < kTaskbarTop; ++y) {
            const double cover = clamp01(y + 1 - top);
            const double depth = clamp01((y - top) / 160.0);
            canvas.blend(x, y, mix(Rgb{46, 78, 70}, Rgb{22, 40, 40}, depth), cover);
        }
    }
}

// A desktop icon: 32 x 32 picture at (x, y) with its label centred below.
void drawIconLabel(Canvas& canvas, int x, int y, const std::string& label) {
    const int width = Canvas::textWidth(label);
    const int left = x + 16 - width / 2;
    canvas.text(left + 1, y + 39, label, Rgb{0, 0, 0});
    canvas.text(left, y + 38, label, kWhite);
}

void drawComputerIcon(Canvas& canvas, int x, int y) {
    canvas.fillRect(x + 2, y + 2, x + 30, y + 23, Rgb{60, 60, 60});
    canvas.fillRect(x + 3, y + 3, x + 29, y + 22, Rgb{200, 200, 196});
    for (int row = 0; row < 15; ++row) {
        const Rgb c = mix(Rgb{20, 90, 170}, Rgb{60, 170, 200}, row / 14.0);
        canvas.fillRect(x + 6, y + 5 + row, x + 26, y + 6 + row, c);
    }
    canvas.fillRect(x + 12, y + 23, x + 20, y + 26, Rgb{150, 150, 146});
    canvas.fillRect(x + 6, y + 26, x + 26, y + 30, Rgb{60, 60, 60});
    canvas.fillRect(x + 7, y + 27, x + 25, y + 29, Rgb{200, 200, 196});
    canvas.fillRect(x + 20, y + 27, x + 23, y + 28, Rgb{40, 170, 60});
}

void drawFolderIcon(Canvas& canvas, int x, int y) {
    canvas.fillRect(x + 2, y + 6, x + 14, y + 10, Rgb{170, 130, 30});
    canvas.fillRect(x + 2, y + 9, x + 30, y + 28, Rgb{170, 130, 30});
    canvas.fillRect(x + 3, y + 7, x + 13, y + 10, Rgb{240, 200, 90});
    canvas.fillRect(x + 3, y + 10, x + 29, y + 27, Rgb{240, 200, 90});
    canvas.fillRect(x + 6, y + 8, x + 27, y + 20, kWhite);
    canvas.fillRect(x + 2, y + 14, x + 30, y + 28, Rgb{170, 130, 30});
    canvas.fillRect(x + 3, y + 15, x + 29, y + 27, Rgb{250, 214, 110});
    canvas.fillRect(x + 3, y + 15, x + 29, y + 16, Rgb{255, 236, 160});
}

void drawDocumentIcon(Canvas& canvas, int x, int y) {
    canvas.fillRect(x + 6, y + 1, x + 26, y + 31, Rgb{70, 70, 70});
    canvas.fillRect(x + 7, y + 2, x + 25, y + 30, kWhite);
    // Folded top-right corner.
    for (int i = 0; i < 6; ++i) {
        canvas.fillRect(x + 19 + i, y + 2, x + 25, y + 3 + i, Rgb{70, 70, 70});
        canvas.fillRect(x + 19, y + 2 + i, x + 20 + i, y + 3 + i, Rgb{200, 200, 200});
    }
    const int lengths[] = {10, 14, 12, 14, 9, 13, 11};
    for (int i = 0; i < 7; ++i) {
        canvas.fillRect(x + 9, y + 10 + 3 * i, x + 9 + lengths[i], y + 11 + 3 * i,
                        Rgb{120, 130, 160});
    }
}

void drawNetworkIcon(Canvas& canvas, int x, int y) {
    const double cx = x + 16, cy = y + 15, r = 13;
    canvas.fillEllipse(cx, cy, r + 1, r + 1, Rgb{20, 50, 100});
    canvas.fillEllipse(cx, cy, r, r, Rgb{60, 130, 210});
    canvas.fillEllipse(cx - 4, cy - 4, 5, 4, Rgb{70, 170, 80});
    canvas.fillEllipse(cx + 5, cy + 4, 4, 6, Rgb{70, 170, 80});
    canvas.fillEllipse(cx - 5, cy - 6, 3, 2, kWhite, 0.6);
    canvas.fillRect(x + 13, y + 28, x + 19, y + 31, Rgb{60, 60, 60});
    canvas.fillRect(x + 4, y + 30, x + 28, y + 32, Rgb{60, 60, 60});
}

void drawTrashIcon(Canvas& canvas, int x, int y) {
    canvas.fillRect(x + 7, y + 4, x + 25, y + 8, Rgb{90, 90, 90});
    canvas.fillRect(x + 13, y + 2, x + 19, y + 4, Rgb{90, 90, 90});
    canvas.fillShape(
        x + 7, y + 8, x + 26, y + 31,
        [=](double px, double py) {
            const double inset = (py - (y + 8)) * 0.12;
            return px >= x + 8 + inset && px <= x + 24 - inset;
        },
        Rgb{170, 176, 180});
    for (int i = 0; i < 4; ++i) {
        canvas.fillRect(x + 11 + 3 * i, y + 11, x + 12 + 3 * i, y + 27, Rgb{110, 116, 120});
    }
}

void drawDesktopIcons(Canvas& canvas) {
    struct Icon {
        void (*draw)(Canvas&, int, int);
        const char* label;
    };
    const Icon icons[] = {
        {drawComputerIcon, "Computer"}, {drawFolderIcon, "Documents"}, {drawFolderIcon, "Photos"},
        {drawNetworkIcon, "Network"},   {drawTrashIcon, "Trash"},
    };
    int y = 18;
    for (const Icon& icon : icons) {
        icon.draw(canvas, 26, y);
        drawIconLabel(canvas, 26, y, icon.label);
        y += 78;
    }
    drawDocumentIcon(canvas, 960, 18);
    drawIconLabel(canvas, 960, 18, "plans.txt");
    drawFolderIcon(canvas, 960, 96);
    drawIconLabel(canvas, 960, 96, "Backup");
}

// Minimise, maximise and close in a title bar whose right end is at x.
void drawCaptionButtons(Canvas& canvas, int right, int top) {
    const int size = 16;
    const int xs[] = {right - 3 * size - 4, right - 2 * size - 4, right - size - 2};
    for (int i = 0; i < 3; ++i) {
        canvas.button(xs[i], top, xs[i] + size, top + 14);
    }
    canvas.fillRect(xs[0] + 4, top + 9, xs[0] + 10, top + 11, kBlack);
    canvas.fillRect(xs[1] + 3, top + 2, xs[1] + 12, top + 11, kBlack);
    canvas.fillRect(xs[1] + 4, top + 4, xs[1] + 11, top + 10, kFace);
    for (int i = 0; i < 7; ++i) {
        canvas.fillRect(xs[2] + 4 + i, top + 3 + i, xs[2] + 6 + i, top + 4 + i, kBlack);
        canvas.fillRect(xs[2] + 10 - i, top + 3 + i, xs[2] + 12 - i, top + 4 + i, kBlack);
    }
}

void drawEditorWindow(Canvas& canvas) {
    const int left = 150, top = 76, right = 770, bottom = 568;
    // Soft drop shadow on the wallpaper.
    for (int i = 1; i <= 6; ++i) {
        canvas.fillRect(left + i + 2, bottom, right + i, bottom + i, kBlack, 0.08);
        canvas.fillRect(right, top + i + 2, right + i, bottom, kBlack, 0.08);
    }
    canvas.fillRect(left, top, right, bottom, kFace);
    canvas.bevel(left, top, right, bottom, true);

    const int titleTop = top + 4, titleBottom = top + 22;
    for (int x = left + 4; x < right - 4; ++x) {
        const Rgb c = mix(Rgb{10, 36, 106}, Rgb{166, 202, 240},
                          static_cast<double>(x - left) / (right - left));
        canvas.fillRect(x, titleTop, x + 1, titleBottom, c);
    }
    // The editor's own icon: a small page.
    canvas.fillRect(left + 7, titleTop + 2, left + 18, titleTop + 16, kBlack);
    canvas.fillRect(left + 8, titleTop + 3, left + 17, titleTop + 15, kWhite);
    for (int i = 0; i < 4; ++i) {
        canvas.fillRect(left + 10, titleTop + 5 + 2 * i, left + 15, titleTop + 6 + 2 * i,
                        Rgb{90, 90, 140});
    }
    canvas.text(left + 24, titleTop + 5, "plans.txt - Text Editor", kWhite, true);
    drawCaptionButtons(canvas, right - 4, titleTop + 2);

    int x = left + 10;
    const int menuTop = titleBottom + 6;
    for (const char* item : {"File", "Edit", "Format", "View", "Help"}) {
        canvas.text(x, menuTop, item, kBlack);
        canvas.fillRect(x, menuTop + 8, x + 5, menuTop + 9, kBlack);  // access-key underline
        x += Canvas::textWidth(item) + 18;
    }

    const int pageLeft = left + 6, pageTop = titleBottom + 20, pageRight = right - 6;
    const int pageBottom = bottom - 28;
    canvas.bevel(pageLeft, pageTop, pageRight, pageBottom, false);
    canvas.fillRect(pageLeft + 2, pageTop + 2, pageRight - 2, pageBottom - 2, kWhite);

    // Vertical scroll bar with its thumb near the top.
    const int barLeft = pageRight - 2 - 16;
    canvas.fillRect(barLeft, pageTop + 2, pageRight - 2, pageBottom - 2, Rgb{236, 234, 228});
    canvas.button(barLeft, pageTop + 2, pageRight - 2, pageTop + 18);
    canvas.button(barLeft, pageBottom - 18, pageRight - 2, pageBottom - 2);
    canvas.button(barLeft, pageTop + 18, pageRight - 2, pageTop + 120);
    for (int i = 0; i < 4; ++i) {
        canvas.fillRect(barLeft + 7 - i, pageTop + 8 + i, barLeft + 9 + i, pageTop + 9 + i, kBlack);
        canvas.fillRect(barLeft + 7 - i, pageBottom - 8 - i, barLeft + 9 + i, pageBottom - 7 - i,
                        kBlack);
    }

    const char* lines[] = {
        "Plans for the weekend",
        "=====================",
        "",
        "Saturday",
        "  - Market in the morning: bread, cheese, apples, coffee beans",
        "  - Take the bicycle in for new brakes (shop opens at 9:30)",
        "  - Pick up the prints from the photo lab",
        "  - Dinner at Ida and Tomas's place, bring the salad",
        "",
        "Sunday",
        "  - Long walk along the lake if the weather holds",
        "  - Call Grandma about her birthday in May",
        "  - Back up the laptop to the external disk",
        "  - Water the plants on the balcony",
        "",
        "Shopping list",
        "  [x] batteries (AA, 8 pack)",
        "  [x] light bulbs for the hallway",
        "  [ ] printer paper",
        "  [ ] stamps",
        "  [ ] birthday card",
        "",
        "Notes from Tuesday's meeting",
        "  The new timetable starts on the first of next month. Everybody",
        "  sends their holiday dates to Nora by Friday. The kitchen on the",
        "  second floor closes for two weeks while the floor is replaced.",
        "  Next meeting: Thursday, 10:00, room 4.",
        "",
        "Books to borrow",
        "  - A field guide to birds of the north",
        "  - Something about bread baking",
        "  - The second volume of the history series",
        "",
        "Remember: the library closes early on Saturdays (14:00).",
        "",
        "Garden",
        "  - Tomato seedlings go out after the last frost",
        "  - Ask the neighbours about sharing a compost bin",
        "",
        "Ideas for the summer trip",
        "  Coast road, three or four nights, small places to stay.",
        "  Check train times for the return leg.",
    };
    int y = pageTop + 8;
    for (const char* line : lines) {
        if (y + 12 > pageBottom - 4) {
            break;
        }
        canvas.text(pageLeft + 8, y, line, kBlack);
        y += 12;
    }
    // The text cursor after the last word of the meeting notes.
    const int caretX = pageLeft + 8 + Canvas::textWidth("  Next meeting: Thursday, 10:00, room 4.");
    const int caretY = pageTop + 8 + 26 * 12 - 2;
    canvas.fillRect(caretX + 1, caretY, caretX + 2, caretY + 11, kBlack);

    // Status bar.
    const int statusTop = bottom - 24;
    canvas.bevel(left + 6, statusTop, right - 160, bottom - 6, false);
    canvas.bevel(right - 156, statusTop, right - 6, bottom - 6, false);
    canvas.text(left + 12, statusTop + 6, "42 lines", kBlack);
    canvas.text(right - 148, statusTop + 6, "Ln 27, Col 43", kBlack);
}

void drawTaskbar(Canvas& canvas) {
    canvas.fillRect(0, kTaskbarTop, kWidth, kHeight, kFace);
    canvas.fillRect(0, kTaskbarTop, kWidth, kTaskbarTop + 1, kFace);
    canvas.fillRect(0, kTaskbarTop + 1, kWidth, kTaskbarTop + 2, kHighlight);

    // The menu button with a small sunset emblem.
    canvas.button(3, kTaskbarTop + 4, 74, kHeight - 3);
    canvas.fillEllipse(17, kTaskbarTop + 15, 7, 7, Rgb{40, 70, 140});
    canvas.fillEllipse(17, kTaskbarTop + 13, 4, 4, Rgb{250, 180, 60});
    canvas.fillRect(10, kTaskbarTop + 16, 25, kTaskbarTop + 17, Rgb{250, 210, 150});
    canvas.text(30, kTaskbarTop + 11, "Menu", kBlack, true);

    canvas.fillRect(80, kTaskbarTop + 5, 82, kHeight - 4, kShadow);
    canvas.fillRect(82, kTaskbarTop + 5, 83, kHeight - 4, kHighlight);

    // Buttons of the running programs; the editor's is pressed, being in front.
    canvas.button(90, kTaskbarTop + 4, 250, kHeight - 3, true);
    canvas.fillRect(96, kTaskbarTop + 9, 105, kTaskbarTop + 21, kBlack);
    canvas.fillRect(97, kTaskbarTop + 10, 104, kTaskbarTop + 20, kWhite);
    canvas.text(112, kTaskbarTop + 11, "plans.txt - Text Editor", kBlack, true);
    canvas.button(254, kTaskbarTop + 4, 414, kHeight - 3);
    canvas.fillRect(260, kTaskbarTop + 10, 272, kTaskbarTop + 20, Rgb{240, 200, 90});
    canvas.text(278, kTaskbarTop + 11, "Photos", kBlack);

    // Notification area with a clock.
    canvas.bevel(906, kTaskbarTop + 4, kWidth - 3, kHeight - 3, false);
    canvas.fillEllipse(922, kTaskbarTop + 15, 5, 5, Rgb{40, 150, 60});
    canvas.fillRect(936, kTaskbarTop + 10, 944, kTaskbarTop + 20, Rgb{90, 90, 90});
    canvas.fillRect(944, kTaskbarTop + 12, 947, kTaskbarTop + 18, Rgb{90, 90, 90});
    canvas.text(966, kTaskbarTop + 11, "18:42", kBlack);
}

std::vector<unsigned char> drawDesktop() {
    Canvas canvas;
    drawWallpaper(canvas);
    drawDesktopIcons(canvas);
    drawEditorWindow(canvas);
    drawTaskbar(canvas);
    return canvas.rgb();
}

}  // namespace
}  // namespace varnolt

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> rgb = varnolt::drawDesktop();
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(varnolt::appendBytes, &png, varnolt::kWidth, varnolt::kHeight, 3,
                                rgb.data(), varnolt::kWidth * 3)) {
        std::fprintf(stderr, "cannot encode the picture as PNG\n");
        return 1;
    }
    return varnolt::writeFileReplacing(argv[1], png) ? 0 : 1;
}
