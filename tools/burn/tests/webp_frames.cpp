#include "webp_frames.h"

#include <webp/demux.h>

namespace varnolt::testing {

Animation webpFrames(const Bytes& file, int* loops) {
    Animation animation;
    WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return animation;
    }
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        return animation;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    animation.width = static_cast<int>(info.canvas_width);
    animation.height = static_cast<int>(info.canvas_height);
    if (loops != nullptr) {
        *loops = static_cast<int>(info.loop_count);
    }
    const std::size_t pixels = static_cast<std::size_t>(animation.width) * animation.height;
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            break;
        }
        Bytes rgb(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i) {
            rgb[3 * i] = rgba[4 * i];
            rgb[3 * i + 1] = rgba[4 * i + 1];
            rgb[3 * i + 2] = rgba[4 * i + 2];
        }
        animation.frames.push_back(rgb);
        // The decoder gives each frame's end; its delay is the time since the one before.
        animation.delaysMs.push_back(timestamp - previous);
        previous = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return animation;
}

}  // namespace varnolt::testing
