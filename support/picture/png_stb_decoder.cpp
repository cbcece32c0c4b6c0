// The PNG decoder of a build without libpng (the Windows build, whose tests read only the
// project's own samples): stb_image over the whole file, which checks no CRC or checksum.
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
    const int size = static_cast<int>(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels)) {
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
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 4),
        &stbi_image_free);
    if (!rgba || width != report.width || height != report.height) {
        const char* reason = stbi_failure_reason();
        report.detail = reason != nullptr ? reason : "";
        report.outcome =
            report.detail == "outofdata" ? DecodeOutcome::Truncated : DecodeOutcome::Corrupt;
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
