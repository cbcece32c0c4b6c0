// The outputs of a run over the writers of each format.
#include "burn_outputs.h"

#include <functional>
#include <type_traits>
#include <utility>

#include "frame_files.h"
#include "gif_animation.h"
#include "webp_animation.h"
#include "y4m_stream.h"

namespace varnolt {
namespace {

// One format's writer as an output of the run: opened as `open` says, then fed and finished as
// the writer is. The animations time each frame by its step; the streams only append it.
template <typename Writer>
class WriterOutput final : public FrameOutput {
public:
    using Open = std::function<bool(Writer&, std::string*)>;
    explicit WriterOutput(Open open) : open_(std::move(open)) {}
    bool open(std::string* error) override { return open_(writer_, error); }
    bool addFrame(const Pixels& frame, int64_t k, std::string* error) override {
        if constexpr (std::is_invocable_v<decltype(&Writer::addFrame), Writer&, const Pixels&,
                                          int64_t, std::string*>) {
            return writer_.addFrame(frame, k, error);
        } else {
            return writer_.addFrame(frame, error);
        }
    }
    bool finish(std::string* error) override { return writer_.finish(error); }
    uint64_t bytesWritten() const override { return writer_.bytesWritten(); }

private:
    Open open_;
    Writer writer_;
};

// Each frame file appears as soon as it is written, so finishing only waits for the threads.
class FrameFilesOutput final : public FrameOutput {
public:
    FrameFilesOutput(const FrameFolder& folder, const FrameSchedule& schedule, int threads,
                     int level)
        : folder_(folder), savedCount_(schedule.savedCount()), threads_(threads), level_(level) {}
    bool open(std::string* /*error*/) override {
        writers_ = std::make_unique<FrameWriters>(threads_, level_);
        return true;
    }
    bool addFrame(const Pixels& frame, int64_t k, std::string* error) override {
        return writers_->write(frame, folder_.pathOf(k), error);
    }
    bool wait(std::string* error) override { return writers_->finish(error); }
    bool finish(std::string* /*error*/) override { return true; }
    uint64_t bytesWritten() const override { return writers_->bytesWritten(); }
    uint64_t fileCount() const override { return savedCount_; }

private:
    const FrameFolder& folder_;
    uint64_t savedCount_;
    int threads_;
    int level_;
    std::unique_ptr<FrameWriters> writers_;
};

}  // namespace

std::vector<std::unique_ptr<FrameOutput>> makeOutputs(const BurnOptions& options,
                                                      const FrameSchedule& schedule,
                                                      const FrameFolder& folder, int cores) {
    std::vector<std::unique_ptr<FrameOutput>> outputs;
    // The writers open with the run's options and a copy of its schedule.
    if (!options.gifPath.empty()) {
        outputs.push_back(std::make_unique<WriterOutput<GifAnimation>>(
            [&options, schedule](GifAnimation& gif, std::string* error) {
                return gif.open(options.gifPath, schedule, options.width, options.height, error);
            }));
    }
    if (!options.webpPath.empty()) {
        outputs.push_back(std::make_unique<WriterOutput<WebpAnimation>>(
            [&options, schedule](WebpAnimation& webp, std::string* error) {
                return webp.open(options.webpPath, schedule, options.width, options.height,
                                 options.quality, options.lossless, error);
            }));
    }
    if (!options.y4mPath.empty()) {
        outputs.push_back(std::make_unique<WriterOutput<Y4mStream>>(
            [&options, schedule](Y4mStream& y4m, std::string* error) {
                return y4m.open(options.y4mPath, schedule, options.width, options.height, error);
            }));
    }
    if (!options.rawPath.empty()) {
        outputs.push_back(std::make_unique<WriterOutput<RawStream>>(
            [&options](RawStream& raw, std::string* error) {
                return raw.open(options.rawPath, error);
            }));
    }
    if (!options.outDir.empty()) {
        outputs.push_back(std::make_unique<FrameFilesOutput>(
            folder, schedule, schedule.savedCount() > 1 ? cores : 1, options.pngLevel));
    }
    return outputs;
}

}  // namespace varnolt
