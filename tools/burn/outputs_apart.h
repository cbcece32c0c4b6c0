// The check that a run's outputs are apart: none of them is the picture burnt, a frame file of
// the folder, or another output under a second name.
#pragma once

#include <string>
#include <vector>

#include "file_identity.h"
#include "frame_folder.h"

namespace varnolt {

// An output file as the command line names it: the option ("--gif") and the path given.
struct NamedOutput {
    const char* option;
    const std::string& path;
};

// Refuses an output that is the picture, one of the frame files, or another output: writing
// it would destroy what the run reads or what it wrote a moment before. picture and folder may
// be null (a picture of no known identity, no frame folder). False with the reason.
bool checkOutputsApart(const std::vector<NamedOutput>& outputs, const FileIdentity* picture,
                       const FrameFolder* folder, std::string* error);

}  // namespace varnolt
