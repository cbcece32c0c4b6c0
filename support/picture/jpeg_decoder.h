// JPEG decoding with libjpeg(-turbo) for the picture-file loader: stb_image's JPEG decoder
// writes out of bounds on some corrupt files, and the tool reads any file a user names.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace varnolt {

enum class JpegOutcome { Decoded, Truncated, Corrupt, TooLarge, OutOfMemory };

struct JpegPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;  // blue, green, red per pixel, rows top first
    std::string detail;  // libjpeg's own words for a failure
};

// Decodes the JPEG in data. A picture wider or taller than maxSide is refused after its
// header is read, with its size in *picture, before anything large is allocated.
JpegOutcome decodeJpeg(const unsigned char* data, std::size_t size, int maxSide,
                       JpegPicture* picture);

}  // namespace varnolt
