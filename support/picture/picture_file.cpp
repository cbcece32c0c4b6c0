// Opens a picture file, recognises its format from its first bytes and has the matching
// decoder read it once from start to end, keeping the top-left region the effect shows.
#include "picture_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "exif_orientation.h"
#include "in_quotes.h"
#include "picture_decoding.h"

namespace varnolt {
namespace {

enum class Format { Png, Jpeg, Bmp, Unknown };

Format sniffFormat(const unsigned char* head, std::size_t size) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(head, kPng, 8) == 0) {
        return Format::Png;
    }
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) {
        return Format::Jpeg;
    }
    if (size >= 2 && head[0] == 'B' && head[1] == 'M') {
        return Format::Bmp;
    }
    return Format::Unknown;
}

const char* formatName(Format format) {
    switch (format) {
        case Format::Png:
            return "PNG";
        case Format::Jpeg:
            return "JPEG";
        case Format::Bmp:
            return "BMP";
        case Format::Unknown:
            break;
    }
    return "picture";
}

bool fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

std::string failureText(const std::string& name, Format format, const DecodeReport& report) {
    const std::string file = inQuotes(name);
    const std::string size = std::to_string(report.width) + " x " + std::to_string(report.height);
    switch (report.outcome) {
        case DecodeOutcome::Decoded:
            break;
        case DecodeOutcome::Truncated:
            return file + " is truncated: the " + formatName(format) + " data ends too early";
        case DecodeOutcome::TooLarge:
            return file + " is " + size + " pixels; at most " +
                   std::to_string(PictureFile::kMaxSide) + " on a side is accepted";
        case DecodeOutcome::TooMuchMemory:
            return file + " is a " + size + " " + formatName(format) +
                   " stored in several scans, " + "which needs " + report.detail + " to decode";
        case DecodeOutcome::OutOfMemory:
            return "not enough memory to decode " + file;
        case DecodeOutcome::ReadFailed:
            return "cannot read " + file + ": " + report.detail;
        case DecodeOutcome::Corrupt:
            break;
    }
    return file + " is not a valid " + formatName(format) + " picture" +
           (report.detail.empty() ? "" : " (" + report.detail + ")");
}

// The pixels of a stored picture rearranged as Exif's orientation says the picture stands:
// 2 to 4 mirror it or turn it half round, 5 to 8 are those turned a quarter, so that the sides
// swap.
std::vector<unsigned char> turnedUpright(const std::vector<unsigned char>& stored, int width,
                                         int height, int orientation) {
    const bool turned = swapsSides(orientation);
    const int uprightWidth = turned ? height : width;
    const int uprightHeight = turned ? width : height;
    std::vector<unsigned char> upright(stored.size());
    for (int y = 0; y < uprightHeight; ++y) {
        unsigned char* out = upright.data() + static_cast<std::size_t>(y) * uprightWidth * 3;
        for (int x = 0; x < uprightWidth; ++x, out += 3) {
            int sx = x;
            int sy = y;
            switch (orientation) {
                case 2:
                    sx = width - 1 - x;
                    break;
                case 3:
                    sx = width - 1 - x;
                    sy = height - 1 - y;
                    break;
                case 4:
                    sy = height - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = height - 1 - x;
                    break;
                case 7:
                    sx = width - 1 - y;
                    sy = height - 1 - x;
                    break;
                case 8:
                    sx = width - 1 - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            std::memcpy(out, stored.data() + (static_cast<std::size_t>(sy) * width + sx) * 3, 3);
        }
    }
    return upright;
}

}  // namespace

PictureStream::PictureStream(std::FILE* file, const unsigned char* head, std::size_t headSize)
    : file_(file), headSize_(headSize < sizeof head_ ? headSize : sizeof head_) {
    std::memcpy(head_, head, headSize_);
}

std::size_t PictureStream::read(void* dst, std::size_t size) {
    auto* out = static_cast<unsigned char*>(dst);
    std::size_t fromHead = std::min(size, headSize_ - headPos_);
    std::memcpy(out, head_ + headPos_, fromHead);
    headPos_ += fromHead;
    std::size_t got = fromHead;
    if (got < size && errorNumber_ == 0) {
        got += std::fread(out + got, 1, size - got, file_);
        if (got < size && std::ferror(file_)) {
            errorNumber_ = errno != 0 ? errno : EIO;
        }
    }
    return got;
}

