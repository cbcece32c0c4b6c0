// Hashing frames on worker threads and printing the lines in order.
#include "hash_lines.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "frame_hash.h"
#include "worker_threads.h"

namespace varnolt {
namespace {

bool printLine(int64_t k, uint64_t hash, std::string* error) {
    std::printf("%" PRId64 " %016" PRIx64 "\n", k, hash);
    if (std::ferror(stdout)) {
        const int saved = errno;
        *error = std::string("cannot write the hashes: ") + std::strerror(saved);
        errno = saved;
        return false;
    }
    return true;
}

}  // namespace

HashLines::HashLines(int threads) {
    if (threads < 2) {
        return;
    }
    // Two frames a thread: one being hashed, one waiting, so that no thread idles while the
    // main thread copies the next frame in.
    slots_.resize(static_cast<std::size_t>(threads) * 2);
    for (int i = 0; i < threads; ++i) {
        threads_.push_back(startWorker([this] { work(); }));
    }
}

HashLines::~HashLines() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void HashLines::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        Slot& slot = slots_[waiting_.front()];
        waiting_.erase(waiting_.begin());
        lock.unlock();
        const uint64_t hash = frameHash(slot.frame.data(), slot.frame.size());
        lock.lock();
        slot.hash = hash;
        slot.state = State::Hashed;
        hashed_.notify_all();
    }
}

bool HashLines::printHashed(int64_t upTo, std::string* error) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (nextToPrint_ < added_) {
        Slot& slot = slots_[static_cast<std::size_t>(nextToPrint_) % slots_.size()];
        if (slot.state != State::Hashed) {
            if (nextToPrint_ >= upTo) {
                return true;
            }
            hashed_.wait(lock, [&slot] { return slot.state == State::Hashed; });
        }
        const int64_t k = slot.k;
        const uint64_t hash = slot.hash;
        slot.state = State::Free;
        ++nextToPrint_;
        // Printing may block on a slow reader; the threads go on meanwhile.
        lock.unlock();
        if (!printLine(k, hash, error)) {
            return false;
        }
        lock.lock();
    }
    return true;
}

bool HashLines::add(int64_t k, const std::vector<uint32_t>& frame, std::string* error) {
    if (slots_.empty()) {
        return printLine(k, frameHash(frame.data(), frame.size()), error);
    }
    // The slot of this frame is free once the frame a round of slots before is printed.
    const int64_t oldestInFlight = k - static_cast<int64_t>(slots_.size()) + 1;
    if (!printHashed(oldestInFlight, error)) {
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(k) % slots_.size();
    Slot& slot = slots_[index];
    slot.frame = frame;
    slot.k = k;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        slot.state = State::Queued;
        waiting_.push_back(index);
        added_ = k + 1;
    }
    queued_.notify_one();
    return true;
}

bool HashLines::finish(std::string* error) { return slots_.empty() || printHashed(added_, error); }

}  // namespace varnolt
