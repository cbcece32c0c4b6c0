// Encoders, decoders and scratch folders for the picture-file and varnolt-burn tests.
#include "test_pictures.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Reading from memory, stb leaves its callback fields unset and never reads them; once
// inlined here GCC cannot tell and warns.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace varnolt::testing {
namespace {

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* bytes = static_cast<unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

RawPicture patternPicture(int width, int height, int channels) {
    RawPicture picture{width, height, channels, {}};
    picture.pixels.resize(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p =
                &picture.pixels[(static_cast<std::size_t>(y) * width + x) * channels];
            for (int c = 0; c < channels; ++c) {
                p[c] = static_cast<unsigned char>(x * 7 + y * 13 + c * 85 + (x * y) % 31);
            }
        }
    }
    return picture;
}

Bytes encodePng(const RawPicture& picture) {
    Bytes out;
    stbi_write_png_to_func(appendBytes, &out, picture.width, picture.height, picture.channels,
                           picture.pixels.data(), picture.width * picture.channels);
    return out;
}

Bytes encodeBmp(const RawPicture& picture) {
    Bytes out;
    stbi_write_bmp_to_func(appendBytes, &out, picture.width, picture.height, picture.channels,
                           picture.pixels.data());
    return out;
}

Bytes encodeJpeg(const RawPicture& picture, int quality) {
    Bytes out;
    stbi_write_jpg_to_func(appendBytes, &out, picture.width, picture.height, picture.channels,
                           picture.pixels.data(), quality);
    return out;
}

