// libFuzzer over the picture loader: any bytes must give either a picture within the kept
// region or one line that names the file, never a crash, a leak or undefined behaviour.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "picture_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;  // fmemopen refuses an empty buffer; the empty file has its own test
    }
    std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (file == nullptr) {
        return 0;
    }
    varnolt::PictureFile picture;
    std::string error;
    if (picture.load(file, "input", &error)) {
        if (picture.width() <= 0 || picture.width() > 1024 || picture.height() <= 0 ||
            picture.height() > 768 ||
            picture.pixels().size() !=
                static_cast<size_t>(picture.width()) * picture.height() * 3) {
            __builtin_trap();
        }
    } else if (error.find("'input'") == std::string::npos ||
               error.find('\n') != std::string::npos) {
        __builtin_trap();
    }
    std::fclose(file);
    return 0;
}
