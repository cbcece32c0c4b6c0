// The Exif orientation parser: both byte orders, and every way a segment can fail to hold a
// usable tag, including offsets that point outside it.
#include "exif_orientation.h"

#include <gtest/gtest.h>

#include "test_pictures.h"

namespace varnolt {
namespace {

using testing::Bytes;

// The payload's TIFF part starts after "Exif\0\0"; the directory at TIFF offset 8 holds the
// model entry (12 bytes) and then the orientation entry.
constexpr std::size_t kTiff = 6;
constexpr std::size_t kEntries = kTiff + 8;
constexpr std::size_t kOrientationEntry = kEntries + 2 + 12;

Bytes patched(Bytes payload, std::size_t at, std::initializer_list<unsigned char> bytes) {
    std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<std::ptrdiff_t>(at));
    return payload;
}

int orientationOf(const Bytes& payload) { return exifOrientation(payload.data(), payload.size()); }

TEST(ExifOrientation, ReadsTheTagInEitherByteOrder) {
    for (bool bigEndian : {false, true}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(orientation) + (bigEndian ? " big-endian" : ""));
            EXPECT_EQ(orientationOf(testing::exifPayload(orientation, bigEndian)), orientation);
        }
    }
}

TEST(ExifOrientation, TakesUprightWhereTheSegmentHoldsNoUsableTag) {
    const Bytes good = testing::exifPayload(6, false);
    Bytes cut = good;
    cut.resize(kOrientationEntry + 9);  // the tag's value half there
    Bytes empty = good;
    empty.resize(5);
    const struct {
        const char* name;
        Bytes payload;
    } cases[] = {
        {"not Exif (XMP)", Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o'}},
        {"shorter than its header", empty},
        {"the Exif header alone", Bytes{'E', 'x', 'i', 'f', 0, 0}},
        {"unknown byte order", patched(good, kTiff, {'I', 'M'})},
        {"wrong TIFF magic", patched(good, kTiff + 2, {43, 0})},
        {"directory beyond the end", patched(good, kTiff + 4, {0xF0, 0xFF, 0xFF, 0xFF})},
        {"directory near the end of the address range",
         patched(good, kTiff + 4, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"more entries than the segment holds, none of them the orientation",
         patched(patched(good, kEntries, {0xFF, 0xFF}), kOrientationEntry, {0x13, 0x01})},
        {"entry cut short", cut},
        {"orientation of the wrong type", patched(good, kOrientationEntry + 2, {4, 0})},
        {"orientation with two values", patched(good, kOrientationEntry + 4, {2, 0})},
        {"orientation 0", patched(good, kOrientationEntry + 8, {0, 0})},
        {"orientation 9", patched(good, kOrientationEntry + 8, {9, 0})},
        {"no orientation entry", patched(good, kEntries, {1, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orientationOf(c.payload), 1);
    }
    EXPECT_EQ(exifOrientation(nullptr, 0), 1);
}

// A directory claiming 0xFFFF entries, whose second entry's last field read ends exactly at the
// segment's end: the next entry starts past it, where the buffer happens to hold an orientation
// entry that must never be seen.
TEST(ExifOrientation, ReadsNothingPastTheSegmentsEnd) {
    Bytes payload = patched(patched(testing::exifPayload(6, false), kEntries, {0xFF, 0xFF}),
                            kOrientationEntry, {0x13, 0x01});
    const std::size_t segmentEnd = kOrientationEntry + 10;
    payload.resize(segmentEnd);
    payload.insert(payload.end(), {0, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0});
    EXPECT_EQ(exifOrientation(payload.data(), segmentEnd), 1);
}

}  // namespace
}  // namespace varnolt
