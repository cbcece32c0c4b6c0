// A desktop picture read from a PNG, JPEG or BMP file, for the headless tools and the tests
// that burn a known picture instead of a screen capture. Only the top-left 1024 x 768 pixels,
// all the effect shows, are kept: a larger picture takes no more memory than that.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace varnolt {

// A plain picture: it knows nothing of what shows it (the effect takes it through a
// DesktopPixels over pixels()).
class PictureFile {
public:
    // The largest width or height accepted: far above any screen or camera, and a bound on
    // the decoders' row buffers, since the whole picture is never held.
    static constexpr int kMaxSide = 16384;

    // Whether this build decodes JPEG: the Windows build, which only reads the project's own
    // samples, has no JPEG library and refuses JPEG files.
    static bool readsJpeg();
    // Whether this build decodes PNG with libpng, which checks every CRC and checksum and reads
    // 16-bit and interlaced pictures up to kMaxSide; the Windows build has a minimal decoder
    // for the project's own samples.
    static bool checksPngData();

    // Reads and decodes the file. On failure returns false, puts a one-line reason that names
    // the file into *error, and leaves the picture as it was.
    bool load(const std::string& path, std::string* error);
    // The same for a file already open, read from where it stands; `name` names it in errors.
    bool load(std::FILE* file, const std::string& name, std::string* error);

    // The kept region's size: the picture's own, at most 1024 x 768.
    int width() const { return width_; }
    int height() const { return height_; }
    // The kept pixels, 3 bytes each in the order blue, green, red, rows top first; empty
    // before a picture has been read.
    const std::vector<unsigned char>& pixels() const { return pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> pixels_;
};

}  // namespace varnolt