bool PictureStream::skip(std::size_t size) {
    unsigned char scrap[4096];
    while (size > 0) {
        std::size_t step = std::min(size, sizeof scrap);
        if (read(scrap, step) != step) {
            return false;
        }
        size -= step;
    }
    return true;
}

bool KeptRegion::start(int pictureWidth, int pictureHeight, bool rowsInOrder) {
    width_ = whole_ ? pictureWidth : std::min(pictureWidth, kWidth);
    height_ = whole_ ? pictureHeight : std::min(pictureHeight, kHeight);
    pictureWidth_ = pictureWidth;
    pictureHeight_ = pictureHeight;
    reduction_ = 1;
    const auto pixels = [](long long width, long long height) { return width * height; };
    if (whole_ && rowsInOrder) {
        // The smallest reduction that fits: 2 for anything of up to 16384 on a side.
        while (pixels(width_, height_) > kMaxWholePixels) {
            ++reduction_;
            width_ = (pictureWidth + reduction_ - 1) / reduction_;
            height_ = (pictureHeight + reduction_ - 1) / reduction_;
        }
    }
    if (pixels(width_, height_) > kMaxWholePixels) {
        tooManyPixels_ = true;
        width_ = height_ = 0;
        return false;
    }
    try {
        pixels_.assign(static_cast<std::size_t>(width_) * height_ * 3, 0);
        if (reduction_ != 1) {
            fullRow_.assign(static_cast<std::size_t>(pictureWidth) * 3, 0);
            sums_.assign(static_cast<std::size_t>(width_) * 3, 0);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

namespace {

// sRGB levels in linear light, 0 to 65535, and back: averaging in linear light keeps a fine
// pattern as bright as it looks, as the resampler that scales the picture next does.
const std::array<uint16_t, 256>& linearOfLevel() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            t[static_cast<std::size_t>(v)] = static_cast<uint16_t>(std::lround(linear * 65535));
        }
        return t;
    }();
    return table;
}

unsigned char levelOfLinear(uint32_t linear) {
    // The level whose linear value is nearest: a search over the 256 of them.
    const std::array<uint16_t, 256>& table = linearOfLevel();
    const auto* const above = std::lower_bound(table.begin(), table.end(), linear);
    if (above == table.begin()) {
        return 0;
    }
    if (above == table.end()) {
        return 255;
    }
    const auto* const below = above - 1;
    return static_cast<unsigned char>((linear - *below <= *above - linear ? below : above) -
                                      table.begin());
}

}  // namespace

unsigned char* KeptRegion::reducedRow(int y) {
    if (y < 0 || y >= pictureHeight_) {
        return nullptr;
    }
    if (y != pendingRow_) {
        addRow();
        pendingRow_ = y;
        // What a decoder leaves unwritten (a run-length BMP's jumps) is black.
        std::fill(fullRow_.begin(), fullRow_.end(), 0);
    }
    return fullRow_.data();
}

void KeptRegion::addRow() {
    if (pendingRow_ < 0) {
        return;
    }
    const int kept = pendingRow_ / reduction_;
    if (kept != summedRow_) {
        storeSums();
        summedRow_ = kept;
    }
    const std::array<uint16_t, 256>& linear = linearOfLevel();
    for (int x = 0; x < pictureWidth_; ++x) {
        uint32_t* sum = &sums_[static_cast<std::size_t>(x / reduction_) * 3];
        const unsigned char* p = &fullRow_[static_cast<std::size_t>(x) * 3];
        sum[0] += linear[p[0]];
        sum[1] += linear[p[1]];
        sum[2] += linear[p[2]];
    }
    pendingRow_ = -1;
}

void KeptRegion::storeSums() {
    if (summedRow_ < 0) {
        return;
    }
    // A block at the right or bottom edge holds fewer pixels; rows never handed over count as
    // black.
    const int rows = std::min(reduction_, pictureHeight_ - summedRow_ * reduction_);
    unsigned char* out = pixels_.data() + static_cast<std::size_t>(summedRow_) * width_ * 3;
    for (int x = 0; x < width_; ++x) {
        const int columns = std::min(reduction_, pictureWidth_ - x * reduction_);
        const uint32_t count = static_cast<uint32_t>(rows * columns);
        for (int c = 0; c < 3; ++c) {
            uint32_t& sum = sums_[static_cast<std::size_t>(x) * 3 + c];
            out[x * 3 + c] = levelOfLinear((sum + count / 2) / count);
            sum = 0;
        }
    }
}

