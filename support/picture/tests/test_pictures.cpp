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
    stbi_uc* pixels = stbi_load_gif_from_memory(file.data(), static_cast<int>(file.size()),
                                                &delays, &width, &height, &frames, &channels, 3);
    if (pixels == nullptr) {
        return 0;
    }
    stbi_image_free(pixels);
    stbi_image_free(delays);
    return frames;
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
        fs::path candidate = fs::temp_directory_path() /
                             ("varnolt-burn-test-" + std::to_string(stamp) + "-" +
                              std::to_string(attempt));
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
