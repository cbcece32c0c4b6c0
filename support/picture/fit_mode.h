// How a picture is brought to the effect's 1024 x 768 frame.
#pragma once

namespace varnolt {

enum class Fit {
    Crop,     // its top-left 1024 x 768 pixels as stored, as the screen saver sees a desktop
    Contain,  // scaled to fit inside the frame, upright, black bars around it
    Cover,    // scaled to fill the frame, upright, its middle kept
};

}  // namespace varnolt
