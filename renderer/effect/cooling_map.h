// The cooling texture that diffusion subtracts from the rising heat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnolt {

// texels[y * width + x] holds texel (x, y), top row first, as the colour 0x00BBGGRR; the
// heat step uses the low byte. Width and height are 0 when no picture could be read.
struct CoolingMap {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> texels;
};

// Reads an uncompressed 8-bit BMP with a colour table (bottom-up or top-down rows). Anything
// else, or a truncated file, gives an empty map.
CoolingMap readCoolingBmp(const unsigned char* data, std::size_t size);

// The project's cooling texture, compiled into the program (target cooling_texture).
CoolingMap builtInCoolingMap();

}  // namespace varnolt
