// What the picture-file loader's decoders share: the file as a stream whose first bytes have
// been read to recognise it, the kept top-left region they write rows into, and their outcome.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "picture_file.h"

namespace varnolt {

// An open file read once from start to end; the bytes read to recognise it come first.
class PictureStream {
public:
    PictureStream(std::FILE* file, const unsigned char* head, std::size_t headSize);

    // Reads up to `size` bytes; fewer only at the end of the file or on a read error.
    std::size_t read(void* dst, std::size_t size);
    // Reads exactly `size` bytes, or returns false.
    bool readAll(void* dst, std::size_t size) { return read(dst, size) == size; }
    // Passes over `size` bytes without keeping them (a pipe cannot seek).
    bool skip(std::size_t size);

    bool failed() const { return errorNumber_ != 0; }
    int errorNumber() const { return errorNumber_; }

private:
    std::FILE* file_;
    unsigned char head_[8];
    std::size_t headSize_;
    std::size_t headPos_ = 0;
    int errorNumber_ = 0;
};

// The part of the picture that is kept, in blue-green-red: either its top-left 1024 x 768, the
// part the screen saver shows, or the whole picture; a decoder hands it each row of the
// picture and it keeps only what falls inside. A whole picture larger than it holds, from a
// decoder that hands over every row once and in order, is reduced on the way in: each block of
// 2 x 2 pixels (3 x 3, ...) averaged in linear light into one, so that only a row is held at
// full size.
class KeptRegion {
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    // A whole picture is held in memory at once: 64 megapixels (192 MB) is more than any
    // camera's JPEG once shrunk by the decoder, and keeps a small file that claims a huge
    // size from taking gigabytes.
    static constexpr long long kMaxWholePixels = 64LL << 20;

    // The top-left region.
    KeptRegion() = default;
    // The whole picture; `needed` may be empty.
    explicit KeptRegion(NeededSize needed) : whole_(true), needed_(std::move(needed)) {}

    bool whole() const { return whole_; }
    const NeededSize& needed() const { return needed_; }
    // Sizes the region for a picture of this size, black, and returns false when memory runs
    // out or a whole picture has more than kMaxWholePixels and cannot be reduced
    // (tooManyPixels() then says so). rowsInOrder: the decoder hands over each row once, top
    // down or bottom up, and none again once it has gone to another.
    bool start(int pictureWidth, int pictureHeight, bool rowsInOrder = false);
    bool tooManyPixels() const { return tooManyPixels_; }
    // The kept size: smaller than the picture's when it is reduced.
    int width() const { return width_; }
    int height() const { return height_; }
    // How many pixels a decoder writes into row(y): width(), or the picture's whole width when
    // it is reduced.
    int rowWidth() const { return reduction_ == 1 ? width_ : pictureWidth_; }
    // The kept row y of the picture in blue-green-red, or nullptr when row y is not kept.
    unsigned char* row(int y) {
        if (reduction_ != 1) {
            return reducedRow(y);
        }
        return y >= 0 && y < height_ ? pixels_.data() + static_cast<std::size_t>(y) * width_ * 3
                                     : nullptr;
    }
    std::vector<unsigned char> takePixels();

private:
    unsigned char* reducedRow(int y);
    void addRow();
    void storeSums();

    bool whole_ = false;
    NeededSize needed_;
    bool tooManyPixels_ = false;
    int width_ = 0;
    int height_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    std::vector<unsigned char> pixels_;
    // Reducing: the row being written, and the linear-light sums of the kept row it goes into.
    int reduction_ = 1;
    int pendingRow_ = -1;
    std::vector<unsigned char> fullRow_;
    int summedRow_ = -1;
    std::vector<uint32_t> sums_;
};

// TooMuchMemory: a picture that must be held whole to be decoded (a JPEG in several scans)
// and would need more than the decoder's working-memory cap.
enum class DecodeOutcome {
    Decoded,
    Truncated,
    Corrupt,
    TooLarge,
    TooMuchMemory,
    OutOfMemory,
    ReadFailed
};

struct DecodeReport {
    DecodeOutcome outcome = DecodeOutcome::Corrupt;
    int width = 0;  // the size the file gives, once its header has been read
    int height = 0;
    int orientation = 1;  // the Exif orientation, 1 (upright) when the file gives none
    bool exif = false;    // whether the file carries a camera's Exif segment
    std::string detail;   // the decoder's own words for a failure
};

// Each reads the rest of the stream, checking every chunk and checksum it carries, and keeps
// the region; a side longer than maxSide is refused before anything large is allocated.
DecodeReport decodePng(PictureStream& stream, int maxSide, KeptRegion* region);
DecodeReport decodeJpeg(PictureStream& stream, int maxSide, KeptRegion* region);
DecodeReport decodeBmp(PictureStream& stream, int maxSide, KeptRegion* region);

// A pixel over black: how transparent parts are shown, the colour of the burnt holes.
inline unsigned char overBlack(unsigned value, unsigned alpha) {
    return static_cast<unsigned char>((value * alpha + 127) / 255);
}

}  // namespace varnolt
