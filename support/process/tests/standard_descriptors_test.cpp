// Closed standard descriptors are held by /dev/null, opened so that using them fails as it
// would have; open ones are left as they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "standard_descriptors.h"

namespace varnolt {
namespace {

// What the child found, as its exit status: it may have no descriptor left to say it on.
enum Finding {
    Held = 0,
    // The values after this one count on from 10, up to 14, and so fit the 8 bits that an exit
    // status keeps.
    Refused = 10,
    NotDevNull,
    WrongDirection,
    OpenOneChanged,
    NextFileTakesAStandardPlace,
};

const char* describe(int finding) {
    switch (finding) {
        case Finding::Held:
            return "held";
        case Finding::Refused:
            return "holdStandardDescriptors returned false";
        case Finding::NotDevNull:
            return "a closed descriptor is not /dev/null";
        case Finding::WrongDirection:
            return "a held descriptor can be used as the closed one could not";
        case Finding::OpenOneChanged:
            return "a descriptor that was open changed";
        case Finding::NextFileTakesAStandardPlace:
            return "the next file opened took a standard descriptor";
        default:
            return "the child died";
    }
}

// Device and inode together identify a file, so a descriptor that was closed and reopened on
// another file shows up as changed.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Runs in the child: closes those of 0, 1 and 2 marked in `closed`, holds them and checks.
int holdAndCheck(const bool closed[3]) {
    struct stat null {};
    struct stat before[3] = {};
    if (stat("/dev/null", &null) != 0) {
        return Finding::NotDevNull;
    }
    for (int fd = 0; fd < 3; ++fd) {
        // All marked descriptors are closed before the call, so holdStandardDescriptors meets
        // every gap of the case at once.
        if (closed[fd]) {
            close(fd);
        } else {
            fstat(fd, &before[fd]);
        }
    }
    if (!holdStandardDescriptors()) {
        return Finding::Refused;
    }
    for (int fd = 0; fd < 3; ++fd) {
        struct stat now {};
        if (fstat(fd, &now) != 0) {
            // A failing fstat means that nothing is open at fd: either the gap was not filled or
            // an open descriptor was lost.
            return closed[fd] ? Finding::NotDevNull : Finding::OpenOneChanged;
        }
        if (!closed[fd]) {
            if (!sameFile(now, before[fd])) {
                return Finding::OpenOneChanged;
            }
            continue;
        }
        // st_rdev names the device that a node stands for and has a meaning only for device files,
        // hence the S_ISCHR test before it.
        if (!S_ISCHR(now.st_mode) || now.st_rdev != null.st_rdev) {
            return Finding::NotDevNull;
        }
        // F_GETFL returns the status flags along with the access mode, so the mode is masked out
        // before it is compared.
        const int access = fcntl(fd, F_GETFL) & O_ACCMODE;
        if (access != (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY)) {
            return Finding::WrongDirection;
        }
    }
    // open takes the lowest free descriptor, so a result above 2 shows that 0, 1 and 2 are all
    // occupied.
    const int next = open("/dev/null", O_RDONLY);
    return next > STDERR_FILENO ? Finding::Held : Finding::NextFileTakesAStandardPlace;
}

TEST(StandardDescriptors, ClosedOnesAreHeldOpenOnesKept) {
    struct Case {
        const char* name;
        bool closed[3];
    };
    // With input and error closed, the first open takes 0, the open 1 is passed over and the next
    // open takes 2.
    const Case cases[] = {
        {"none closed", {false, false, false}},
        {"input", {true, false, false}},
        {"output", {false, true, false}},
        {"error", {false, false, true}},
        {"input and error, output open between them", {true, false, true}},
        {"output and error", {false, true, true}},
        {"all three", {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The finding travels as the exit status, and _exit leaves alone the stdio buffers and
            // exit handlers copied from the test process.
            _exit(holdAndCheck(c.closed));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), Finding::Held) << describe(WEXITSTATUS(status));
    }
}

}  // namespace
}  // namespace varnolt
