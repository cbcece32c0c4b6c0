// Saving effect frames (1024 x 768, 0x00RRGGBB) as PNG files and as an animated GIF.
#pragma once

#include <cstdint>
#include <string>

#include "output_file.h"

struct gdImageStruct;

namespace varnolt {

// Writes the frame as an 8-bit RGB PNG; the file appears only once complete.
bool writeFramePng(const uint32_t* frame, const std::string& path, std::string* error);

// An animated GIF written frame by frame, each frame with its own 256-colour palette.
class GifAnimation {
public:
    GifAnimation() = default;
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;
    ~GifAnimation();

    // Creates the file's temporary stand-in; delayCs is the time each frame shows, in 1/100 s.
    bool open(const std::string& path, int delayCs, std::string* error);
    bool addFrame(const uint32_t* frame, std::string* error);
    // Ends the animation and moves the file into place.
    bool finish(std::string* error);

private:
    OutputFile file_;
    std::string path_;
    gdImageStruct* trueColour_ = nullptr;
    int delayCs_ = 0;
    bool begun_ = false;
};

}  // namespace varnolt
