#include "credit_palette.h"

namespace varnolt {

void buildCreditPalette(CreditPalette& palette) {
    for (int i = 0; i < 64; ++i) {
        const uint8_t up = static_cast<uint8_t>(4 * i);
        palette[i] = {up, 0, 0};
        palette[64 + i] = {255, up, 0};
        palette[128 + i] = {255, 255, up};
        palette[192 + i] = {up, up, up};
    }
}

}  // namespace varnolt
