// GoogleTest's thread start signal for MinGW's win32 thread model, whose C++ library has no
// std::mutex or std::condition_variable; forced into every GoogleTest translation unit.
#pragma once

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
public:
    Notification();
    ~Notification();
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify();
    void WaitForNotification();

private:
    void* event_;  // a manual-reset event HANDLE, kept opaque so no test sees <windows.h>
};

}  // namespace internal
}  // namespace testing