std::vector<unsigned char> KeptRegion::takePixels() {
    if (reduction_ != 1) {
        addRow();
        storeSums();
        summedRow_ = -1;
    }
    return std::move(pixels_);
}

bool PictureFile::readsJpeg() { return VARNOLT_READS_JPEG != 0; }

bool PictureFile::checksPngData() { return VARNOLT_CHECKS_PNG != 0; }

bool PictureFile::load(const std::string& path, std::string* error) {
    return open(path, false, NeededSize(), error);
}

bool PictureFile::load(std::FILE* file, const std::string& name, std::string* error) {
    return read(file, name, false, NeededSize(), error);
}

bool PictureFile::loadWhole(const std::string& path, const NeededSize& needed, std::string* error) {
    return open(path, true, needed, error);
}

bool PictureFile::loadWhole(std::FILE* file, const std::string& name, const NeededSize& needed,
                            std::string* error) {
    return read(file, name, true, needed, error);
}

bool PictureFile::open(const std::string& path, bool whole, const NeededSize& needed,
                       std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return fail(error, inQuotes(path) + " is a folder, not a picture file");
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return fail(error, "cannot open " + inQuotes(path) + ": " + std::strerror(errno));
    }
    return read(file.get(), path, whole, needed, error);
}

bool PictureFile::read(std::FILE* file, const std::string& name, bool whole,
                       const NeededSize& needed, std::string* error) {
    // Eight bytes tell the formats apart, so a device or a stray file is refused at once.
    unsigned char head[8];
    std::size_t headSize = std::fread(head, 1, sizeof head, file);
    if (headSize < sizeof head && std::ferror(file)) {
        return fail(error, "cannot read " + inQuotes(name) + ": " + std::strerror(errno));
    }
    if (headSize == 0) {
        return fail(error, inQuotes(name) + " is empty");
    }
    Format format = sniffFormat(head, headSize);
    if (format == Format::Unknown) {
        return fail(error, inQuotes(name) + " is not a PNG, JPEG or BMP picture");
    }
#if !VARNOLT_READS_JPEG
    if (format == Format::Jpeg) {
        return fail(error, inQuotes(name) + " is a JPEG picture, which this build cannot read");
    }
#endif
    PictureStream stream(file, head, headSize);
    KeptRegion region = whole ? KeptRegion(needed) : KeptRegion();
    DecodeReport report;
    switch (format) {
        case Format::Png:
            report = decodePng(stream, kMaxSide, &region);
            break;
#if VARNOLT_READS_JPEG
        case Format::Jpeg:
            report = decodeJpeg(stream, kMaxSide, &region);
            break;
#else
        case Format::Jpeg:
            break;
#endif
        case Format::Bmp:
            report = decodeBmp(stream, kMaxSide, &region);
            break;
        case Format::Unknown:
            break;
    }
    // A read error can look like a cut-off file to the decoder; the error is the truer reason.
    if (report.outcome != DecodeOutcome::Decoded && stream.failed()) {
        report.outcome = DecodeOutcome::ReadFailed;
        report.detail = std::strerror(stream.errorNumber());
    }
    if (report.outcome == DecodeOutcome::OutOfMemory && region.tooManyPixels()) {
        return fail(error, inQuotes(name) + " is " + std::to_string(report.width) + " x " +
                               std::to_string(report.height) + " pixels, more than the " +
                               std::to_string(KeptRegion::kMaxWholePixels >> 20) +
                               " megapixels that are read whole");
    }
    if (report.outcome != DecodeOutcome::Decoded) {
        return fail(error, failureText(name, format, report));
    }
    width_ = region.width();
    height_ = region.height();
    fullWidth_ = report.width;
    fullHeight_ = report.height;
    orientation_ = report.orientation;
    exif_ = report.exif;
    pixels_ = region.takePixels();
    if (whole && orientation_ != 1) {
        try {
            pixels_ = turnedUpright(pixels_, width_, height_, orientation_);
        } catch (const std::bad_alloc&) {
            return fail(error, "not enough memory to decode " + inQuotes(name));
        }
        if (swapsSides(orientation_)) {
            std::swap(width_, height_);
            std::swap(fullWidth_, fullHeight_);
        }
    }
    return true;
}

}  // namespace varnolt
