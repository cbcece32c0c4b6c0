// Reads a PNG or BMP file with stb_image, or a JPEG file with libjpeg, and keeps it in the
// effect's blue-green-red layout, refusing anything truncated, corrupt or too large with a
// reason that names the file.
#include "picture_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#if VARNOLT_READS_JPEG
#include "jpeg_decoder.h"
#endif

// The decoder stays private to this library so that a program linking it may bring its own.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#include <stb_image.h>

namespace varnolt {
namespace {

// Far more than any PNG of kMaxSide x kMaxSide needs; it stops a runaway read of a device.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

enum class Format { Png, Jpeg, Bmp, Unknown };

Format sniffFormat(const std::vector<unsigned char>& bytes) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
        return Format::Png;
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return Format::Jpeg;
    }
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        return Format::Bmp;
    }
    return Format::Unknown;
}

const char* formatName(Format format) {
    switch (format) {
    case Format::Png: return "PNG";
    case Format::Jpeg: return "JPEG";
    case Format::Bmp: return "BMP";
    case Format::Unknown: break;
    }
    return "picture";
}

std::string inQuotes(const std::string& path) { return "'" + path + "'"; }

bool fail(std::string* error, const std::string& reason) {
    if (error != nullptr) {
        *error = reason;
    }
    return false;
}

bool readWholeFile(const std::string& path, std::vector<unsigned char>* bytes,
                   std::string* error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return fail(error, inQuotes(path) + " is a folder, not a picture file");
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        return fail(error, "cannot open " + inQuotes(path) + ": " + std::strerror(errno));
    }
    // Read in chunks rather than trusting a size from the file system: pipes have none.
    std::vector<unsigned char> data;
    const std::size_t chunk = std::size_t{1} << 20;
    for (;;) {
        std::size_t used = data.size();
        if (used > kMaxFileBytes) {
            return fail(error, inQuotes(path) + " is larger than 1 GiB, too large for a picture");
        }
        data.resize(used + chunk);
        std::size_t got = std::fread(data.data() + used, 1, chunk, file.get());
        data.resize(used + got);
        if (got < chunk) {
            break;
        }
    }
    if (std::ferror(file.get())) {
        return fail(error, "cannot read " + inQuotes(path) + ": " + std::strerror(errno));
    }
    *bytes = std::move(data);
    return true;
}

// stb_image reads through these so that a decoder asking for bytes beyond the end of the
// file is noticed: stb would otherwise go on with zeros and pass a cut-off picture as whole.
struct ByteSource {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
    bool wantedPastEnd = false;
};

int readBytes(void* user, char* out, int count) {
    auto* source = static_cast<ByteSource*>(user);
    std::size_t left = source->size - source->pos;
    if (count > 0 && left == 0) {
        source->wantedPastEnd = true;
    }
    std::size_t n = std::min(left, static_cast<std::size_t>(count < 0 ? 0 : count));
    std::memcpy(out, source->data + source->pos, n);
    source->pos += n;
    return static_cast<int>(n);
}

