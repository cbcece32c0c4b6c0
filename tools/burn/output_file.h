// Output files that never replace what is not theirs and never show a partial result: a
// regular file is written into a nameless file of its folder (O_TMPFILE) or, where the file
// system has none, under a locked temporary name, and moved into place once complete; anything
// else that can be opened for writing (a device, a FIFO) is written straight through.
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace varnolt {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file of a file that was not committed.
    ~OutputFile();

    // Decides how path is written and opens the stream for it: a missing or regular file
    // (through a symbolic link, its target) gets a temporary file beside it, anything else is
    // opened as it is, and "-" is standard output as it stands. Refuses a folder and a link to
    // nothing. False with a reason on failure.
    bool open(const std::string& path, std::string* error);
    FILE* stream() const { return file_; }
    // Writes to the stream and counts the bytes. On failure returns false with a reason that
    // names the file, and errno holds the cause (EPIPE: the reader has gone).
    bool write(const void* data, std::size_t size, std::string* error);
    uint64_t bytesWritten() const { return bytes_; }
    // Flushes and closes the stream and moves the temporary file's content into place. On
    // failure errno holds the cause, as for write.
    bool commit(std::string* error);
    void discard();

    // Removes the temporary file of every open OutputFile, for a process about to end: no
    // temporary is named after it. Safe in a signal handler, and while other threads open and
    // commit files.
    static void removePendingTemporaries();

private:
    enum class Method { Replace, CopyInPlace, StraightThrough };

    bool openTemporary(std::string* error);
    bool copyIntoTarget(std::string* error);
    // Lists this file's temporary; the caller holds the list's lock.
    void listPending();
    void unregisterPending();

    std::string path_;      // as given, for messages
    std::string target_;    // the file written or replaced, links resolved
    std::string tempPath_;  // empty while the content is in a nameless file
    Method method_ = Method::Replace;
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool keepOwner_ = false;
    FILE* file_ = nullptr;
    uint64_t bytes_ = 0;
    // The list of files whose temporary file exists, walked by removePendingTemporaries.
    OutputFile* nextPending_ = nullptr;
    OutputFile* previousPending_ = nullptr;
    bool pending_ = false;
};

// Makes sure dir is a folder that files can be created in, making it (not its parents) when it
// is missing; *created tells whether it was made. False with a reason on failure.
bool prepareOutputFolder(const std::string& dir, bool* created, std::string* error);

// Removes the temporary files that killed runs left in dir: the hidden names
// ".NAME.varnolt-XXXXXX" that isOurs(NAME) accepts and whose lock no running process holds.
void removeStaleTemporaries(const std::string& dir,
                            const std::function<bool(const std::string&)>& isOurs);

}  // namespace varnolt
