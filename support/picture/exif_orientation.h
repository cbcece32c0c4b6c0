// The orientation a camera records in a JPEG's Exif segment: how the stored pixels must be
// turned to stand upright.
#pragma once

#include <cstddef>

namespace varnolt {

// The orientation tag (1 to 8, as Exif numbers them) of an APP1 segment's payload, the bytes
// after its length field; 1 (stored upright) when the payload is not Exif, holds no valid
// orientation, or points outside itself.
int exifOrientation(const unsigned char* payload, std::size_t size);

// Whether the orientation turns the picture by a quarter, so that width and height swap.
inline bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

}  // namespace varnolt
