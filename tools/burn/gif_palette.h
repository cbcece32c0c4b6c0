// The colours of a GIF frame: a palette of at most 256 colours chosen for the pixels that
// frame stores, and the nearest of them to any colour.
#pragma once

#include <cstdint>
#include <vector>

namespace varnolt {

// At most maxColours colours (0x00RRGGBB) that stand for the given ones, one per pixel, with
// little squared error: the colours themselves when there are no more than that, otherwise
// boxes of the colour space split where the split removes the most error, refined by a few
// rounds of moving each colour to the mean of the pixels nearest to it.
std::vector<uint32_t> choosePalette(std::vector<uint32_t> colours, int maxColours);

// The nearest palette colour, by squared distance, to any colour; exact, and fast because
// each 8 x 8 x 8 cell of the colour space keeps the few colours that can be nearest inside it.
class NearestColour {
public:
    explicit NearestColour(const std::vector<uint32_t>& palette);
    int nearest(int red, int green, int blue);

private:
    void fillCell(int cell);

    std::vector<int> red_, green_, blue_;
    std::vector<int32_t> cellStart_;  // -1: not yet filled
    std::vector<uint8_t> cellSize_;
    std::vector<uint8_t> candidates_;
};

}  // namespace varnolt
