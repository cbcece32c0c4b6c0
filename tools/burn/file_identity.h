// Whether two names are one file: the identity of a file a path names or a descriptor holds,
// and, for a file that does not exist yet, the place where it would land.
#pragma once

#include <sys/types.h>
#include <string>

namespace varnolt {

// The file a path names (through symbolic links) or a descriptor holds, to tell whether two
// names are one file: an output that is the input, or two outputs that are one.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};
// False when the path names nothing (yet).
bool identityOf(const std::string& path, FileIdentity* identity);
bool identityOf(int fd, FileIdentity* identity);

// Where an output lands, to tell whether two names are one file before either exists: the
// identity of its folder and its name there, or, when the folder is missing too, its absolute
// normal path.
struct OutputPlace {
    FileIdentity folder;
    std::string name;  // with folder; or the absolute normal path when the folder is missing
    bool folderKnown = false;
    bool operator==(const OutputPlace& other) const {
        return folderKnown == other.folderKnown && name == other.name &&
               (!folderKnown || folder == other.folder);
    }
};
OutputPlace placeOf(const std::string& path);

// The folder a path's file is in: its parent as spelt, or "." for a bare name.
std::string folderOf(const std::string& path);

}  // namespace varnolt
