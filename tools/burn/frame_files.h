// Saving frames one by one: as PNG files through libpng and as a raw stream of pixels.
#pragma once

#include <cstdint>
#include <string>

#include "output_file.h"
#include "picture_fit.h"

namespace varnolt {

// Writes the frame (red, green, blue) as an 8-bit RGB PNG at libpng's default compression; the
// file appears only once complete. *bytes gets its size. On failure errno holds the cause.
bool writeFramePng(const Pixels& frame, const std::string& path, uint64_t* bytes,
                   std::string* error);

// Frames back to back, red, green, blue, rows top first, with nothing before or between them:
// what a video tool reads as raw rgb24 of the frame's size.
class RawStream {
public:
    bool open(const std::string& path, std::string* error) { return file_.open(path, error); }
    bool addFrame(const Pixels& frame, std::string* error) {
        return file_.write(frame.bytes.data(), frame.bytes.size(), error);
    }
    bool finish(std::string* error) { return file_.commit(error); }
    uint64_t bytesWritten() const { return file_.bytesWritten(); }

private:
    OutputFile file_;
};

}  // namespace varnolt
