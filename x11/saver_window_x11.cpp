// Presenting the frame into one window.
#include "saver_window_x11.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <cstdlib>

#include <X11/Xutil.h>

namespace varnolt {

// Each offer is tested on its own, so RENDER can be found without shared memory and the other way
// round. The two environment variables switch an offer off merely by being set; their value is not
// read, so an empty one counts too.
DisplayExtensions queryExtensions(Display* display) {
    DisplayExtensions extensions;
    // A remote display has no shared memory with this process; Xlib answers false for it.
    if (XShmQueryExtension(display) != 0) {
        extensions.sharedMemory = true;
        // Extension event codes are handed out by the server at run time, so the code to compare
        // with an event's type is the base plus the extension's own number.
        extensions.sharedMemoryEvent = XShmGetEventBase(display) + ShmCompletion;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (getenv("VARNOLT_NO_RENDER") == nullptr &&
        XRenderQueryExtension(display, &eventBase, &errorBase) != 0 &&
        XRenderQueryVersion(display, &major, &minor) != 0) {
        extensions.render = major > 0 || minor >= 6;  // transforms and filters
        extensions.renderPad = major > 0 || minor >= 10;
    }
    if (getenv("VARNOLT_NO_SHM") != nullptr) {
        extensions.sharedMemory = false;
    }
    return extensions;
}

// Prepares image and scaling but burns nothing yet: frameNumber_ stays -1 until restart() has set
// up the effect and a frame has been shown.
SaverWindow::SaverWindow(Display* display, DisplayExtensions& extensions, const WindowShape& shape,
                         Pixels desktop, const CoolingMap& cooling)
    : display_(display),
      extensions_(extensions),
      shape_(shape),
      desktop_(std::move(desktop)),
      cooling_(cooling),
      effect_(std::make_unique<BurnEffect>()),
      convert_(chooseWindowConverter(shape.format)),
      view_(viewOf(shape.width, shape.height)) {
    mapped = shape.viewable;
    gc_ = XCreateGC(display_, shape_.window, 0, nullptr);
    // Null when RENDER is absent or has no format for this visual; createScaling() then falls back
    // to client scaling.
    renderFormat_ = extensions_.render ? XRenderFindVisualFormat(display_, shape_.visual) : nullptr;
    const PixelFormat& format = shape_.format;
    // The effect's pixels can go out unconverted only if the window's layout is exactly 0xRRGGBB
    // in 32 bits. The RENDER format is required too, because client scaling has to read from a
    // separate frame; so direct_ and clientScaled_ are never both true.
    direct_ = format.depth == 24 && format.bitsPerPixel == 32 && format.redMask == 0xff0000 &&
              format.greenMask == 0xff00 && format.blueMask == 0xff && renderFormat_ != nullptr;
    if (direct_) {
        createImage(kFrameWidth, kFrameHeight);
        // A row of the image is a row of the frame, or the effect cannot draw into it.
        direct_ = image_ != nullptr && image_->bytes_per_line == kFrameWidth * 4;
        if (!direct_) {
            destroyImage();
        }
    }
    if (!direct_) {
        frame_.assign(kFramePixels, 0);
    }
    // Must come after direct_ is settled: for a window that is not direct, this is where the image
    // is created.
    createScaling();
}

SaverWindow::~SaverWindow() {
    destroyScaling();
    destroyImage();
    if (gc_ != nullptr) {
        XFreeGC(display_, gc_);
    }
}

// The new effect prepares the frame from desktop_, which is kept for the window's life so that the
// burn can start over. Setting the number to -1 makes showNextFrame() put this frame out as it is.
void SaverWindow::restart() {
    if (frame() == nullptr) {
        return;
    }
    effect_ = std::make_unique<BurnEffect>();
    effect_->init(frame(), DesktopPixels(desktop_.width, desktop_.height, desktop_.bytes.data()),
                  cooling_);
    frameNumber_ = -1;
}

// Going from -1 to 0 skips rendering; from 0 to 1 renders once first. It does not check ready()
// itself, so the caller must, or a shared image could be overwritten while the server reads it.
void SaverWindow::showNextFrame() {
    if (image_ == nullptr) {
        return;
    }
    if (frameNumber_ >= 0) {
        effect_->renderFrame(frame());
    }
    ++frameNumber_;
    putFrame();
}

void SaverWindow::showAgain() {
    if (frameNumber_ >= 0) {
        putFrame();
    }
}

// The burn survives because the frame's pixels do: in direct mode they are in the image, which is
// kept, otherwise in frame_, and the image is rebuilt for the new box. The old scaling goes first,
// since createScaling() overwrites its handles.
void SaverWindow::resize(int width, int height) {
    if (width == shape_.width && height == shape_.height) {
        return;
    }
    shape_.width = width;
    shape_.height = height;
    destroyScaling();
    if (!direct_) {
        destroyImage();
    }
    view_ = viewOf(width, height);
    createScaling();
}

// Tries shared memory, then a plain image. If neither can be created, image_ stays null, and
// showNextFrame() and putFrame() return without drawing.
void SaverWindow::createImage(int width, int height) {
    const auto depth = static_cast<unsigned>(shape_.format.depth);
    if (extensions_.sharedMemory) {
        image_ = XShmCreateImage(display_, shape_.visual, depth, ZPixmap, nullptr, &segment_,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image_ != nullptr) {
            // The size comes from bytes_per_line, not from the width, since rows may be padded;
            // that is why the image is created before its memory.
            segment_.shmid =
                shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height,
                       IPC_CREAT | 0600);
            void* address = segment_.shmid >= 0 ? shmat(segment_.shmid, nullptr, 0) : nullptr;
            if (address != nullptr && address != reinterpret_cast<void*>(-1)) {
                segment_.shmaddr = image_->data = static_cast<char*>(address);
                segment_.readOnly = False;
                // A refused attach arrives as an X error, not as a return value, and an untrapped
                // one would by default end the process.
                XErrorTrap trap(display_);
                XShmAttach(display_, &segment_);
                shared_ = !trap.failed();
                // Marked for removal at once: it goes when the last process detaches, also
                // when this one is killed.
                shmctl(segment_.shmid, IPC_RMID, nullptr);
                if (!shared_) {
                    shmdt(segment_.shmaddr);
                }
            } else if (segment_.shmid >= 0) {
                shmctl(segment_.shmid, IPC_RMID, nullptr);
            }
            // extensions_ refers to the caller's struct, so turning shared memory off here also
            // spares later windows that use the same struct the attempt.
            if (!shared_) {
                image_->data = nullptr;
                XDestroyImage(image_);
                image_ = nullptr;
                // The server cannot reach this process's memory (a display on another
                // machine, or one that refuses): plain images from now on.
                extensions_.sharedMemory = false;
            }
        }
    }
    if (image_ == nullptr) {
        // Rows are padded to 32 bits and Xlib works out their length: 5 pixels of 16 bits take 10
        // bytes, padded to 12.
        image_ = XCreateImage(display_, shape_.visual, depth, ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image_ == nullptr) {
            return;
        }
        // The converters write least significant byte first; Xlib swaps for a server that
        // wants the other order.
        image_->byte_order = LSBFirst;
        image_->bitmap_bit_order = LSBFirst;
        // Xlib picks the image's pixel routines from its fields, so this has to follow the change
        // of byte order.
        XInitImage(image_);
        // Allocated with calloc because XDestroyImage releases the data of a plain image with
        // free.
        image_->data = static_cast<char*>(
            std::calloc(static_cast<std::size_t>(image_->bytes_per_line) * height, 1));
    }
}

// A shared image is already gone after the first call, which nulls image_; what is left to destroy
// here is a plain one.
void SaverWindow::destroyImage() {
    detachSharedMemory();
    if (image_ != nullptr) {
        XDestroyImage(image_);
        image_ = nullptr;
    }
}

// Picks one of three paths: no scaling, with the image put straight into the window; RENDER,
// through a pixmap; or client scaling, with the image already at window size.
void SaverWindow::createScaling() {
    const bool scaled = view_.scaled();
    XRenderPictFormat* format = scaled ? renderFormat_ : nullptr;
    clientScaled_ = scaled && format == nullptr;
    if (!direct_) {
        // The image holds the frame's box, or the whole window when the client scales.
        createImage(clientScaled_ ? view_.windowWidth : view_.box.width,
                    clientScaled_ ? view_.windowHeight : view_.box.height);
    }
    if (format != nullptr) {
        pixmap_ = XCreatePixmap(display_, shape_.window, static_cast<unsigned>(view_.box.width),
                                static_cast<unsigned>(view_.box.height),
                                static_cast<unsigned>(shape_.format.depth));
        XRenderPictureAttributes attributes{};
        // Bilinear filtering at the border also reads just outside the pixmap. Padding repeats the
        // edge pixels there; without it those samples are transparent and darken the window's
        // edges.
        attributes.repeat = extensions_.renderPad ? RepeatPad : RepeatNone;
        pixmapPicture_ = XRenderCreatePicture(display_, pixmap_, format, CPRepeat, &attributes);
        XRenderSetPictureFilter(display_, pixmapPicture_, FilterBilinear, nullptr, 0);
        // RENDER's transform leads from window coordinates back to the picture's, so it is the
        // inverse of the enlargement: a box 320 wide in a window 640 wide needs 0.5.
        const ViewTransform map = transformOf(view_);
        XTransform transform = {{{XDoubleToFixed(map.scaleX), 0, 0},
                                 {0, XDoubleToFixed(map.scaleY), 0},
                                 {0, 0, XDoubleToFixed(1)}}};
        XRenderSetPictureTransform(display_, pixmapPicture_, &transform);
        windowPicture_ = XRenderCreatePicture(display_, shape_.window, format, 0, nullptr);
    }
    if (clientScaled_) {
        samples_ = nearestSamplesOf(view_);
        scaledRow_.assign(static_cast<std::size_t>(view_.windowWidth), 0);
    }
}

// Handles are zeroed as they are freed, so a second call does nothing. createScaling() relies on
// pixmap_ being 0 when the window needs no server scaling, as putFrame() chooses its target by it.
void SaverWindow::destroyScaling() {
    if (windowPicture_ != 0) {
        XRenderFreePicture(display_, windowPicture_);
        windowPicture_ = 0;
    }
    if (pixmapPicture_ != 0) {
        XRenderFreePicture(display_, pixmapPicture_);
        pixmapPicture_ = 0;
    }
    if (pixmap_ != 0) {
        XFreePixmap(display_, pixmap_);
        pixmap_ = 0;
    }
}

void SaverWindow::detachSharedMemory() {
    if (shared_) {
        XShmDetach(display_, &segment_);
        // Sends the detach request out now instead of leaving it in Xlib's buffer. Requests are
        // handled in order, so a put sent earlier is still read first, through the server's own
        // attachment.
        XFlush(display_);
        shmdt(segment_.shmaddr);
        shared_ = false;
        // The image that a completion was awaited for is gone, so ready() must not go on waiting
        // for it.
        pendingCompletion_ = false;
        if (image_ != nullptr) {
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }
}

// Fills the image unless the effect drew into it, sends it to the pixmap or the window, and lets
// RENDER stretch the pixmap if there is one.
void SaverWindow::putFrame() {
    if (image_ == nullptr) {
        return;
    }
    const FrameBox& box = view_.box;
    auto* data = reinterpret_cast<uint8_t*>(image_->data);
    const std::size_t pitch = static_cast<std::size_t>(image_->bytes_per_line);
    if (clientScaled_) {
        for (int y = 0; y < view_.windowHeight; ++y) {
            // The samples name a frame row for each window row and a frame column for each window
            // column; neighbouring window rows may name the same one when enlarging.
            const uint32_t* source = frame() + samples_.rows[y] * kFrameWidth;
            for (int x = 0; x < view_.windowWidth; ++x) {
                scaledRow_[x] = source[samples_.columns[x]];
            }
            convert_(scaledRow_.data(), data + y * pitch, view_.windowWidth);
        }
    } else if (!direct_) {
        for (int y = 0; y < box.height; ++y) {
            // The image holds only the box, so its row 0 is the frame's row box.top: with top 40
            // and left 0, y = 2 reads from 42 * kFrameWidth.
            convert_(frame() + (box.top + y) * kFrameWidth + box.left, data + y * pitch, box.width);
        }
    }
    // The image's part that the window shows: the box of a whole frame, or all of it.
    const int left = direct_ ? box.left : 0;
    const int top = direct_ ? box.top : 0;
    const auto width = static_cast<unsigned>(clientScaled_ ? view_.windowWidth : box.width);
    const auto height = static_cast<unsigned>(clientScaled_ ? view_.windowHeight : box.height);
    const Drawable target = pixmap_ != 0 ? pixmap_ : shape_.window;
    if (shared_) {
        // The final True asks for a ShmCompletion event. Until it is passed on through
        // putCompleted(), ready() stays false; XPutImage needs no such wait, as it copies the
        // pixels into the request.
        XShmPutImage(display_, target, gc_, image_, left, top, 0, 0, width, height, True);
        pendingCompletion_ = true;
    } else {
        XPutImage(display_, target, gc_, image_, left, top, 0, 0, width, height);
    }
    if (pixmap_ != 0) {
        XRenderComposite(display_, PictOpSrc, pixmapPicture_, None, windowPicture_, 0, 0, 0, 0, 0,
                         0, static_cast<unsigned>(view_.windowWidth),
                         static_cast<unsigned>(view_.windowHeight));
    }
    XFlush(display_);
}

}  // namespace varnolt
