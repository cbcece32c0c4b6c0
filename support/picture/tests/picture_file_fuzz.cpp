// libFuzzer over the picture loader: any bytes must give either a picture within the kept
// region, or read whole a picture within the loader's bounds, or one line that names the file;
// never a crash, a leak or undefined behaviour.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;  // fmemopen refuses an empty buffer; the empty file has its own test
    }
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    auto check = [](bool loaded, const varnolt::PictureFile& picture, int maxWidth, int maxHeight,
                    const std::string& error) {
        if (loaded) {
            if (picture.width() <= 0 || picture.width() > maxWidth || picture.height() <= 0 ||
                picture.height() > maxHeight ||
                picture.pixels().size() !=
                    static_cast<size_t>(picture.width()) * picture.height() * 3) {
                __builtin_trap();
            }
        } else if (error.find("'input'") == std::string::npos ||
                   error.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    };
    varnolt::PictureFile picture;
    std::string error;
    check(picture.load(file, "input", &error), picture, 1024, 768, error);
    // Read whole as for fitting into a frame, which shrinks a JPEG while decoding.
    std::rewind(file);
    varnolt::PictureFile whole;
    const varnolt::NeededSize needed = [](int w, int h) {
        return std::pair{std::min(w, 512), std::min(h, 384)};
    };
    const int side = varnolt::PictureFile::kMaxSide;
    check(whole.loadWhole(file, "input", needed, &error), whole, side, side, error);
    std::fclose(file);
    return 0;
}
