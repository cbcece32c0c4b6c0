// PNG frames through stb_image_write and the animated GIF through libgd.
#include "frame_files.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <gd.h>

#include "effect_geometry.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace varnolt {
namespace {

bool fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

struct PngSink {
    FILE* file;
    int writeErrno;  // 0 while every write succeeded
};

void writeToSink(void* context, void* data, int size) {
    auto* sink = static_cast<PngSink*>(context);
    if (sink->writeErrno == 0 &&
        std::fwrite(data, 1, static_cast<std::size_t>(size), sink->file) !=
            static_cast<std::size_t>(size)) {
        sink->writeErrno = errno != 0 ? errno : EIO;
    }
}

}  // namespace

bool writeFramePng(const uint32_t* frame, const std::string& path, std::string* error) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kFramePixels) * 3);
    for (int i = 0; i < kFramePixels; ++i) {
        rgb[3 * i] = static_cast<unsigned char>(frame[i] >> 16);
        rgb[3 * i + 1] = static_cast<unsigned char>(frame[i] >> 8);
        rgb[3 * i + 2] = static_cast<unsigned char>(frame[i]);
    }
    OutputFile file;
    if (!file.open(path, error)) {
        return false;
    }
    PngSink sink{file.stream(), 0};
    if (!stbi_write_png_to_func(writeToSink, &sink, kFrameWidth, kFrameHeight, 3, rgb.data(),
                                kFrameWidth * 3)) {
        return fail(error, "cannot write '" + path + "': not enough memory to encode it");
    }
    if (sink.writeErrno != 0) {
        file.discard();
        return fail(error, "cannot write '" + path + "': " + std::strerror(sink.writeErrno));
    }
    return file.commit(error);
}

GifAnimation::~GifAnimation() {
    if (trueColour_ != nullptr) {
        gdImageDestroy(trueColour_);
    }
}

bool GifAnimation::open(const std::string& path, int delayCs, std::string* error) {
    if (!file_.open(path, error)) {
        return false;
    }
    trueColour_ = gdImageCreateTrueColor(kFrameWidth, kFrameHeight);
    if (trueColour_ == nullptr) {
        file_.discard();
        return fail(error, "cannot write '" + path + "': not enough memory");
    }
    path_ = path;
    delayCs_ = delayCs;
    return true;
}

bool GifAnimation::addFrame(const uint32_t* frame, std::string* error) {
    if (file_.stream() == nullptr) {
        return fail(error, "cannot write '" + path_ + "': the file is not open");
    }
    // 0x00RRGGBB is libgd's true-colour pixel with alpha 0, which it takes as opaque.
    for (int y = 0; y < kFrameHeight; ++y) {
        std::memcpy(trueColour_->tpixels[y], frame + y * kFrameWidth, kFrameWidth * 4);
    }
    // Without dithering: dithered noise over the flames and the flat desktop looks worse
    // than the banding of 256 colours, and compresses far worse.
    gdImagePtr palette = gdImageCreatePaletteFromTrueColor(trueColour_, 0, 256);
    if (palette == nullptr) {
        return fail(error, "cannot write '" + path_ + "': not enough memory");
    }
    if (!begun_) {
        // No global colour table, each frame brings its own; 0 loops means for ever.
        gdImageGifAnimBegin(palette, file_.stream(), 0, 0);
        begun_ = true;
    }
    gdImageGifAnimAdd(palette, file_.stream(), 1, 0, 0, delayCs_, gdDisposalNone, nullptr);
    gdImageDestroy(palette);
    if (std::ferror(file_.stream())) {
        int saved = errno != 0 ? errno : EIO;
        file_.discard();
        return fail(error, "cannot write '" + path_ + "': " + std::strerror(saved));
    }
    return true;
}

bool GifAnimation::finish(std::string* error) {
    if (file_.stream() == nullptr) {
        return fail(error, "cannot write '" + path_ + "': the file is not open");
    }
    if (!begun_) {
        return fail(error, "cannot write '" + path_ + "': no frame to save");
    }
    gdImageGifAnimEnd(file_.stream());
    return file_.commit(error);
}

}  // namespace varnolt
