// Listing and tidying the frame folder (POSIX).
#include "frame_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "output_file.h"

namespace varnolt {
namespace {

constexpr std::size_t kMinDigits = 5;

bool fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

}  // namespace

bool isFrameFileName(const std::string& name) {
    const std::string head = "frame-";
    const std::string tail = ".png";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

FrameFolder::~FrameFolder() {
    if (lock_ >= 0) {
        close(lock_);
    }
}

bool FrameFolder::prepare(const std::string& dir, const FrameSchedule& schedule,
                          Numbering numbering, std::string* error) {
    dir_ = dir;
    schedule_ = schedule;
    numbering_ = numbering;
    const int64_t last =
        numbering == Numbering::Steps ? schedule.frames() : schedule.savedCount() - 1;
    digits_ = std::max(kMinDigits, std::to_string(last).size());
    stray_.clear();
    existing_.clear();
    if (!prepareOutputFolder(dir, &created_, error)) {
        return false;
    }
    if (!identityOf(dir, &folder_)) {
        return fail(error, "cannot use folder '" + dir + "': " + std::strerror(errno));
    }
    // Two runs into one folder would mix their frames. The lock goes with the process, however
    // it ends; a file system without locks (some network mounts) goes unlocked.
    lock_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        if (created_) {
            rmdir(dir.c_str());
            created_ = false;
        }
        return fail(error, "another varnolt-burn run is writing frames into '" + dir +
                               "'; wait for it to end, or give another folder");
    }
    if (created_) {
        return true;
    }
    removeStaleTemporaries(dir, isFrameFileName);
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return fail(error, "cannot list folder '" + dir + "': " + std::strerror(errno));
    }
    for (dirent* entry; (entry = readdir(listing)) != nullptr;) {
        const std::string name = entry->d_name;
        if (!isFrameFileName(name)) {
            continue;
        }
        FileIdentity identity;
        if (identityOf((std::filesystem::path(dir) / name).string(), &identity)) {
            existing_.push_back(identity);
        }
        const std::string digits = name.substr(6, name.size() - 10);
        const int64_t number = digits.size() > 10 ? -1 : std::stoll(digits);
        const bool ours =
            digits.size() == digits_ &&
            (numbering == Numbering::Steps ? schedule.saves(number)
                                           : number >= 0 && number < schedule.savedCount());
        if (!ours) {
            stray_.push_back(name);
        }
    }
    closedir(listing);
    std::sort(stray_.begin(), stray_.end());
    return true;
}

std::string FrameFolder::pathOf(int64_t k) const {
    const int64_t place =
        k % schedule_.every() == 0 ? k / schedule_.every() : schedule_.savedCount() - 1;
    const std::string number = std::to_string(numbering_ == Numbering::Steps ? k : place);
    const std::string name =
        "frame-" + std::string(digits_ - std::min(digits_, number.size()), '0') + number + ".png";
    return (std::filesystem::path(dir_) / name).string();
}

bool FrameFolder::holds(const FileIdentity& identity) const {
    return std::find(existing_.begin(), existing_.end(), identity) != existing_.end();
}

bool FrameFolder::holds(const std::string& path) const {
    FileIdentity identity;
    if (identityOf(path, &identity) && holds(identity)) {
        return true;
    }
    const std::filesystem::path p(path);
    FileIdentity parent;
    const std::string parentPath = p.has_parent_path() ? p.parent_path().string() : ".";
    return isFrameFileName(p.filename().string()) && identityOf(parentPath, &parent) &&
           parent == folder_;
}

bool FrameFolder::removeStrayFrames(std::string* error) {
    for (const std::string& name : stray_) {
        const std::string path = (std::filesystem::path(dir_) / name).string();
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            return fail(error, "cannot remove '" + path + "': " + std::strerror(errno));
        }
    }
    stray_.clear();
    return true;
}

}  // namespace varnolt
