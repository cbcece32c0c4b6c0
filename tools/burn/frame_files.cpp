// PNG frames through libpng. Its errors arrive through a callback that must not return; it
// jumps back to the one setjmp here, and what lives across the jump lives outside that frame.
#include "frame_files.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <utility>

#include <png.h>

#include "worker_threads.h"

namespace varnolt {
namespace {

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    OutputFile* file = nullptr;
    std::string writeError;  // set when the file refused a write
    int writeErrno = 0;
    std::string message;  // libpng's own, for any other failure
};

void writeToFile(png_structp png, png_bytep data, std::size_t size) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (!writer->file->write(data, size, &writer->writeError)) {
        writer->writeErrno = errno;
        png_error(png, "write failed");
    }
}

void flushFile(png_structp) {}

void trapError(png_structp png, png_const_charp message) {
    auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    writer->message = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

bool encodeInSession(PngWriter* w, const Pixels& frame, int level) {
    if (setjmp(png_jmpbuf(w->png)) != 0) {
        return false;
    }
    png_set_write_fn(w->png, w, writeToFile, flushFile);
    png_set_compression_level(w->png, level);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    for (int y = 0; y < frame.height; ++y) {
        png_write_row(w->png, frame.bytes.data() + static_cast<std::size_t>(y) * frame.width * 3);
    }
    png_write_end(w->png, w->info);
    return true;
}

}  // namespace

bool writeFramePng(const Pixels& frame, const std::string& path, int level, uint64_t* bytes,
                   std::string* error) {
    OutputFile file;
    if (!file.open(path, error)) {
        return false;
    }
    PngWriter writer;
    writer.file = &file;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, trapError, ignoreWarning);
    writer.info = writer.png != nullptr ? png_create_info_struct(writer.png) : nullptr;
    bool encoded = writer.info != nullptr && encodeInSession(&writer, frame, level);
    png_destroy_write_struct(&writer.png, &writer.info);
    if (!encoded) {
        if (!writer.writeError.empty()) {
            *error = writer.writeError;
            errno = writer.writeErrno;
        } else {
            file.discard();
            *error = "cannot write '" + path + "': " +
                     (writer.message.empty() ? std::string("not enough memory") : writer.message);
            errno = ENOMEM;
        }
        return false;
    }
    *bytes = file.bytesWritten();
    return file.commit(error);
}

FrameWriters::FrameWriters(int threads, int level) : level_(level) {
    if (threads < 2) {
        return;
    }
    // Two frames a thread waiting at most, so that a run at 4096 x 3072 stays within memory.
    limit_ = static_cast<std::size_t>(threads) * 2;
    for (int i = 0; i < threads; ++i) {
        threads_.push_back(startWorker([this] { work(); }));
    }
}

FrameWriters::~FrameWriters() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

bool FrameWriters::failure(std::string* error) const {
    *error = error_;
    errno = errno_;
    return false;
}

void FrameWriters::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        done_.notify_all();
        lock.unlock();
        uint64_t bytes = 0;
        std::string error;
        const bool written = writeFramePng(job.frame, job.path, level_, &bytes, &error);
        const int cause = errno;
        lock.lock();
        --busy_;
        bytes_ += bytes;
        if (!written && !failed_) {
            failed_ = true;
            error_ = error;
            errno_ = cause;
            queue_.clear();
        }
        done_.notify_all();
    }
}

bool FrameWriters::write(Pixels frame, std::string path, std::string* error) {
    if (threads_.empty()) {
        uint64_t bytes = 0;
        if (!writeFramePng(frame, path, level_, &bytes, error)) {
            return false;
        }
        bytes_ += bytes;
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return failed_ || queue_.size() < limit_; });
    if (failed_) {
        return failure(error);
    }
    queue_.push_back(Job{std::move(frame), std::move(path)});
    lock.unlock();
    queued_.notify_one();
    return true;
}

bool FrameWriters::finish(std::string* error) {
    if (threads_.empty()) {
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return failed_ || (queue_.empty() && busy_ == 0); });
    if (failed_) {
        // What other threads are writing still lands; nothing after the failure starts.
        done_.wait(lock, [this] { return busy_ == 0; });
        return failure(error);
    }
    return true;
}

}  // namespace varnolt
