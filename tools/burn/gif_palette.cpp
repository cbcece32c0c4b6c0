// A variance-minimising box split over the frame's distinct colours, then Lloyd rounds.
#include "gif_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace varnolt {
namespace {

constexpr int kRefinementRounds = 2;

int channel(uint32_t colour, int c) { return static_cast<int>(colour >> (16 - 8 * c) & 0xFF); }

struct Entry {
    uint32_t colour;
    uint32_t count;
};

// A box of distinct colours, entries[begin, end), and its best split.
struct Box {
    std::size_t begin;
    std::size_t end;
    double gain = 0;  // the error the best split removes
    int axis = 0;
    std::size_t split = 0;  // entries before it go left, once sorted along the axis
};

// Count-weighted sums of one set of colours, from which its squared error follows.
struct Moments {
    double n = 0;
    std::array<double, 3> sum{};
    std::array<double, 3> squares{};

    void add(const Entry& e) {
        n += e.count;
        for (int c = 0; c < 3; ++c) {
            const double v = channel(e.colour, c);
            sum[c] += v * e.count;
            squares[c] += v * v * e.count;
        }
    }
    double error() const {
        if (n == 0) {
            return 0;
        }
        double total = 0;
        for (int c = 0; c < 3; ++c) {
            total += squares[c] - sum[c] * sum[c] / n;
        }
        return total;
    }
    Moments minus(const Moments& part) const {
        Moments rest = *this;
        rest.n -= part.n;
        for (int c = 0; c < 3; ++c) {
            rest.sum[c] -= part.sum[c];
            rest.squares[c] -= part.squares[c];
        }
        return rest;
    }
};

void sortAlong(std::vector<Entry>& entries, const Box& box, int axis) {
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(box.begin),
              entries.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Entry& a, const Entry& b) {
                  return channel(a.colour, axis) != channel(b.colour, axis)
                             ? channel(a.colour, axis) < channel(b.colour, axis)
                             : a.colour < b.colour;
              });
}

// Finds where along which axis the box is best cut in two, and leaves it sorted that way.
void planSplit(std::vector<Entry>& entries, Box* box) {
    Moments whole;
    for (std::size_t i = box->begin; i < box->end; ++i) {
        whole.add(entries[i]);
    }
    const double before = whole.error();
    box->gain = 0;
    box->split = 0;
    for (int axis = 0; axis < 3; ++axis) {
        sortAlong(entries, *box, axis);
        Moments left;
        for (std::size_t i = box->begin; i + 1 < box->end; ++i) {
            left.add(entries[i]);
            // Only between two different values along the axis.
            if (channel(entries[i].colour, axis) == channel(entries[i + 1].colour, axis)) {
                continue;
            }
            const double gain = before - left.error() - whole.minus(left).error();
            if (gain > box->gain) {
                box->gain = gain;
                box->axis = axis;
                box->split = i + 1;
            }
        }
    }
    if (box->split != 0) {
        sortAlong(entries, *box, box->axis);
    }
}

uint32_t meanOf(const Moments& m) {
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const long v = std::lround(m.sum[c] / m.n);
        colour |= static_cast<uint32_t>(std::clamp(v, 0L, 255L)) << (16 - 8 * c);
    }
    return colour;
}

}  // namespace

std::vector<uint32_t> choosePalette(std::vector<uint32_t> colours, int maxColours) {
    std::sort(colours.begin(), colours.end());
    std::vector<Entry> entries;
    for (uint32_t colour : colours) {
        if (entries.empty() || entries.back().colour != colour) {
            entries.push_back({colour, 0});
        }
        ++entries.back().count;
    }
    std::vector<uint32_t> palette;
    if (entries.size() <= static_cast<std::size_t>(maxColours)) {
        for (const Entry& e : entries) {
            palette.push_back(e.colour);
        }
        return palette;
    }

    std::vector<Box> boxes{{0, entries.size()}};
    planSplit(entries, boxes.data());
    while (boxes.size() < static_cast<std::size_t>(maxColours)) {
        auto best = std::max_element(boxes.begin(), boxes.end(),
                                     [](const Box& a, const Box& b) { return a.gain < b.gain; });
        if (best->split == 0) {
            break;  // every box holds one colour
        }
        Box right{best->split, best->end};
        best->end = best->split;
        planSplit(entries, &*best);
        planSplit(entries, &right);
        boxes.push_back(right);
    }
    for (const Box& box : boxes) {
        Moments m;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            m.add(entries[i]);
        }
        palette.push_back(meanOf(m));
    }

    for (int round = 0; round < kRefinementRounds; ++round) {
        NearestColour nearest(palette);
        std::vector<Moments> members(palette.size());
        for (const Entry& e : entries) {
            members[static_cast<std::size_t>(nearest.nearest(
                        channel(e.colour, 0), channel(e.colour, 1), channel(e.colour, 2)))]
                .add(e);
        }
        for (std::size_t i = 0; i < palette.size(); ++i) {
            if (members[i].n > 0) {
                palette[i] = meanOf(members[i]);
            }
        }
    }
    return palette;
}

NearestColour::NearestColour(const std::vector<uint32_t>& palette)
    : cellStart_(32 * 32 * 32, -1), cellSize_(32 * 32 * 32, 0) {
    for (uint32_t colour : palette) {
        red_.push_back(channel(colour, 0));
        green_.push_back(channel(colour, 1));
        blue_.push_back(channel(colour, 2));
    }
}

void NearestColour::fillCell(int cell) {
    const int low[3] = {(cell >> 10) * 8, (cell >> 5 & 31) * 8, (cell & 31) * 8};
    const int count = static_cast<int>(red_.size());
    std::vector<int> nearestInside(static_cast<std::size_t>(count));
    int bound = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i) {
        const int value[3] = {red_[i], green_[i], blue_[i]};
        int least = 0;
        int most = 0;
        for (int c = 0; c < 3; ++c) {
            const int high = low[c] + 7;
            const int outside = value[c] < low[c] ? low[c] - value[c]
                                : value[c] > high ? value[c] - high
                                                  : 0;
            const int far = std::max(std::abs(value[c] - low[c]), std::abs(value[c] - high));
            least += outside * outside;
            most += far * far;
        }
        nearestInside[static_cast<std::size_t>(i)] = least;
        bound = std::min(bound, most);
    }
    // A colour farther from the whole cell than another colour is from its farthest corner
    // is never the nearest inside it.
    cellStart_[static_cast<std::size_t>(cell)] = static_cast<int32_t>(candidates_.size());
    for (int i = 0; i < count; ++i) {
        if (nearestInside[static_cast<std::size_t>(i)] <= bound) {
            candidates_.push_back(static_cast<uint8_t>(i));
        }
    }
    cellSize_[static_cast<std::size_t>(cell)] =
        static_cast<uint8_t>(candidates_.size() - static_cast<std::size_t>(cellStart_[cell]) - 1);
}

int NearestColour::nearest(int red, int green, int blue) {
    const int cell = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
    if (cellStart_[static_cast<std::size_t>(cell)] < 0) {
        fillCell(cell);
    }
    const uint8_t* c = candidates_.data() + cellStart_[static_cast<std::size_t>(cell)];
    const int size = cellSize_[static_cast<std::size_t>(cell)] + 1;
    int best = c[0];
    int bestDistance = std::numeric_limits<int>::max();
    for (int k = 0; k < size; ++k) {
        const int i = c[k];
        const int dr = red - red_[i];
        const int dg = green - green_[i];
        const int db = blue - blue_[i];
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace varnolt
