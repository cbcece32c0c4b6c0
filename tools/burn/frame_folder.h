// The folder of PNG frames: the names of this run's frames, and the frame files that an
// earlier run left there, which this run would not replace and so would mix with its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "burn_options.h"
#include "file_identity.h"
#include "frame_schedule.h"

namespace varnolt {

class FrameFolder {
public:
    FrameFolder() = default;
    FrameFolder(const FrameFolder&) = delete;
    FrameFolder& operator=(const FrameFolder&) = delete;
    ~FrameFolder();

    // Makes sure dir can take the frames (making it, not its parents, when it is missing), locks
    // it for this run against other runs, removes what killed runs left, and lists the frame
    // files in it that this run does not write. False with a reason when it cannot be used.
    bool prepare(const std::string& dir, const FrameSchedule& schedule, Numbering numbering,
                 std::string* error);
    bool created() const { return created_; }
    const std::string& dir() const { return dir_; }
    // Frame k's file, numbered k by steps or by its place among the saved frames. Numbers are
    // padded to the width of the last one (at least five digits), so that they sort in order.
    std::string pathOf(int64_t k) const;
    // The frame files of an earlier run that this run would not write, by name, sorted.
    const std::vector<std::string>& strayFrames() const { return stray_; }
    // Whether the path is, or would become, one of the folder's frame files: this run's or an
    // earlier run's.
    bool holds(const std::string& path) const;
    bool holds(const FileIdentity& identity) const;
    bool removeStrayFrames(std::string* error);

private:
    std::string dir_;
    FrameSchedule schedule_{0, 1};
    Numbering numbering_ = Numbering::Steps;
    std::size_t digits_ = 5;
    bool created_ = false;
    int lock_ = -1;  // the folder, open and locked while this run writes into it
    FileIdentity folder_;
    std::vector<std::string> stray_;
    std::vector<FileIdentity> existing_;  // every frame file found, this run's names too
};

// Whether a file name has the form of a frame file, frame-DIGITS.png.
bool isFrameFileName(const std::string& name);

}  // namespace varnolt
