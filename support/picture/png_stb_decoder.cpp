// The PNG decoder of a build without libpng (the Windows build, whose tests read only the
// project's own samples): stb_image over the whole file, which checks no CRC or checksum.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "picture_decoding.h"

// The decoder stays private to this library so that a program linking it may bring its own.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#include <stb_image.h>

namespace varnolt {
namespace {

// Far more than the samples need, and little enough that stb's 32-bit sizes cannot overflow.
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
constexpr int kMaxStbSide = 4096;

// stb reads through these so that a decoder asking for bytes beyond the end of the file is
// noticed: stb would otherwise go on with zeros and pass a cut-off picture as whole.
struct ByteSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
    bool wantedPastEnd = false;
};

int readBytes(void* user, char* out, int count) {
    auto* source = static_cast<ByteSource*>(user);
    const std::size_t left = source->size - source->pos;
    if (count > 0 && left == 0) {
        source->wantedPastEnd = true;
    }
    const std::size_t n = std::min(left, static_cast<std::size_t>(count < 0 ? 0 : count));
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

void skipBytes(void* user, int count) {
    auto* source = static_cast<ByteSource*>(user);
    if (count < 0) {
        source->pos -=
            std::min(static_cast<std::size_t>(-static_cast<long long>(count)), source->pos);
        return;
    }
    if (static_cast<std::size_t>(count) > source->size - source->pos) {
        source->wantedPastEnd = true;
        source->pos = source->size;
        return;
    }
    source->pos += static_cast<std::size_t>(count);
}

int atEnd(void* user) {
    auto* source = static_cast<ByteSource*>(user);
    return source->pos >= source->size ? 1 : 0;
}

const stbi_io_callbacks kCallbacks = {readBytes, skipBytes, atEnd};

}  // namespace

DecodeReport decodePng(PictureStream& stream, int maxSide, KeptRegion* region) {
    DecodeReport report;
    std::vector<unsigned char> bytes;
    for (;;) {
        const std::size_t used = bytes.size();
        if (used > kMaxFileBytes) {
            report.detail = "larger than this build reads";
            return report;
        }
        bytes.resize(used + (std::size_t{1} << 20));
        const std::size_t got = stream.read(bytes.data() + used, bytes.size() - used);
        bytes.resize(used + got);
        if (got == 0) {
            break;
        }
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    ByteSource header{bytes.data(), bytes.size()};
    if (!stbi_info_from_callbacks(&kCallbacks, &header, &width, &height, &channels)) {
        report.outcome = DecodeOutcome::Truncated;
        return report;
    }
    report.width = width;
    report.height = height;
    if (width > maxSide || height > maxSide) {
        report.outcome = DecodeOutcome::TooLarge;
        return report;
    }
    if (width > kMaxStbSide || height > kMaxStbSide) {
        report.detail = "larger than this build reads";
        return report;
    }
    ByteSource body{bytes.data(), bytes.size()};
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_callbacks(&kCallbacks, &body, &width, &height, &channels, 4),
        &stbi_image_free);
    if (!rgba || body.wantedPastEnd || width != report.width || height != report.height) {
        const char* reason = stbi_failure_reason();
        report.detail = reason != nullptr ? reason : "";
        // stb reports a chunk cut short as "outofdata" without reading past the end.
        const bool cut = body.wantedPastEnd || report.detail == "outofdata";
        report.outcome = cut ? DecodeOutcome::Truncated : DecodeOutcome::Corrupt;
        if (cut) {
            report.detail.clear();
        }
        return report;
    }
    if (!region->start(width, height)) {
        report.outcome = DecodeOutcome::OutOfMemory;
        return report;
    }
    for (int y = 0; y < region->height(); ++y) {
        const stbi_uc* p = rgba.get() + static_cast<std::size_t>(y) * width * 4;
        unsigned char* q = region->row(y);
        for (int x = 0; x < region->width(); ++x, p += 4, q += 3) {
            q[0] = overBlack(p[2], p[3]);
            q[1] = overBlack(p[1], p[3]);
            q[2] = overBlack(p[0], p[3]);
        }
    }
    report.outcome = DecodeOutcome::Decoded;
    return report;
}

}  // namespace varnolt