void skipBytes(void* user, int count) {
    auto* source = static_cast<ByteSource*>(user);
    if (count < 0) {
        std::size_t back = static_cast<std::size_t>(-static_cast<long long>(count));
        source->pos -= std::min(back, source->pos);
        return;
    }
    std::size_t left = source->size - source->pos;
    if (static_cast<std::size_t>(count) > left) {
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

std::string tooLarge(const std::string& path, int width, int height) {
    return inQuotes(path) + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; at most " + std::to_string(PictureFile::kMaxSide) + " on a side is accepted";
}

std::string decodeFailure(const std::string& path, Format format, const ByteSource& source) {
    const char* reason = stbi_failure_reason();
    std::string code = reason != nullptr ? reason : "";
    // stb reports a chunk cut short as "outofdata" without reading past the end.
    if (source.wantedPastEnd || code == "outofdata") {
        return inQuotes(path) + " is truncated: the " + formatName(format) +
               " data ends too early";
    }
    if (code == "outofmem") {
        return "not enough memory to decode " + inQuotes(path);
    }
    std::string text = inQuotes(path) + " is not a valid " + formatName(format) + " picture";
    // stb leaves these behind from probing for other formats or from its catch-all; they
    // say nothing about this file.
    if (!code.empty() && code != "bad png sig" && code != "unknown image type") {
        text += " (" + code + ")";
    }
    return text;
}

#if VARNOLT_READS_JPEG
bool decodeJpegFile(const std::string& path, const std::vector<unsigned char>& bytes,
                    int* width, int* height, std::vector<unsigned char>* bgr, std::string* error) {
    JpegPicture picture;
    switch (decodeJpeg(bytes.data(), bytes.size(), PictureFile::kMaxSide, &picture)) {
    case JpegOutcome::Decoded:
        break;
    case JpegOutcome::Truncated:
        return fail(error, inQuotes(path) + " is truncated: the JPEG data ends too early");
    case JpegOutcome::TooLarge:
        return fail(error, tooLarge(path, picture.width, picture.height));
    case JpegOutcome::OutOfMemory:
        return fail(error, "not enough memory to decode " + inQuotes(path));
    case JpegOutcome::Corrupt:
        return fail(error, inQuotes(path) + " is not a valid JPEG picture" +
                               (picture.detail.empty() ? "" : " (" + picture.detail + ")"));
    }
    *width = picture.width;
    *height = picture.height;
    *bgr = std::move(picture.bgr);
    return true;
}
#endif

bool decodeWithStb(const std::string& path, Format format,
                   const std::vector<unsigned char>& bytes, int* width, int* height,
                   std::vector<unsigned char>* bgr, std::string* error) {
    // The header first, so that the size is refused before anything large is allocated.
    int channels = 0;
    ByteSource header{bytes.data(), bytes.size()};
    if (!stbi_info_from_callbacks(&kCallbacks, &header, width, height, &channels)) {
        return fail(error, decodeFailure(path, format, header));
    }
    if (*width <= 0 || *height <= 0 || *width > PictureFile::kMaxSide ||
        *height > PictureFile::kMaxSide) {
        return fail(error, tooLarge(path, *width, *height));
    }

    ByteSource body{bytes.data(), bytes.size()};
    int decodedWidth = 0;
    int decodedHeight = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> rgba(
        stbi_load_from_callbacks(&kCallbacks, &body, &decodedWidth, &decodedHeight, &channels,
                                 4),
        &stbi_image_free);
    if (!rgba || body.wantedPastEnd) {
        return fail(error, decodeFailure(path, format, body));
    }
    if (decodedWidth != *width || decodedHeight != *height) {
        return fail(error, inQuotes(path) + " is not a valid " + formatName(format) +
                               " picture (its size changes while it is read)");
    }

    // Both sides are at most kMaxSide, so the product fits in 32 bits; the check keeps it so.
    static_assert(std::size_t(PictureFile::kMaxSide) * PictureFile::kMaxSide * 3 <=
                      std::size_t{0xFFFFFFFFu},
                  "picture size must fit a 32-bit size_t");
    std::size_t pixelCount = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
    try {
        bgr->resize(pixelCount * 3);
    } catch (const std::bad_alloc&) {
        return fail(error, "not enough memory to decode " + inQuotes(path));
    }
    // Transparent parts are shown over black, the colour of the burnt holes, rather than with
    // whatever colour a transparent pixel happens to store.
    const stbi_uc* src = rgba.get();
    unsigned char* dst = bgr->data();
    for (std::size_t i = 0; i < pixelCount; ++i, src += 4, dst += 3) {
        unsigned alpha = src[3];
        dst[0] = static_cast<unsigned char>((src[2] * alpha + 127) / 255);
        dst[1] = static_cast<unsigned char>((src[1] * alpha + 127) / 255);
        dst[2] = static_cast<unsigned char>((src[0] * alpha + 127) / 255);
    }
    return true;
}

}  // namespace

bool PictureFile::readsJpeg() { return VARNOLT_READS_JPEG != 0; }

bool PictureFile::load(const std::string& path, std::string* error) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, &bytes, error)) {
        return false;
    }
    if (bytes.empty()) {
        return fail(error, inQuotes(path) + " is empty");
    }
    Format format = sniffFormat(bytes);
    if (format == Format::Unknown) {
        return fail(error, inQuotes(path) + " is not a PNG, JPEG or BMP picture");
    }
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    if (format == Format::Jpeg) {
#if VARNOLT_READS_JPEG
        if (!decodeJpegFile(path, bytes, &width, &height, &pixels, error)) {
            return false;
        }
#else
        return fail(error, inQuotes(path) + " is a JPEG picture, which this build cannot read");
#endif
    } else if (!decodeWithStb(path, format, bytes, &width, &height, &pixels, error)) {
        return false;
    }
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
    return true;
}

void PictureFile::copyPixelsTo(unsigned char* dst) const {
    if (!pixels_.empty()) {
        std::memcpy(dst, pixels_.data(), pixels_.size());
    }
}

}  // namespace varnolt
