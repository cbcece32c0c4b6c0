// The lines of --hashes: each frame hashed on a thread of its own while the next ones burn
// (the hash is a chain of multiplies that no core shortens), printed in frame order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace varnolt {

class HashLines {
public:
    // threads < 2: each frame is hashed and printed at once, on the calling thread.
    explicit HashLines(int threads);
    ~HashLines();
    HashLines(const HashLines&) = delete;
    HashLines& operator=(const HashLines&) = delete;

    // Takes a copy of frame k (frames come in order from 0) and prints the lines of the frames
    // hashed by now. On a failed write returns false with a reason, and errno holds the cause.
    bool add(int64_t k, const std::vector<uint32_t>& frame, std::string* error);
    // Waits for the frames still being hashed and prints their lines.
    bool finish(std::string* error);

private:
    enum class State { Free, Queued, Hashed };
    struct Slot {
        std::vector<uint32_t> frame;
        int64_t k = 0;
        uint64_t hash = 0;
        State state = State::Free;
    };

    void work();
    // Prints frames in order while the oldest unprinted one is hashed; with wait, waits for
    // frames until the oldest unprinted one is `upTo` or later.
    bool printHashed(int64_t upTo, std::string* error);

    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable hashed_;
    std::vector<std::size_t> waiting_;  // slots queued for a thread, oldest first
    int64_t nextToPrint_ = 0;
    int64_t added_ = 0;
    bool stopping_ = false;
};

}  // namespace varnolt
