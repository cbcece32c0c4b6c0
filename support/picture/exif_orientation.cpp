// The orientation tag from Exif's first image directory. Every offset in the segment is the
// file's word, so each is checked against the payload's size before it is followed.
#include "exif_orientation.h"

#include <cstdint>
#include <cstring>

namespace varnolt {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;

class TiffReader {
public:
    TiffReader(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    bool u16(std::size_t at, uint16_t* value) const {
        if (at > size_ || size_ - at < 2) {
            return false;
        }
        const unsigned char* p = data_ + at;
        *value = bigEndian_ ? static_cast<uint16_t>(p[0] << 8 | p[1])
                            : static_cast<uint16_t>(p[1] << 8 | p[0]);
        return true;
    }
    bool u32(std::size_t at, uint32_t* value) const {
        uint16_t first = 0;
        uint16_t second = 0;
        if (!u16(at, &first) || !u16(at + 2, &second)) {
            return false;
        }
        *value = bigEndian_ ? static_cast<uint32_t>(first) << 16 | second
                            : static_cast<uint32_t>(second) << 16 | first;
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

}  // namespace

int exifOrientation(const unsigned char* payload, std::size_t size) {
    static const unsigned char kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (payload == nullptr || size < sizeof kExif + 8 ||
        std::memcmp(payload, kExif, sizeof kExif) != 0) {
        return 1;
    }
    const unsigned char* tiff = payload + sizeof kExif;
    const std::size_t tiffSize = size - sizeof kExif;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        bigEndian = true;
    } else if (tiff[0] != 'I' || tiff[1] != 'I') {
        return 1;
    }
    TiffReader reader(tiff, tiffSize, bigEndian);
    uint16_t magic = 0;
    uint32_t directory = 0;
    uint16_t entries = 0;
    if (!reader.u16(2, &magic) || magic != 42 || !reader.u32(4, &directory) ||
        directory > tiffSize || !reader.u16(directory, &entries)) {
        return 1;
    }
    // Only the entries that lie wholly inside the payload are read.
    for (uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = static_cast<std::size_t>(directory) + 2 + i * 12u;
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        uint16_t value = 0;
        if (!reader.u16(entry, &tag) || !reader.u16(entry + 2, &type) ||
            !reader.u32(entry + 4, &count) || !reader.u16(entry + 8, &value)) {
            return 1;
        }
        if (tag == kOrientationTag) {
            return type == kShortType && count == 1 && value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

}  // namespace varnolt
