// libwebp's WebPAnimEncoder, which finds each frame's changed rectangle itself.
#include "webp_animation.h"

#include <cerrno>
#include <climits>

#include <webp/encode.h>
#include <webp/mux.h>

namespace varnolt {

WebpAnimation::WebpAnimation() = default;

WebpAnimation::~WebpAnimation() {
    if (encoder_ != nullptr) {
        WebPAnimEncoderDelete(encoder_);
    }
}

int64_t WebpAnimation::longestBurn() { return static_cast<int64_t>(INT_MAX) * 60 / 1000; }

bool WebpAnimation::open(const std::string& path, const FrameSchedule& schedule, int width,
                         int height, int quality, bool lossless, std::string* error) {
    if (schedule.end() > longestBurn()) {
        // The last frame shows for --every frames, so its end counts too.
        *error = "--webp holds at most " + std::to_string(longestBurn()) +
                 " frames of burn (24 days), the last one's time included, not --frames " +
                 std::to_string(schedule.frames()) + " with --every " +
                 std::to_string(schedule.every());
        return false;
    }
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) {
        *error = "cannot write '" + path + "': this libwebp does not match its headers";
        return false;
    }
    options.anim_params.loop_count = 0;        // for ever
    options.anim_params.bgcolor = 0xFF000000;  // opaque black, the colour of the burnt holes
    encoder_ = WebPAnimEncoderNew(width, height, &options);
    if (encoder_ == nullptr) {
        *error = "cannot write '" + path + "': not enough memory";
        return false;
    }
    if (!file_.open(path, error)) {
        return false;
    }
    path_ = path;
    schedule_ = schedule;
    quality_ = quality;
    lossless_ = lossless;
    return true;
}

bool WebpAnimation::failEncoding(std::string* error) {
    file_.discard();
    const char* reason = encoder_ != nullptr ? WebPAnimEncoderGetError(encoder_) : nullptr;
    *error = "cannot write '" + path_ +
             "': " + (reason != nullptr && *reason != '\0' ? reason : "the encoder failed");
    errno = ENOMEM;
    return false;
}

bool WebpAnimation::addFrame(const Pixels& frame, int64_t k, std::string* error) {
    WebPConfig config;
    if (!WebPConfigInit(&config)) {
        return failEncoding(error);
    }
    config.lossless = lossless_ ? 1 : 0;
    config.quality = static_cast<float>(quality_);
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) {
        return failEncoding(error);
    }
    picture.width = frame.width;
    picture.height = frame.height;
    picture.use_argb = 1;
    const bool added =
        WebPPictureImportRGB(&picture, frame.bytes.data(), frame.width * 3) &&
        WebPAnimEncoderAdd(encoder_, &picture, static_cast<int>(FrameSchedule::moment(k, 1000)),
                           &config);
    WebPPictureFree(&picture);
    return added || failEncoding(error);
}

bool WebpAnimation::finish(std::string* error) {
    // The end's moment gives the last frame its time.
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAdd(encoder_, nullptr,
                            static_cast<int>(FrameSchedule::moment(schedule_.end(), 1000)),
                            nullptr) ||
        !WebPAnimEncoderAssemble(encoder_, &data)) {
        return failEncoding(error);
    }
    const bool written = file_.write(data.bytes, data.size, error);
    WebPDataClear(&data);
    return written && file_.commit(error);
}

}  // namespace varnolt
