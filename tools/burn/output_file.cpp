// Output files written through a temporary file or straight through, and the check of the
// output folder (POSIX).
#include "output_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnolt {
namespace {

std::string inQuotes(const std::string& path) { return "'" + path + "'"; }

bool fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

bool failWriting(std::string* error, const std::string& path, int errnum) {
    const std::string name = path == "standard output" ? path : inQuotes(path);
    fail(error, "cannot write " + name + ": " + std::strerror(errnum));
    errno = errnum;
    return false;
}

// Holds every signal back for its lifetime, so that a handler never sees a temporary file
// that exists but is not listed, or a file half copied.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalBlock() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t saved_;
};

// Creates an empty private file named after path in path's folder and returns its
// descriptor, or -1.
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
    return fd;
}

std::string linkTarget(const std::string& path) {
    std::vector<char> buffer(PATH_MAX + 1);
    ssize_t size = readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    return size < 0 ? std::string() : std::string(buffer.data(), static_cast<std::size_t>(size));
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

OutputFile* pendingFiles = nullptr;

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& path, std::string* error) {
    discard();
    path_ = path;
    bytes_ = 0;
    if (path == "-") {
        // Standard output is written where it stands, whatever it is; a copy of the
        // descriptor keeps it open after the stream is closed.
        path_ = "standard output";
        int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (file_ == nullptr) {
            int saved = errno;
            if (fd >= 0) {
                close(fd);
            }
            return fail(error,
                        "cannot write standard output: " + std::string(std::strerror(saved)));
        }
        method_ = Method::straightThrough;
        target_ = path;
        return true;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        int saved = errno;
        struct stat linkInfo;
        if (saved == ENOENT && lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
            return fail(error, "cannot write " + inQuotes(path) + ": it is a link to " +
                                   inQuotes(linkTarget(path)) + ", which does not exist");
        }
        if (saved != ENOENT) {
            return failWriting(error, path, saved);
        }
        // A new file gets the usual permissions.
        mode_t mask = umask(0);
        umask(mask);
        method_ = Method::replace;
        target_ = path;
        mode_ = 0666 & ~mask;
        keepOwner_ = false;
        return openTemporary(error);
    }
    if (S_ISDIR(info.st_mode)) {
        return fail(error, "cannot write " + inQuotes(path) + ": it is a folder");
    }
    if (S_ISREG(info.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
        if (!resolved) {
            return failWriting(error, path, errno);
        }
        // Renaming onto a file with other names would split it from them, so its new content
        // is copied into it once complete instead.
        method_ = info.st_nlink > 1 ? Method::copyInPlace : Method::replace;
        target_ = resolved.get();
        // The permission bits only: a set-user-ID bit has no business on a picture.
        mode_ = info.st_mode & 0777;
        owner_ = info.st_uid;
        group_ = info.st_gid;
        keepOwner_ = true;
        return openTemporary(error);
    }
    // A device or a FIFO: what the user named is the reader, so it gets the bytes as they come.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return failWriting(error, path, errno);
    }
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        int saved = errno;
        close(fd);
        return failWriting(error, path, saved);
    }
    method_ = Method::straightThrough;
    target_ = path;
    return true;
}

bool OutputFile::openTemporary(std::string* error) {
    int fd = -1;
    {
        SignalBlock block;
        fd = createTemporary(target_, &tempPath_);
        if (fd < 0) {
            return failWriting(error, path_, errno);
        }
        registerPending();
    }
    if (keepOwner_ && (owner_ != geteuid() || group_ != getegid())) {
        // Only root can give a file away; anyone else's replacement is simply theirs.
        static_cast<void>(fchown(fd, owner_, group_) == 0);
    }
    fchmod(fd, mode_);
    file_ = fdopen(fd, method_ == Method::copyInPlace ? "w+b" : "wb");
    if (file_ == nullptr) {
        int saved = errno;
        close(fd);
        discard();
        return failWriting(error, path_, saved);
    }
    return true;
}

