// The seam through which the effect receives the desktop it burns: the Windows image canvas
// implements it with a screen capture, the headless tools with a picture file.
#pragma once

namespace varnolt {

class DesktopPicture {
public:
    virtual ~DesktopPicture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Writes width() x height() pixels of 3 bytes (blue, green, red), rows top first with no
    // gap between rows. A picture that holds nothing leaves dst untouched.
    virtual void copyPixelsTo(unsigned char* dst) const = 0;
};

}  // namespace varnolt
