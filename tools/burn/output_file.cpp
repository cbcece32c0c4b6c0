// Output files written through a temporary file or straight through, and the check of the
// output folder (POSIX).
#include "output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_identity.h"
#include "in_quotes.h"

namespace varnolt {
namespace {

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

// Temporary names say whose they are, ".NAME.varnolt-XXXXXX", so that clearing away a killed
// run's never touches another program's hidden files (an rsync's, a user's ".NAME.backup").
const std::string kTemporaryMark = ".varnolt-";

std::string hiddenName(const std::string& path, const std::string& suffix) {
    const std::filesystem::path target(path);
    const std::string name = "." + target.filename().string() + kTemporaryMark + suffix;
    return target.has_parent_path() ? (target.parent_path() / name).string() : name;
}

constexpr std::size_t kSuffixLength = 6;

// The NAME of a temporary name ".NAME.varnolt-XXXXXX", or empty for any other name.
std::string temporaryOf(const std::string& name) {
    const std::size_t tail = kTemporaryMark.size() + kSuffixLength;
    if (name.size() <= tail + 1 || name[0] != '.' ||
        name.compare(name.size() - tail, kTemporaryMark.size(), kTemporaryMark) != 0) {
        return "";
    }
    const bool random = std::all_of(name.end() - kSuffixLength, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    return random ? name.substr(1, name.size() - tail - 1) : "";
}

// Creates an empty private file under a hidden name beside path, locked for as long as this
// process lives so that a later run can tell it from a killed run's, and returns its descriptor,
// or -1.
int createNamedTemporary(const std::string& path, std::string* tempPath) {
    const std::string pattern = hiddenName(path, std::string(kSuffixLength, 'X'));
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    static_cast<void>(flock(fd, LOCK_EX | LOCK_NB));
    *tempPath = buffer.data();
    return fd;
}

// A file without a name in path's folder, which vanishes with the process unless it is linked
// into place; -1 where the kernel or the file system has none. The finished file is linked
// through /proc/self/fd, the one way that needs no privilege.
int createNameless(const std::string& path) {
#ifdef O_TMPFILE
    if (access("/proc/self/fd", X_OK) != 0) {
        return -1;
    }
    const int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        static_cast<void>(flock(fd, LOCK_EX | LOCK_NB));
    }
    return fd;
#else
    static_cast<void>(path);
    return -1;
#endif
}

// The name through which an open nameless file is linked into a folder.
std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives the nameless file fd a hidden name beside path; false with errno on failure.
bool linkNameless(int fd, const std::string& path, std::string* tempPath) {
    const std::string source = descriptorPath(fd);
    static std::atomic<uint64_t> draw{static_cast<uint64_t>(getpid()) * 0x9e3779b97f4a7c15ull ^
                                      static_cast<uint64_t>(time(nullptr))};
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = draw.fetch_add(0x9e3779b97f4a7c15ull) * 0xd1342543de82ef95ull;
        std::string suffix;
        for (std::size_t i = 0; i < kSuffixLength; ++i, bits >>= 6) {
            suffix += kLetters[bits % (sizeof kLetters - 1)];
        }
        const std::string name = hiddenName(path, suffix);
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            *tempPath = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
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
// Guards the list between threads; every holder has its signals blocked, so a signal handler
// that takes it never waits on its own thread.
std::atomic_flag pendingLock = ATOMIC_FLAG_INIT;

class PendingGuard {
public:
    PendingGuard() {
        while (pendingLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~PendingGuard() { pendingLock.clear(std::memory_order_release); }
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;
};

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
        method_ = Method::StraightThrough;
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
        method_ = Method::Replace;
        target_ = path;
        mode_ = 0666 & ~mask;
        keepOwner_ = false;
        removeStaleTemporaries(folderOf(target_), [&](const std::string& name) {
            return name == std::filesystem::path(target_).filename().string();
        });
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
        method_ = info.st_nlink > 1 ? Method::CopyInPlace : Method::Replace;
        target_ = resolved.get();
        // The permission bits only: a set-user-ID bit has no business on a picture.
        mode_ = info.st_mode & 0777;
        owner_ = info.st_uid;
        group_ = info.st_gid;
        keepOwner_ = true;
        removeStaleTemporaries(folderOf(target_), [&](const std::string& name) {
            return name == std::filesystem::path(target_).filename().string();
        });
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
    method_ = Method::StraightThrough;
    target_ = path;
    return true;
}

bool OutputFile::openTemporary(std::string* error) {
    int fd = createNameless(target_);
    if (fd < 0) {
        SignalBlock block;
        PendingGuard guard;
        fd = createNamedTemporary(target_, &tempPath_);
        if (fd < 0) {
            return failWriting(error, path_, errno);
        }
        listPending();
    }
    if (keepOwner_ && (owner_ != geteuid() || group_ != getegid())) {
        // Only root can give a file away; anyone else's replacement is simply theirs.
        static_cast<void>(fchown(fd, owner_, group_) == 0);
    }
    fchmod(fd, mode_);
    file_ = fdopen(fd, "w+b");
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
    if (written && method_ == Method::CopyInPlace) {
        bool copied = copyIntoTarget(error);
        discard();
        return copied;
    }
    // A nameless file lives on in a copy of its descriptor, to be linked once closing (which
    // on a network file system reports the last write's failure) has succeeded.
    const int kept = tempPath_.empty() && method_ == Method::Replace
                         ? fcntl(fileno(file_), F_DUPFD_CLOEXEC, 0)
                         : -1;
    if (written && tempPath_.empty() && method_ == Method::Replace && kept < 0) {
        written = false;
        saved = errno;
    }
    bool closed = std::fclose(file_) == 0;
    if (written && !closed) {
        saved = errno;
    }
    file_ = nullptr;
    if (!written || !closed) {
        if (kept >= 0) {
            close(kept);
        }
        discard();
        return failWriting(error, path_, saved);
    }
    if (method_ == Method::StraightThrough) {
        return true;
    }
    SignalBlock block;
    if (kept >= 0) {
        // A new file is linked straight to its name, which no kill can leave half done; one
        // that replaces another goes through a hidden name and a rename.
        const std::string source = descriptorPath(kept);
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            close(kept);
            return true;
        }
        bool linked = false;
        saved = errno;
        if (saved == EEXIST) {
            // The hidden name is listed in the same hold of the list that gives it: a signal
            // handled on another thread in between would otherwise leave it behind.
            PendingGuard guard;
            linked = linkNameless(kept, target_, &tempPath_);
            saved = errno;
            if (linked) {
                listPending();
            }
        }
        close(kept);
        if (!linked) {
            return failWriting(error, path_, saved);
        }
    }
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

void OutputFile::listPending() {
    nextPending_ = pendingFiles;
    previousPending_ = nullptr;
    if (pendingFiles != nullptr) {
        pendingFiles->previousPending_ = this;
    }
    pendingFiles = this;
    pending_ = true;
}

void OutputFile::unregisterPending() {
    PendingGuard guard;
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
    // Taken for good: the process ends right after, and a thread about to give a temporary a
    // name waits here until it does, so that no name comes after the list is walked.
    while (pendingLock.test_and_set(std::memory_order_acquire)) {
    }
    for (OutputFile* file = pendingFiles; file != nullptr; file = file->nextPending_) {
        unlink(file->tempPath_.c_str());
    }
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
    const std::string probeBeside = (std::filesystem::path(dir) / "probe").string();
    std::string probe;
    int fd = createNameless(probeBeside);
    if (fd < 0) {
        fd = createNamedTemporary(probeBeside, &probe);
    }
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
    if (!probe.empty()) {
        std::remove(probe.c_str());
    }
    return true;
}

void removeStaleTemporaries(const std::string& dir,
                            const std::function<bool(const std::string&)>& isOurs) {
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return;
    }
    for (dirent* entry; (entry = readdir(listing)) != nullptr;) {
        const std::string name = entry->d_name;
        const std::string target = temporaryOf(name);
        if (target.empty() || !isOurs(target)) {
            continue;
        }
        const std::string path = (std::filesystem::path(dir) / name).string();
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A running writer holds the lock; a killed one no longer does.
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            unlink(path.c_str());
        }
        close(fd);
    }
    closedir(listing);
}

}  // namespace varnolt
