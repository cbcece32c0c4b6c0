// The outputs of a run over the writers of each format.
#include "burn_outputs.h"

#include "frame_files.h"
#include "gif_animation.h"
#include "webp_animation.h"
#include "y4m_stream.h"

namespace varnolt {
namespace {

class GifOutput final : public FrameOutput {
public:
    GifOutput(const BurnOptions& options, const FrameSchedule& schedule)
        : options_(options), schedule_(schedule) {}
    bool open(std::string* error) override {
        return gif_.open(options_.gifPath, schedule_, options_.width, options_.height, error);
    }
    bool addFrame(const Pixels& frame, int64_t k, std::string* error) override {
        return gif_.addFrame(frame, k, error);
    }
    bool finish(std::string* error) override { return gif_.finish(error); }
    uint64_t bytesWritten() const override { return gif_.bytesWritten(); }

private:
    const BurnOptions& options_;
    FrameSchedule schedule_;
    GifAnimation gif_;
};

class WebpOutput final : public FrameOutput {
public:
    WebpOutput(const BurnOptions& options, const FrameSchedule& schedule)
        : options_(options), schedule_(schedule) {}
    bool open(std::string* error) override {
        return webp_.open(options_.webpPath, schedule_, options_.width, options_.height,
                          options_.quality, options_.lossless, error);
    }
    bool addFrame(const Pixels& frame, int64_t k, std::string* error) override {
        return webp_.addFrame(frame, k, error);
    }
    bool finish(std::string* error) override { return webp_.finish(error); }
    uint64_t bytesWritten() const override { return webp_.bytesWritten(); }

private:
    const BurnOptions& options_;
    FrameSchedule schedule_;
    WebpAnimation webp_;
};

class Y4mOutput final : public FrameOutput {
public:
    Y4mOutput(const BurnOptions& options, const FrameSchedule& schedule)
        : options_(options), schedule_(schedule) {}
    bool open(std::string* error) override {
        return y4m_.open(options_.y4mPath, schedule_, options_.width, options_.height, error);
    }
    bool addFrame(const Pixels& frame, int64_t /*k*/, std::string* error) override {
        return y4m_.addFrame(frame, error);
    }
    bool finish(std::string* error) override { return y4m_.finish(error); }
    uint64_t bytesWritten() const override { return y4m_.bytesWritten(); }

private:
    const BurnOptions& options_;
    FrameSchedule schedule_;
    Y4mStream y4m_;
};

class RawOutput final : public FrameOutput {
public:
    explicit RawOutput(const std::string& path) : path_(path) {}
    bool open(std::string* error) override { return raw_.open(path_, error); }
    bool addFrame(const Pixels& frame, int64_t /*k*/, std::string* error) override {
        return raw_.addFrame(frame, error);
    }
    bool finish(std::string* error) override { return raw_.finish(error); }
    uint64_t bytesWritten() const override { return raw_.bytesWritten(); }

private:
    const std::string& path_;
    RawStream raw_;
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
    if (!options.gifPath.empty()) {
        outputs.push_back(std::make_unique<GifOutput>(options, schedule));
    }
    if (!options.webpPath.empty()) {
        outputs.push_back(std::make_unique<WebpOutput>(options, schedule));
    }
    if (!options.y4mPath.empty()) {
        outputs.push_back(std::make_unique<Y4mOutput>(options, schedule));
    }
    if (!options.rawPath.empty()) {
        outputs.push_back(std::make_unique<RawOutput>(options.rawPath));
    }
    if (!options.outDir.empty()) {
        outputs.push_back(std::make_unique<FrameFilesOutput>(
            folder, schedule, schedule.savedCount() > 1 ? cores : 1, options.pngLevel));
    }
    return outputs;
}

}  // namespace varnolt
