// A desktop picture read from a PNG, JPEG or BMP file, for the headless tools and the tests
// that burn a known picture instead of a screen capture.
#pragma once

#include <string>
#include <vector>

#include "desktop_picture.h"

namespace varnolt {

class PictureFile final : public DesktopPicture {
public:
    // The largest width or height accepted: far above any screen, and small enough that the
    // decoded picture and the effect's copy of it fit in a 32-bit process.
    static constexpr int kMaxSide = 16384;

    // Whether this build decodes JPEG: the Windows build, which only reads the project's own
    // samples, has no JPEG library and refuses JPEG files.
    static bool readsJpeg();

    // Reads and decodes the file. On failure returns false, puts a one-line reason that names
    // the file into *error, and leaves the picture as it was.
    bool load(const std::string& path, std::string* error);

    int width() const override { return width_; }
    int height() const override { return height_; }
    void copyPixelsTo(unsigned char* dst) const override;

    // The decoded pixels, 3 bytes each in the order blue, green, red, rows top first.
    const std::vector<unsigned char>& pixels() const { return pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> pixels_;
};

}  // namespace varnolt
