// File identities and the places outputs land (POSIX).
#include "file_identity.h"

#include <sys/stat.h>
#include <filesystem>
#include <system_error>

namespace varnolt {

std::string folderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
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

OutputPlace placeOf(const std::string& path) {
    OutputPlace place;
    std::error_code ec;
    const std::filesystem::path given(path);
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    const std::filesystem::path normal = (ec ? given : absolute).lexically_normal();
    // The folder as given first, which follows links as the file system does; "missing/../x"
    // has no folder to ask, and is taken by its spelling.
    for (const std::filesystem::path& candidate : {given, normal}) {
        if (identityOf(folderOf(candidate.string()), &place.folder)) {
            place.name = candidate.filename().string();
            place.folderKnown = true;
            return place;
        }
    }
    place.name = normal.string();
    return place;
}

}  // namespace varnolt
