// The sample desktop, burnt when there is neither a screenshot nor a wallpaper: the project's
// samples/desktop.png, compiled into the program so that it needs no data file of its own.
#pragma once

#include <string>

#include "picture_file.h"

namespace varnolt {

// Reads the compiled-in picture whole into *picture (see PictureFile::loadWhole).
bool loadSampleDesktop(PictureFile* picture, const NeededSize& needed, std::string* error);

}  // namespace varnolt
