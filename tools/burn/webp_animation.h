// An animated WebP through libwebp's animation encoder: lossy at a chosen quality or lossless,
// looping, each frame shown at its moment of the burn to the millisecond.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frame_schedule.h"
#include "output_file.h"
#include "picture_fit.h"

struct WebPAnimEncoder;

namespace varnolt {

class WebpAnimation {
public:
    WebpAnimation();
    ~WebpAnimation();
    WebpAnimation(const WebpAnimation&) = delete;
    WebpAnimation& operator=(const WebpAnimation&) = delete;

    // The longest animation a WebP's millisecond timestamps hold, in frames of the burn.
    static int64_t longestBurn();

    // quality: of a lossy WebP, 0 to 100; of a lossless one, the effort spent on its size.
    bool open(const std::string& path, const FrameSchedule& schedule, int width, int height,
              int quality, bool lossless, std::string* error);
    // Adds saved frame k (red, green, blue).
    bool addFrame(const Pixels& frame, int64_t k, std::string* error);
    // Encodes what is left, writes the file and moves it into place. On a failed write errno
    // holds the cause.
    bool finish(std::string* error);
    uint64_t bytesWritten() const { return file_.bytesWritten(); }

private:
    bool failEncoding(std::string* error);

    OutputFile file_;
    std::string path_;
    FrameSchedule schedule_{0, 1};
    int quality_ = 75;
    bool lossless_ = false;
    WebPAnimEncoder* encoder_ = nullptr;
};

}  // namespace varnolt
