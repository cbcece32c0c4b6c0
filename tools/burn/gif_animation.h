// An animated GIF written frame by frame. Each frame stores only the rectangle around the
// pixels that changed since the frame before, the unchanged ones inside it transparent, with a
// palette of its own for the changed pixels, Floyd-Steinberg dithered where the picture is
// smooth so that gradients do not band; an unchanged pixel keeps the dithered colour it was
// given when it last changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_schedule.h"
#include "output_file.h"
#include "picture_fit.h"

struct gdImageStruct;

namespace varnolt {

class GifAnimation {
public:
    GifAnimation() = default;
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    // Creates the file's temporary stand-in for frames of width x height pixels saved as the
    // schedule says.
    bool open(const std::string& path, const FrameSchedule& schedule, int width, int height,
              std::string* error);
    // Adds saved frame k (red, green, blue), unless the timing leaves it out. On a failed
    // write errno holds the cause.
    bool addFrame(const Pixels& frame, int64_t k, std::string* error);
    // Ends the animation and moves the file into place.
    bool finish(std::string* error);
    uint64_t bytesWritten() const { return file_.bytesWritten(); }

private:
    bool write(gdImageStruct* image, int left, int top, int64_t delayCs, std::string* error);
    // Writes what libgd made and frees it.
    bool writeBytes(void* bytes, int size, std::string* error);

    OutputFile file_;
    std::string path_;
    GifTiming timing_{FrameSchedule(0, 1)};
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> previous_;  // the last frame stored, red, green, blue
    bool begun_ = false;
};

}  // namespace varnolt
