// Temporary-then-rename output files and the check of the output folder (POSIX).
#include "output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnolt {
namespace {

std::string inQuotes(const std::string& path) { return "'" + path + "'"; }

bool fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// Creates an empty file named after path in path's folder and returns its descriptor, or -1.
int createTemporary(const std::string& path, std::string* tempPath) {
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    std::string name = "." + target.filename().string() + ".XXXXXX";
    std::string pattern = folder.empty() ? name : (folder / name).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = mkstemp(buffer.data());
    if (fd < 0) {
        return -1;
    }
    *tempPath = buffer.data();
    // mkstemp makes the file private; the finished file gets the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return fd;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* error) {
    discard();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return fail(error, "cannot write " + inQuotes(path) + ": it is a folder");
    }
    int fd = createTemporary(path, &tempPath_);
    if (fd < 0) {
        return fail(error, "cannot write " + inQuotes(path) + ": " + std::strerror(errno));
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        int saved = errno;
        close(fd);
        std::remove(tempPath_.c_str());
        tempPath_.clear();
        return fail(error, "cannot write " + inQuotes(path) + ": " + std::strerror(saved));
    }
    path_ = path;
    return true;
}

bool OutputFile::commit(std::string* error) {
    if (file_ == nullptr) {
        return fail(error, "cannot write " + inQuotes(path_) + ": the file is not open");
    }
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    int saved = errno;
    bool closed = std::fclose(file_) == 0;
    if (written && !closed) {
        saved = errno;
    }
    file_ = nullptr;
    if (!written || !closed) {
        discard();
        return fail(error, "cannot write " + inQuotes(path_) + ": " + std::strerror(saved));
    }
    if (std::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        saved = errno;
        discard();
        return fail(error, "cannot write " + inQuotes(path_) + ": " + std::strerror(saved));
    }
    tempPath_.clear();
    return true;
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        std::remove(tempPath_.c_str());
        tempPath_.clear();
    }
}

bool prepareOutputFolder(const std::string& dir, bool* created, std::string* error) {
    *created = false;
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return fail(error, "cannot use folder " + inQuotes(dir) + ": " + std::strerror(errno));
        }
        if (mkdir(dir.c_str(), 0777) != 0) {
            return fail(error,
                        "cannot create folder " + inQuotes(dir) + ": " + std::strerror(errno));
        }
        *created = true;
    } else if (!S_ISDIR(info.st_mode)) {
        return fail(error,
                    "cannot use " + inQuotes(dir) + " as the output folder: it is not a folder");
    }
    // Permission bits do not tell (root ignores them, a read-only mount does not show in
    // them): creating a file does.
    std::string probe;
    int fd = createTemporary((std::filesystem::path(dir) / "probe").string(), &probe);
    if (fd < 0) {
        int saved = errno;
        if (*created) {
            rmdir(dir.c_str());
            *created = false;
        }
        return fail(error,
                    "cannot write into folder " + inQuotes(dir) + ": " + std::strerror(saved));
    }
    close(fd);
    std::remove(probe.c_str());
    return true;
}

}  // namespace varnolt
