// Files that appear only once complete: written under a temporary name beside their final
// place and renamed into it, so that a failed or interrupted run leaves nothing partial.
#pragma once

#include <cstdio>
#include <string>

namespace varnolt {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // Removes the temporary file of a file that was not committed.
    ~OutputFile();

    // Creates the temporary file in the folder of path. False with a reason on failure.
    bool open(const std::string& path, std::string* error);
    FILE* stream() const { return file_; }
    // Flushes and closes the temporary file and renames it to path, replacing what was there.
    bool commit(std::string* error);
    void discard();

private:
    std::string path_;
    std::string tempPath_;
    FILE* file_ = nullptr;
};

// Makes sure dir is a folder that files can be created in, making it (not its parents) when it
// is missing; *created tells whether it was made. False with a reason on failure.
bool prepareOutputFolder(const std::string& dir, bool* created, std::string* error);

}  // namespace varnolt
