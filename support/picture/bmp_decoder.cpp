// BMP decoding, row by row from the stream: the OS/2 and Windows headers, rows stored bottom up
// or top down, 1, 4, 8, 16, 24 and 32 bits a pixel, colour masks, and RLE4 and RLE8.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "picture_decoding.h"

namespace varnolt {
namespace {

enum class Compression : uint32_t {
    Rgb = 0,
    Rle8 = 1,
    Rle4 = 2,
    Bitfields = 3,
    AlphaBitfields = 6,
};

uint32_t le16(const unsigned char* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits whatever its width.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (mask != 0) {
            while ((mask >> shift & 1u) == 0) {
                ++shift;
            }
            max = mask >> shift;
        }
    }
    unsigned char of(uint32_t pixel) const {
        if (max == 0) {
            return 0;
        }
        uint64_t value = (pixel & mask) >> shift;
        return static_cast<unsigned char>((value * 255 + max / 2) / max);
    }
};

struct Layout {
    int width = 0;
    int height = 0;  // always positive; bottomUp says which way the rows go
    bool bottomUp = true;
    int bitsPerPixel = 0;
    Compression compression = Compression::Rgb;
    Channel red, green, blue, alpha;
    std::vector<unsigned char> palette;  // blue, green, red per entry
};

DecodeOutcome corrupt(DecodeReport* report, std::string detail) {
    report->detail = std::move(detail);
    return DecodeOutcome::Corrupt;
}

// The headers up to the first pixel; the stream is left at the pixel data.
DecodeOutcome readHeaders(PictureStream& stream, int maxSide, Layout* layout,
                          DecodeReport* report) {
    unsigned char file[14];
    unsigned char info[124] = {};
    if (!stream.readAll(file, sizeof file) || !stream.readAll(info, 4)) {
        return DecodeOutcome::Truncated;
    }
    const uint32_t dataOffset = le32(file + 10);
    const uint32_t infoSize = le32(info);
    uint64_t position = sizeof file + 4;
    const bool core = infoSize == 12;
    if (!core && infoSize < 40) {
        return corrupt(report, "header of " + std::to_string(infoSize) + " bytes");
    }
    // Newer headers than the 124-byte one only add fields after those read here.
    const uint32_t kept = std::min<uint32_t>(infoSize, sizeof info);
    if (!stream.readAll(info + 4, kept - 4) || !stream.skip(infoSize - kept)) {
        return DecodeOutcome::Truncated;
    }
    position += infoSize - 4;

    int64_t width = 0;
    int64_t height = 0;
    uint32_t colours = 0;
    if (core) {
        width = le16(info + 4);
        height = le16(info + 6);
        layout->bitsPerPixel = static_cast<int>(le16(info + 10));
    } else {
        width = static_cast<int32_t>(le32(info + 4));
        height = static_cast<int32_t>(le32(info + 8));
        layout->bitsPerPixel = static_cast<int>(le16(info + 14));
        layout->compression = static_cast<Compression>(le32(info + 16));
        colours = le32(info + 32);
    }
    layout->bottomUp = height > 0;
    height = height < 0 ? -height : height;
    report->width = static_cast<int>(std::min<int64_t>(width, 0x7FFFFFFF));
    report->height = static_cast<int>(std::min<int64_t>(height, 0x7FFFFFFF));
    if (width <= 0 || height == 0) {
        return corrupt(report,
                       "its size is " + std::to_string(width) + " x " + std::to_string(height));
    }
    if (width > maxSide || height > maxSide) {
        return DecodeOutcome::TooLarge;
    }
    layout->width = static_cast<int>(width);
    layout->height = static_cast<int>(height);

    const int bits = layout->bitsPerPixel;
    const Compression compression = layout->compression;
    const bool masked =
        compression == Compression::Bitfields || compression == Compression::AlphaBitfields;
    const bool formOk =
        (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
        (compression == Compression::Rgb || (compression == Compression::Rle8 && bits == 8) ||
         (compression == Compression::Rle4 && bits == 4) || (masked && (bits == 16 || bits == 32)));
    if (!formOk) {
        return corrupt(report, std::to_string(bits) + " bits a pixel with compression " +
                                   std::to_string(static_cast<uint32_t>(compression)) +
                                   " is not supported");
    }
    // As on Windows, which draws no top-down RLE picture.
    if (!layout->bottomUp &&
        (compression == Compression::Rle8 || compression == Compression::Rle4)) {
        return corrupt(report, "compressed rows must be stored bottom up");
    }

    if (masked) {
        unsigned char masks[16] = {};
        if (infoSize >= 52) {
            // The masks are part of the newer headers, alpha from the 56-byte one on.
            std::copy(info + 40, info + (infoSize >= 56 ? 56 : 52), masks);
        } else {
            const uint32_t count = compression == Compression::AlphaBitfields ? 16 : 12;
            // A 40-byte header is followed by the masks.
            if (!stream.readAll(masks, count)) {
                return DecodeOutcome::Truncated;
            }
            position += count;
        }
        layout->red = Channel(le32(masks));
        layout->green = Channel(le32(masks + 4));
        layout->blue = Channel(le32(masks + 8));
        layout->alpha = Channel(le32(masks + 12));
    } else if (bits == 16) {
        layout->red = Channel(0x7C00);
        layout->green = Channel(0x03E0);
        layout->blue = Channel(0x001F);
    } else if (bits == 32) {
        // Without masks the fourth byte is reserved, not alpha.
        layout->red = Channel(0xFF0000);
        layout->green = Channel(0xFF00);
        layout->blue = Channel(0xFF);
    }

    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        if (colours == 0) {
            colours = most;
        }
        if (colours > 256) {
            return corrupt(report, "a palette of " + std::to_string(colours) + " colours");
        }
        const int entryBytes = core ? 3 : 4;
        std::vector<unsigned char> entries(static_cast<std::size_t>(colours) * entryBytes);
        if (!stream.readAll(entries.data(), entries.size())) {
            return DecodeOutcome::Truncated;
        }
        position += entries.size();
        // Indices past the palette show black, the colour of the burnt holes.
        layout->palette.assign(256 * 3, 0);
        for (uint32_t i = 0; i < colours; ++i) {
            std::copy_n(&entries[i * entryBytes], 3, &layout->palette[i * 3]);
        }
    }

    if (dataOffset < position) {
        return corrupt(report, "its pixel data would start inside its headers");
    }
    if (!stream.skip(dataOffset - position)) {
        return DecodeOutcome::Truncated;
    }
    return DecodeOutcome::Decoded;
}

void putIndexed(const Layout& layout, unsigned index, unsigned char* dst) {
    std::copy_n(&layout.palette[index * 3], 3, dst);
}

// The kept part of one stored row, with the alpha of each pixel when there is an alpha mask.
void convertRow(const Layout& layout, const unsigned char* src, int count, unsigned char* dst,
                unsigned char* alpha) {
    const int bits = layout.bitsPerPixel;
    for (int x = 0; x < count; ++x, dst += 3) {
        if (bits <= 8) {
            const std::size_t bit = static_cast<std::size_t>(x) * bits;
            const unsigned index = (src[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            putIndexed(layout, index, dst);
            continue;
        }
        if (bits == 24) {
            std::copy_n(src + static_cast<std::size_t>(x) * 3, 3, dst);
            continue;
        }
        const uint32_t pixel = bits == 16 ? le16(src + static_cast<std::size_t>(x) * 2)
                                          : le32(src + static_cast<std::size_t>(x) * 4);
        dst[0] = layout.blue.of(pixel);
        dst[1] = layout.green.of(pixel);
        dst[2] = layout.red.of(pixel);
        if (alpha != nullptr) {
            alpha[x] = layout.alpha.of(pixel);
        }
    }
}

DecodeOutcome readRows(PictureStream& stream, const Layout& layout, KeptRegion* region,
                       std::vector<unsigned char>* alpha) {
    // Both factors are checked small, so the row size fits easily.
    const std::size_t stride =
        (static_cast<std::size_t>(layout.width) * layout.bitsPerPixel + 31) / 32 * 4;
    std::vector<unsigned char> row(stride);
    for (int i = 0; i < layout.height; ++i) {
        if (!stream.readAll(row.data(), stride)) {
            return DecodeOutcome::Truncated;
        }
        const int y = layout.bottomUp ? layout.height - 1 - i : i;
        if (unsigned char* kept = region->row(y)) {
            convertRow(layout, row.data(), region->rowWidth(), kept,
                       alpha->empty()
                           ? nullptr
                           : alpha->data() + static_cast<std::size_t>(y) * region->width());
        }
    }
    return DecodeOutcome::Decoded;
}

// Run-length rows: runs of one index (two alternating ones in RLE4), literal runs, and escapes
// for the end of a row, the end of the picture and a jump. Pixels never drawn stay black.
DecodeOutcome readRunLengthRows(PictureStream& stream, const Layout& layout, KeptRegion* region) {
    const bool four = layout.compression == Compression::Rle4;
    int x = 0;
    int stored = 0;  // rows from the bottom
    auto put = [&](unsigned index) {
        if (x < layout.width) {
            unsigned char* kept = region->row(layout.height - 1 - stored);
            if (kept != nullptr && x < region->rowWidth()) {
                putIndexed(layout, index, kept + static_cast<std::size_t>(x) * 3);
            }
            ++x;
        }
    };
    while (stored < layout.height) {
        unsigned char code[2];
        if (!stream.readAll(code, 2)) {
            return DecodeOutcome::Truncated;
        }
        if (code[0] > 0) {
            for (int i = 0; i < code[0]; ++i) {
                put(four ? (i % 2 == 0 ? code[1] >> 4 : code[1] & 15u) : code[1]);
            }
        } else if (code[1] == 0) {
            x = 0;
            ++stored;
        } else if (code[1] == 1) {
            break;
        } else if (code[1] == 2) {
            unsigned char jump[2];
            if (!stream.readAll(jump, 2)) {
                return DecodeOutcome::Truncated;
            }
            x = std::min(x + jump[0], layout.width);
            stored += jump[1];
        } else {
            const int count = code[1];
            const int bytes = four ? (count + 1) / 2 : count;
            unsigned char literal[256];
            // Literal runs are padded to a 16-bit boundary.
            const int padded = bytes + bytes % 2;
            if (!stream.readAll(literal, static_cast<std::size_t>(padded))) {
                return DecodeOutcome::Truncated;
            }
            for (int i = 0; i < count; ++i) {
                put(four ? (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 15u) : literal[i]);
            }
        }
    }
    return DecodeOutcome::Decoded;
}

}  // namespace

DecodeReport decodeBmp(PictureStream& stream, int maxSide, KeptRegion* region) {
    DecodeReport report;
    Layout layout;
    report.outcome = readHeaders(stream, maxSide, &layout, &report);
    if (report.outcome != DecodeOutcome::Decoded) {
        return report;
    }
    // The alpha of every kept pixel decides at the end whether there is transparency at all,
    // so only a picture without alpha can be reduced as it is read.
    const bool withAlpha = layout.alpha.mask != 0 && layout.compression != Compression::Rle8 &&
                           layout.compression != Compression::Rle4;
    if (!region->start(layout.width, layout.height, !withAlpha)) {
        report.outcome = DecodeOutcome::OutOfMemory;
        return report;
    }
    if (layout.compression == Compression::Rle8 || layout.compression == Compression::Rle4) {
        report.outcome = readRunLengthRows(stream, layout, region);
        return report;
    }
    std::vector<unsigned char> alpha;
    if (withAlpha) {
        alpha.assign(static_cast<std::size_t>(region->width()) * region->height(), 255);
    }
    report.outcome = readRows(stream, layout, region, &alpha);
    // A mask that gives every kept pixel no alpha at all was never meant as transparency
    // (writers fill the byte with zeros); otherwise transparent parts show over black.
    const bool transparency =
        std::any_of(alpha.begin(), alpha.end(), [](unsigned char a) { return a != 0; });
    if (report.outcome == DecodeOutcome::Decoded && transparency) {
        for (int y = 0; y < region->height(); ++y) {
            unsigned char* kept = region->row(y);
            const unsigned char* a = &alpha[static_cast<std::size_t>(y) * region->width()];
            for (int x = 0; x < region->width() * 3; ++x) {
                kept[x] = overBlack(kept[x], a[x / 3]);
            }
        }
    }
    return report;
}

}  // namespace varnolt
