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

// The JPEG with an Exif segment (APP1, right after the start marker) whose first image
// directory holds a camera model and then the orientation tag; in Motorola byte order if asked.
Bytes withExifOrientation(const Bytes& jpeg, int orientation, bool bigEndian = false);
// The payload of such a segment, without its marker and length: "Exif", the TIFF header and
// the directory.
Bytes exifPayload(int orientation, bool bigEndian);

// A PNG written by hand, its image data in stored deflate blocks: 8 or 16 bits a sample (16-bit
// samples are v * 257, so that they scale back to v), grey, RGB or RGBA, Adam7 if asked.
Bytes encodePngByHand(const RawPicture& picture, int bitDepth, bool interlaced);
// The CRC-32 of PNG's chunks, for a test that alters one.
uint32_t crc32(const unsigned char* data, std::size_t size);
// Recomputes every chunk's CRC, for a test that changes a chunk on purpose.
void refreshPngCrcs(Bytes* png);

// The forms of BMP a reader meets; the picture's colours must fit the form (at most 2^bits
// colours for a palette, and for 16 bits channel values that its masks' levels hold, rounded).
struct BmpForm {
    int bits = 24;
    int headerSize = 40;  // 12 (OS/2), 40, or 124 (masks inside the header)
    bool topDown = false;
    bool bitfields = false;            // masks below instead of the default layout (16 and 32 bits)
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};
Bytes encodeBmpForm(const RawPicture& picture, const BmpForm& form);
// A BMP of the given header fields around pixel data written by hand (RLE data, damage).
Bytes bmpAround(int width, int height, int bits, uint32_t compression, const Bytes& palette,
                const Bytes& data);

// A JPEG of 4-channel ink amounts (cyan, magenta, yellow, black per pixel, 255 most ink),
// stored as CMYK or YCCK with Adobe's marker and its inverted channels, or as plain CMYK.
// Only where libjpeg is found.
enum class InkForm { AdobeCmyk, AdobeYcck, PlainCmyk };
Bytes encodeInkJpeg(int width, int height, const Bytes& ink, InkForm form);
// A progressive JPEG of an RGB picture, likewise only where libjpeg is found.
Bytes encodeProgressiveJpeg(const RawPicture& picture);

// Decodes PNG, JPEG, BMP or the first frame of a GIF to RGB; false when it cannot.
bool decodeRgb(const Bytes& file, RawPicture* picture);
// The number of frames in a GIF, 0 when it is not one.
int gifFrameCount(const Bytes& file);
// An animation's frames as shown, each RGB over the whole canvas, and how long each shows.
struct Animation {
    int width = 0;
    int height = 0;
    std::vector<Bytes> frames;
    std::vector<int> delaysMs;
};
// A GIF's frames, each drawn over the ones before; empty when it is not a GIF.
Animation gifFrames(const Bytes& file);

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
