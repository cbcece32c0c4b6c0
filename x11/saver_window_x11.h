// One window that burns: its effect, the desktop it burns, and the presentation of the frame
// into the window (MIT-SHM or plain images; RENDER's bilinear scaling on the server, or
// nearest-neighbour scaling on the client where RENDER is missing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

#include "burn_effect.h"
#include "frame_view.h"
#include "picture_fit.h"
#include "x_display_x11.h"

namespace varnolt {

// What the display offers, asked once.
struct DisplayExtensions {
    bool sharedMemory = false;
    int sharedMemoryEvent = -1;  // the event code of ShmCompletion
    bool render = false;
    bool renderPad = false;  // RENDER 0.10: edges padded when scaling
};
DisplayExtensions queryExtensions(Display* display);

class SaverWindow {
public:
    SaverWindow(Display* display, DisplayExtensions& extensions, const WindowShape& shape,
                Pixels desktop, const CoolingMap& cooling);
    ~SaverWindow();
    SaverWindow(const SaverWindow&) = delete;
    SaverWindow& operator=(const SaverWindow&) = delete;

    Window window() const { return shape_.window; }
    // Whether drawable is the window or the pixmap it is drawn through (ShmCompletion names
    // the one the image went to).
    bool draws(Drawable drawable) const {
        return drawable == shape_.window || (pixmap_ != 0 && drawable == pixmap_);
    }
    const FrameView& view() const { return view_; }
    int64_t frameNumber() const { return frameNumber_; }

    // Starts the burn from the desktop: the next frame shown is frame 0.
    void restart();
    // Whether the last frame put into the window has been read by the server, so that the
    // image may be written again.
    bool ready() const { return !pendingCompletion_; }
    // Shows the next frame (rendering it first unless it is frame 0).
    void showNextFrame();
    // Shows the frame last shown again (after an Expose, a resize).
    void showAgain();
    // The window's new size: a new view of the frame; the burn goes on.
    void resize(int width, int height);
    // The server has read the shared image (its ShmCompletion event for this window).
    void putCompleted() { pendingCompletion_ = false; }
    // Lets go of the shared memory segment; nothing may be shown afterwards.
    void detachSharedMemory();

    // The window's state as its events tell it.
    bool mapped = true;
    bool obscured = false;

private:
    // The image the frame goes through, of the given size, in shared memory where it can be.
    void createImage(int width, int height);
    void destroyImage();
    // What scales the frame's box to the window: a pixmap and RENDER, or the samples.
    void createScaling();
    void destroyScaling();
    uint32_t* frame() {
        return direct_ ? reinterpret_cast<uint32_t*>(image_->data) : frame_.data();
    }
    void putFrame();

    Display* display_;
    DisplayExtensions& extensions_;
    WindowShape shape_;
    Pixels desktop_;
    CoolingMap cooling_;
    std::unique_ptr<BurnEffect> effect_;
    // The frame, unless the effect draws it straight into the image (direct_).
    std::vector<uint32_t> frame_;
    int64_t frameNumber_ = -1;  // the frame drawn last, -1 before restart()

    RowConverter convert_ = nullptr;
    // The window takes the frame's own pixels and the server scales: the image is the whole
    // frame, the effect draws into it, and only the box is sent.
    bool direct_ = false;
    XRenderPictFormat* renderFormat_ = nullptr;
    FrameView view_;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    XShmSegmentInfo segment_{};
    bool shared_ = false;
    bool pendingCompletion_ = false;
    // Server-side scaling: the frame's box in a pixmap, composited into the window.
    Pixmap pixmap_ = 0;
    Picture pixmapPicture_ = 0;
    Picture windowPicture_ = 0;
    // Client-side scaling.
    bool clientScaled_ = false;
    NearestSamples samples_;
    std::vector<uint32_t> scaledRow_;
};

}  // namespace varnolt
