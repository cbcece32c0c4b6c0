// Sparks and heat diffusion: sparks fly up from the burn front and drop heat, and the heat of
// the active cells spreads, cools and rises one row a frame.
#pragma once

#include <vector>

#include "cooling_map.h"
#include "effect_types.h"

namespace varnolt {

// The scroll position in the cooling map, the size fixed at the heat step's first call, and
// the cooling values (low bytes of the texels) followed by a wrapped copy of their start, so
// that one row of a cell reads 16 consecutive values.
struct CoolingScroll {
    int offset = 0;
    int size = 0;
    bool sized = false;
    std::vector<uint8_t> levels;
};

struct HeatPlanes {
    Plane& heat;
    Plane& heatAux;
    CellGrid& cells;
    Random& random;
};

void updateHeat(SparkPool& sparks, HeatPlanes planes, const CoolingMap& cooling,
                CoolingScroll& scroll, int32_t ignitionOffset);

// Diffuses one cell of heat into heatAux, one row higher, less the cooling texel of each source.
void diffuseCell(int cx, int cy, const Plane& heat, Plane& heatAux, CellGrid& cells,
                 const CoolingMap& cooling, const CoolingScroll& scroll);

}  // namespace varnolt