Bytes exifPayload(int orientation, bool bigEndian) {
    Bytes out = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](unsigned v) {
        const unsigned char hi = static_cast<unsigned char>(v >> 8);
        const unsigned char lo = static_cast<unsigned char>(v);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    auto put32 = [&](uint32_t v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    const unsigned char order = bigEndian ? 'M' : 'I';
    out.insert(out.end(), {order, order});
    put16(42);
    put32(8);  // the first directory right after the header
    put16(2);
    put16(0x0110);  // camera model: ASCII, 4 bytes, held in the entry itself
    put16(2);
    put32(4);
    out.insert(out.end(), {'C', 'a', 'm', 0});
    put16(0x0112);  // orientation: one SHORT, left-aligned in the value field
    put16(3);
    put32(1);
    put16(static_cast<unsigned>(orientation));
    put16(0);
    put32(0);  // no next directory
    return out;
}

Bytes withExifOrientation(const Bytes& jpeg, int orientation, bool bigEndian) {
    const Bytes payload = exifPayload(orientation, bigEndian);
    const std::size_t length = payload.size() + 2;
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                           static_cast<unsigned char>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

bool decodeRgb(const Bytes& file, RawPicture* picture) {
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* rgb = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                         &height, &channels, 3);
    if (rgb == nullptr) {
        return false;
    }
    picture->width = width;
    picture->height = height;
    picture->channels = 3;
    picture->pixels.assign(rgb, rgb + static_cast<std::size_t>(width) * height * 3);
    stbi_image_free(rgb);
    return true;
}

int gifFrameCount(const Bytes& file) {
    int* delays = nullptr;
    int width = 0;
    int height = 0;
    int frames = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_gif_from_memory(file.data(), static_cast<int>(file.size()), &delays,
                                                &width, &height, &frames, &channels, 3);
    if (pixels == nullptr) {
        return 0;
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return frames;
}

Animation gifFrames(const Bytes& file) {
    Animation animation;
    int* delays = nullptr;
    int frames = 0;
    int channels = 0;
    stbi_uc* pixels =
        stbi_load_gif_from_memory(file.data(), static_cast<int>(file.size()), &delays,
                                  &animation.width, &animation.height, &frames, &channels, 3);
    if (pixels == nullptr) {
        return Animation();
    }
    const std::size_t size = static_cast<std::size_t>(animation.width) * animation.height * 3;
    for (int f = 0; f < frames; ++f) {
        animation.frames.emplace_back(pixels + f * size, pixels + (f + 1) * size);
        animation.delaysMs.push_back(delays[f]);
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return animation;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + path);
    }
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

ScratchFolder::ScratchFolder() {
    namespace fs = std::filesystem;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() /
            ("varnolt-burn-test-" + std::to_string(stamp) + "-" + std::to_string(attempt));
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch folder");
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::file(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

std::vector<std::string> ScratchFolder::list() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

uint64_t rgbFrameHash(const Bytes& rgb) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // Little-endian 0x00RRGGBB: blue, green, red, then the zero byte.
        const unsigned char bytes[4] = {rgb[i + 2], rgb[i + 1], rgb[i], 0};
        for (unsigned char b : bytes) {
            hash ^= b;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

}  // namespace varnolt::testing

namespace varnolt::testing {
namespace {

void put32be(Bytes* out, uint32_t v) {
    out->insert(out->end(),
                {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                 static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
}

void put16le(Bytes* out, uint32_t v) {
    out->insert(out->end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
}

void put32le(Bytes* out, uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

void putChunk(Bytes* out, const char* type, const Bytes& data) {
    put32be(out, static_cast<uint32_t>(data.size()));
    std::size_t start = out->size();
    out->insert(out->end(), type, type + 4);
    out->insert(out->end(), data.begin(), data.end());
    put32be(out, crc32(out->data() + start, out->size() - start));
}

}  // namespace

uint32_t crc32(const unsigned char* data, std::size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

Bytes encodePngByHand(const RawPicture& picture, int bitDepth, bool interlaced) {
    const int channels = picture.channels;
    Bytes raw;
    static const int x0[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
    static const int y0[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int sx = interlaced ? x0[pass] : 0, stepX = interlaced ? dx[pass] : 1;
        const int sy = interlaced ? y0[pass] : 0, stepY = interlaced ? dy[pass] : 1;
        if (sx >= picture.width || sy >= picture.height) {
            continue;  // an empty pass has no rows at all
        }
        for (int y = sy; y < picture.height; y += stepY) {
            raw.push_back(0);  // no filter
            for (int x = sx; x < picture.width; x += stepX) {
                for (int c = 0; c < channels; ++c) {
                    const std::size_t at =
                        (static_cast<std::size_t>(y) * picture.width + x) * channels + c;
                    unsigned char v = picture.pixels[at];
                    raw.push_back(v);
                    if (bitDepth == 16) {
                        raw.push_back(v);
                    }
                }
            }
        }
    }
    Bytes zlib = {0x78, 0x01};
    for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        std::size_t size = std::min<std::size_t>(65535, raw.size() - at);
        zlib.push_back(at + size >= raw.size() ? 1 : 0);
        put16le(&zlib, static_cast<uint32_t>(size));
        put16le(&zlib, static_cast<uint32_t>(~size & 0xFFFF));
        zlib.insert(zlib.end(), raw.data() + at, raw.data() + at + size);
        if (raw.empty()) {
            break;
        }
    }
    uint32_t a = 1, b = 0;
    for (unsigned char v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32be(&zlib, b << 16 | a);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(&header, static_cast<uint32_t>(picture.width));
    put32be(&header, static_cast<uint32_t>(picture.height));
    const unsigned char colourType = channels == 1 ? 0 : channels == 3 ? 2 : 6;
    header.insert(header.end(), {static_cast<unsigned char>(bitDepth), colourType, 0, 0,
                                 static_cast<unsigned char>(interlaced ? 1 : 0)});
    putChunk(&png, "IHDR", header);
    putChunk(&png, "IDAT", zlib);
    putChunk(&png, "IEND", {});
    return png;
}

void refreshPngCrcs(Bytes* png) {
    for (std::size_t at = 8; at + 12 <= png->size();) {
        const unsigned char* p = png->data() + at;
        std::size_t length = static_cast<std::size_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (at + 12 + length > png->size()) {
            return;
        }
        uint32_t crc = crc32(p + 4, length + 4);
        for (int i = 0; i < 4; ++i) {
            (*png)[at + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
        }
        at += 12 + length;
    }
}

Bytes bmpAround(int width, int height, int bits, uint32_t compression, const Bytes& palette,
                const Bytes& data) {
    Bytes out = {'B', 'M'};
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(palette.size());
    put32le(&out, offset + static_cast<uint32_t>(data.size()));
    put32le(&out, 0);
    put32le(&out, offset);
    put32le(&out, 40);
    put32le(&out, static_cast<uint32_t>(width));
    put32le(&out, static_cast<uint32_t>(height));
    put16le(&out, 1);
    put16le(&out, static_cast<uint32_t>(bits));
    put32le(&out, compression);
    put32le(&out, static_cast<uint32_t>(data.size()));
    put32le(&out, 2835);
    put32le(&out, 2835);
    put32le(&out, static_cast<uint32_t>(palette.size() / 4));
    put32le(&out, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes encodeBmpForm(const RawPicture& picture, const BmpForm& form) {
    const int channels = picture.channels;
    auto pixel = [&](int x, int y, int c) -> unsigned {
        const unsigned char* p =
            &picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * channels];
        return c < channels ? p[c] : (c == 3 ? 255u : p[0]);
    };
    // The palette: the picture's colours in the order they first appear.
    std::vector<uint32_t> colours;
    auto rgbAt = [&](int x, int y) {
        return pixel(x, y, 0) << 16 | pixel(x, y, 1) << 8 | pixel(x, y, 2);
    };
    if (form.bits <= 8) {
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (std::find(colours.begin(), colours.end(), rgbAt(x, y)) == colours.end()) {
                    colours.push_back(rgbAt(x, y));
                }
            }
        }
        if (colours.size() > (1u << form.bits)) {
            throw std::invalid_argument("too many colours for the palette");
        }
    }
    uint32_t masks[4] = {form.masks[0], form.masks[1], form.masks[2], form.masks[3]};
    if (!form.bitfields) {
        if (form.bits == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
        } else {
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
        }
    }
    auto pack = [&](int x, int y) {
        uint32_t v = 0;
        for (int c = 0; c < 4; ++c) {
            if (masks[c] == 0) {
                continue;
            }
            int shift = 0;
            while ((masks[c] >> shift & 1u) == 0) {
                ++shift;
            }
            uint32_t max = masks[c] >> shift;
            v |= static_cast<uint32_t>((uint64_t{pixel(x, y, c)} * max + 127) / 255) << shift;
        }
        return v;
    };

    Bytes rows;
    const std::size_t stride = (static_cast<std::size_t>(picture.width) * form.bits + 31) / 32 * 4;
    for (int i = 0; i < picture.height; ++i) {
        const int y = form.topDown ? i : picture.height - 1 - i;
        Bytes row(stride, 0);
        for (int x = 0; x < picture.width; ++x) {
            if (form.bits <= 8) {
                unsigned index = static_cast<unsigned>(
                    std::find(colours.begin(), colours.end(), rgbAt(x, y)) - colours.begin());
                std::size_t bit = static_cast<std::size_t>(x) * form.bits;
                row[bit / 8] |= static_cast<unsigned char>(index << (8 - form.bits - bit % 8));
            } else if (form.bits == 24) {
                row[x * 3] = static_cast<unsigned char>(pixel(x, y, 2));
                row[x * 3 + 1] = static_cast<unsigned char>(pixel(x, y, 1));
                row[x * 3 + 2] = static_cast<unsigned char>(pixel(x, y, 0));
            } else {
                uint32_t v = pack(x, y);
                for (int k = 0; k < form.bits / 8; ++k) {
                    row[x * (form.bits / 8) + k] = static_cast<unsigned char>(v >> (8 * k));
                }
            }
        }
        rows.insert(rows.end(), row.begin(), row.end());
    }

    const bool core = form.headerSize == 12;
    if (core && form.bits <= 8) {
        colours.resize(std::size_t{1} << form.bits, 0);  // an OS/2 palette is always full
    }
    Bytes palette;
    for (uint32_t c : colours) {
        palette.insert(palette.end(),
                       {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                        static_cast<unsigned char>(c >> 16)});
        if (!core) {
            palette.push_back(0);
        }
    }
    Bytes info;
    const uint32_t compression = form.bitfields ? 3 : 0;
    put32le(&info, static_cast<uint32_t>(form.headerSize));
    if (core) {
        put16le(&info, static_cast<uint32_t>(picture.width));
        put16le(&info, static_cast<uint32_t>(picture.height));
        put16le(&info, 1);
        put16le(&info, static_cast<uint32_t>(form.bits));
    } else {
        put32le(&info, static_cast<uint32_t>(picture.width));
        put32le(&info, static_cast<uint32_t>(form.topDown ? -picture.height : picture.height));
        put16le(&info, 1);
        put16le(&info, static_cast<uint32_t>(form.bits));
        put32le(&info, compression);
        put32le(&info, static_cast<uint32_t>(rows.size()));
        put32le(&info, 2835);
        put32le(&info, 2835);
        put32le(&info, static_cast<uint32_t>(colours.size()));
        put32le(&info, 0);
        if (form.headerSize > 40) {
            for (uint32_t m : masks) {
                put32le(&info, form.bitfields ? m : 0);
            }
            info.resize(static_cast<std::size_t>(form.headerSize), 0);
        } else if (form.bitfields) {
            for (int c = 0; c < 3; ++c) {
                put32le(&info, masks[c]);  // after the 40-byte header, counted as its own
            }
        }
    }
    Bytes out = {'B', 'M'};
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + palette.size());
    put32le(&out, offset + static_cast<uint32_t>(rows.size()));
    put32le(&out, 0);
    put32le(&out, offset);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

}  // namespace varnolt::testing
