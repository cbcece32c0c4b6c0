// What a run saves its frames to, behind one interface: the PNG frame folder, the animated GIF
// and WebP, the YUV4MPEG2 stream and the raw stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "burn_options.h"
#include "frame_folder.h"
#include "frame_schedule.h"
#include "picture_fit.h"

namespace varnolt {

class FrameOutput {
public:
    FrameOutput() = default;
    FrameOutput(const FrameOutput&) = delete;
    FrameOutput& operator=(const FrameOutput&) = delete;
    virtual ~FrameOutput() = default;

    // Makes what the output writes into: its file's temporary stand-in, or the threads that
    // write the frame files. False with a reason.
    virtual bool open(std::string* error) = 0;
    // Saved frame k, red, green, blue at the saved size. On a failed write returns false with a
    // reason, and errno holds the cause (EPIPE: the reader has gone).
    virtual bool addFrame(const Pixels& frame, int64_t k, std::string* error) = 0;
    // Waits for the frames still being written on threads; false with the first failure's
    // reason, as addFrame.
    virtual bool wait(std::string* /*error*/) { return true; }
    // Completes the output and moves its file into place; false with a reason, as addFrame.
    virtual bool finish(std::string* error) = 0;
    virtual uint64_t bytesWritten() const = 0;
    // The files the output makes, for the summary.
    virtual uint64_t fileCount() const { return 1; }
};

// The outputs the options ask for, not yet open, in the order the command line's checks name
// them: --gif, --webp, --y4m, --raw, then the frame files of --out in the prepared folder,
// written by `cores` threads where more than one is saved.
std::vector<std::unique_ptr<FrameOutput>> makeOutputs(const BurnOptions& options,
                                                      const FrameSchedule& schedule,
                                                      const FrameFolder& folder, int cores);

}  // namespace varnolt
