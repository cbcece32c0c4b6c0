// Saving frames one by one: as PNG files through libpng and as a raw stream of pixels.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output_file.h"
#include "picture_fit.h"

namespace varnolt {

// Writes the frame (red, green, blue) as an 8-bit RGB PNG at zlib level `level` (0 to 9); the
// file appears only once complete. *bytes gets its size. On failure errno holds the cause.
bool writeFramePng(const Pixels& frame, const std::string& path, int level, uint64_t* bytes,
                   std::string* error);

// PNG frames written by several threads while the burn goes on. Each file is encoded whole by
// one thread, so its bytes are the same whichever thread, and however many, wrote it.
class FrameWriters {
public:
    // threads < 2: every frame is written at once, on the calling thread.
    FrameWriters(int threads, int level);
    // Waits for the threads; frames still queued are not written.
    ~FrameWriters();
    FrameWriters(const FrameWriters&) = delete;
    FrameWriters& operator=(const FrameWriters&) = delete;

    // Writes the frame (taken over) to path, or queues it, waiting while the queue is full.
    // False with the reason once a frame has failed; errno holds the cause.
    bool write(Pixels frame, std::string path, std::string* error);
    // Waits for every queued frame; false with the first failure's reason.
    bool finish(std::string* error);
    uint64_t bytesWritten() const { return bytes_; }

private:
    struct Job {
        Pixels frame;
        std::string path;
    };
    void work();
    bool failure(std::string* error) const;

    int level_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable done_;
    std::deque<Job> queue_;
    std::size_t limit_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    int errno_ = 0;
    uint64_t bytes_ = 0;
};

// Frames back to back, red, green, blue, rows top first, with nothing before or between them:
// what a video tool reads as raw rgb24 of the frame's size.
class RawStream {
public:
    bool open(const std::string& path, std::string* error) { return file_.open(path, error); }
    bool addFrame(const Pixels& frame, std::string* error) {
        return file_.write(frame.bytes.data(), frame.bytes.size(), error);
    }
    bool finish(std::string* error) { return file_.commit(error); }
    uint64_t bytesWritten() const { return file_.bytesWritten(); }

private:
    OutputFile file_;
};

}  // namespace varnolt
