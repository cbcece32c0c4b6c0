// The frames as a YUV4MPEG2 stream, which ffmpeg, x264 and video players read without being
// told the size or the rate: a header line, then each frame after a FRAME line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame_schedule.h"
#include "output_file.h"
#include "picture_fit.h"

namespace varnolt {

class Y4mStream {
public:
    // Frames of width x height at 60/K frames a second: 4:2:0 where both sides are even, what
    // encoders and players take by default, and 4:4:4 otherwise; BT.601 colours, limited range,
    // the convention of untagged video.
    bool open(const std::string& path, const FrameSchedule& schedule, int width, int height,
              std::string* error);
    bool addFrame(const Pixels& frame, std::string* error);
    bool finish(std::string* error) { return file_.commit(error); }
    uint64_t bytesWritten() const { return file_.bytesWritten(); }
    bool subsampled() const { return subsampled_; }

private:
    OutputFile file_;
    bool subsampled_ = false;
    std::vector<unsigned char> planes_;
};

}  // namespace varnolt
