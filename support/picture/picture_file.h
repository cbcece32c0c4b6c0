// A desktop picture read from a PNG, JPEG or BMP file, for the headless tools and the tests
// that burn a known picture instead of a screen capture. Either only the top-left 1024 x 768
// pixels, all the screen saver shows of a desktop, are kept, so that a larger picture takes no
// more memory than that; or the whole picture, turned upright, for a caller that scales it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace varnolt {

// What a whole picture is read for: given its upright size, the smallest upright size its
// reader still needs, so that a decoder able to shrink while decoding (JPEG's scaled decoding)
// may go down to it. An empty function asks for the picture at its full size.
using NeededSize = std::function<std::pair<int, int>(int uprightWidth, int uprightHeight)>;

// Plain data, knowing nothing of what shows it: a reader that burns or scales it takes
// pixels() into a type of its own.
class PictureFile {
public:
    // The largest width or height accepted: far above any screen or camera, and a bound on
    // the decoders' row buffers, since only the top-left region is held unless the whole
    // picture is asked for.
    static constexpr int kMaxSide = 16384;

    // Whether this build decodes JPEG: the Windows build, which only reads the project's own
    // samples, has no JPEG library and refuses JPEG files.
    static bool readsJpeg();
    // Whether this build decodes PNG with libpng, which checks every CRC and checksum and reads
    // 16-bit and interlaced pictures up to kMaxSide; the Windows build has a minimal decoder
    // for the project's own samples.
    static bool checksPngData();

    // Reads and decodes the file and keeps its top-left region, as stored (a JPEG's Exif
    // orientation is not applied: the saver shows a desktop as it is). On failure returns
    // false, puts a one-line reason that names the file into *error, and leaves the picture as
    // it was.
    bool load(const std::string& path, std::string* error);
    // The same for a file already open, read from where it stands; `name` names it in errors.
    bool load(std::FILE* file, const std::string& name, std::string* error);
    // Reads the whole picture and turns it upright by its Exif orientation; a JPEG may come
    // out shrunk by up to 8 but never below what `needed` asks for. A PNG or BMP of more than
    // 64 megapixels is reduced as it is read, each block of 2 x 2 pixels (or more) averaged
    // into one; one that cannot be read so (interlaced, or with transparency), or a JPEG still
    // larger after its shrinking, is refused.
    bool loadWhole(const std::string& path, const NeededSize& needed, std::string* error);
    bool loadWhole(std::FILE* file, const std::string& name, const NeededSize& needed,
                   std::string* error);

    // The kept size: the picture's own, at most 1024 x 768 for the top-left region.
    int width() const { return width_; }
    int height() const { return height_; }
    // The kept pixels, 3 bytes each in the order blue, green, red, rows top first; empty
    // before a picture has been read.
    const std::vector<unsigned char>& pixels() const { return pixels_; }
    // The whole picture's size as the file gives it, before any shrinking or cropping, the
    // same way round as width() and height().
    int fullWidth() const { return fullWidth_; }
    int fullHeight() const { return fullHeight_; }
    // The Exif orientation the file gives (1 to 8; 1, upright, when it gives none).
    int orientation() const { return orientation_; }
    // Whether the file carries a camera's Exif segment: a photo rather than a desktop.
    bool hasExif() const { return exif_; }

private:
    bool read(std::FILE* file, const std::string& name, bool whole, const NeededSize& needed,
              std::string* error);
    bool open(const std::string& path, bool whole, const NeededSize& needed, std::string* error);

    int width_ = 0;
    int height_ = 0;
    int fullWidth_ = 0;
    int fullHeight_ = 0;
    int orientation_ = 1;
    bool exif_ = false;
    std::vector<unsigned char> pixels_;
};

}  // namespace varnolt
