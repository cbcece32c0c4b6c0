// Pictures and folders for the tests: encoders and decoders independent of the code under
// test, and a scratch folder that removes itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnolt::testing {

using Bytes = std::vector<unsigned char>;

// width x height pixels of `channels` bytes each (1 grey, 3 RGB, 4 RGBA), rows top first.
struct RawPicture {
    int width = 0;
    int height = 0;
    int channels = 3;
    Bytes pixels;
};

// A picture of distinct colours, so that a swapped channel, row or column shows.
RawPicture patternPicture(int width, int height, int channels = 3);

Bytes encodePng(const RawPicture& picture);
Bytes encodeBmp(const RawPicture& picture);
Bytes encodeJpeg(const RawPicture& picture, int quality = 95);

// Decodes PNG, JPEG, BMP or the first frame of a GIF to RGB; false when it cannot.
bool decodeRgb(const Bytes& file, RawPicture* picture);
// The number of frames in a GIF, 0 when it is not one.
int gifFrameCount(const Bytes& file);

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);

// An empty folder under the system's temporary folder, removed with all it holds.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const;
    // The names in the folder, sorted.
    std::vector<std::string> list() const;

private:
    std::string path_;
};

// FNV-1a 64 of a 1024 x 768 frame given as RGB bytes, written out apart from frameHash.
uint64_t rgbFrameHash(const Bytes& rgb);

}  // namespace varnolt::testing
