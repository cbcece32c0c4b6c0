// The seam through which the effect receives the desktop it burns: the Windows image canvas
// implements it with a screen capture, the headless tools with pixels already in memory.
#pragma once

#include <cstddef>
#include <cstring>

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

// A desktop held in memory in that same layout (a picture file read by the loader, a fitted
// photo); it only points at the pixels, which must outlive it.
class DesktopPixels final : public DesktopPicture {
public:
    DesktopPixels(int width, int height, const unsigned char* pixels)
        : width_(pixels != nullptr && width > 0 && height > 0 ? width : 0),
          height_(width_ > 0 ? height : 0),
          pixels_(pixels) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    void copyPixelsTo(unsigned char* dst) const override {
        if (width_ > 0) {
            std::memcpy(dst, pixels_, static_cast<std::size_t>(width_) * height_ * 3);
        }
    }

private:
    int width_;
    int height_;
    const unsigned char* pixels_;
};

}  // namespace varnolt