bool OutputFile::write(const void* data, std::size_t size, std::string* error) {
    if (file_ == nullptr) {
        return failWriting(error, path_, EBADF);
    }
    if (std::fwrite(data, 1, size, file_) != size) {
        int saved = errno != 0 ? errno : EIO;
        discard();
        return failWriting(error, path_, saved);
    }
    bytes_ += size;
    return true;
}

bool OutputFile::commit(std::string* error) {
    if (file_ == nullptr) {
        return fail(error, "cannot write " + inQuotes(path_) + ": the file is not open");
    }
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    int saved = errno != 0 ? errno : EIO;
    if (written && method_ == Method::copyInPlace) {
        bool copied = copyIntoTarget(error);
        discard();
        return copied;
    }
    bool closed = std::fclose(file_) == 0;
    if (written && !closed) {
        saved = errno;
    }
    file_ = nullptr;
    if (!written || !closed) {
        discard();
        return failWriting(error, path_, saved);
    }
    if (method_ == Method::straightThrough) {
        return true;
    }
    SignalBlock block;
    if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        saved = errno;
        discard();
        return failWriting(error, path_, saved);
    }
    unregisterPending();
    tempPath_.clear();
    return true;
}

bool OutputFile::copyIntoTarget(std::string* error) {
    int from = fileno(file_);
    if (lseek(from, 0, SEEK_SET) != 0) {
        return failWriting(error, path_, errno);
    }
    // Once begun, the copy ends before a signal is taken, so the file is never left half old.
    SignalBlock block;
    int to = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (to < 0) {
        return failWriting(error, path_, errno);
    }
    // The permission bits only, as for a replaced file: a writer privileged to keep set-ID bits
    // (root) would otherwise leave them on; anyone else's write clears them anyway, and a
    // refusal (the file is another user's) changes nothing.
    static_cast<void>(fchmod(to, mode_) == 0);
    std::vector<char> buffer(1 << 16);
    off_t size = 0;
    int saved = 0;
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            saved = errno;
            break;
        }
        if (got == 0) {
            break;
        }
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(got))) {
            saved = errno;
            break;
        }
        size += got;
    }
    if (saved == 0 && ftruncate(to, size) != 0) {
        saved = errno;
    }
    if (close(to) != 0 && saved == 0) {
        saved = errno;
    }
    if (saved != 0) {
        return failWriting(error, path_, saved);
    }
    return true;
}

void OutputFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        SignalBlock block;
        std::remove(tempPath_.c_str());
        unregisterPending();
        tempPath_.clear();
    }
}

void OutputFile::registerPending() {
    nextPending_ = pendingFiles;
    previousPending_ = nullptr;
    if (pendingFiles != nullptr) {
        pendingFiles->previousPending_ = this;
    }
    pendingFiles = this;
    pending_ = true;
}

void OutputFile::unregisterPending() {
    if (!pending_) {
        return;
    }
    if (previousPending_ != nullptr) {
        previousPending_->nextPending_ = nextPending_;
    } else {
        pendingFiles = nextPending_;
    }
    if (nextPending_ != nullptr) {
        nextPending_->previousPending_ = previousPending_;
    }
    nextPending_ = nullptr;
    previousPending_ = nullptr;
    pending_ = false;
}

void OutputFile::removePendingTemporaries() {
    for (OutputFile* file = pendingFiles; file != nullptr; file = file->nextPending_) {
        unlink(file->tempPath_.c_str());
    }
}

bool identityOf(const std::string& path, FileIdentity* identity) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    *identity = FileIdentity{info.st_dev, info.st_ino};
    return true;
}

bool identityOf(int fd, FileIdentity* identity) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        return false;
    }
    *identity = FileIdentity{info.st_dev, info.st_ino};
    return true;
}

bool prepareOutputFolder(const std::string& dir, bool* created, std::string* error) {
    *created = false;
    struct stat info;
    if (stat(dir.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            return fail(error, "cannot use folder " + inQuotes(dir) + ": " + std::strerror(errno));
        }
        struct stat linkInfo;
        if (lstat(dir.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
            return fail(error, "cannot use " + inQuotes(dir) +
                                   " as the output folder: it is a link to " +
                                   inQuotes(linkTarget(dir)) + ", which does not exist");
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
    SignalBlock block;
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
