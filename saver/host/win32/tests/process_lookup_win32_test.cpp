// The system's renderer processes: real processes named Varnolt.dll, found in the toolhelp list
// wherever their file lies and whatever the case of its name, and terminated with exit code 0.
#include "process_lookup_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnolt {
namespace {

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// A copy of this test program under a renderer's file name in a folder of its own, started
// suspended: listed like any process, it runs none of its code.
class SuspendedRenderer {
public:
    SuspendedRenderer(const std::wstring& folderName, const std::wstring& fileName) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + folderName + L"." + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        file_ = folder_ + L"\\" + fileName;
        if (!CopyFileW(ownPath().c_str(), file_.c_str(), FALSE)) {
            return;
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + file_ + L"\"";
        if (CreateProcessW(file_.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                           CREATE_SUSPENDED, nullptr, nullptr, &startup, &process_)) {
            CloseHandle(process_.hThread);
        }
    }
    SuspendedRenderer(const SuspendedRenderer&) = delete;
    SuspendedRenderer& operator=(const SuspendedRenderer&) = delete;
    ~SuspendedRenderer() {
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
        }
        DeleteFileW(file_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    bool running() const { return process_.hProcess != nullptr; }
    uint32_t pid() const { return process_.dwProcessId; }
    // Waits for the process to end; its exit code, or nothing when it is still running.
    std::optional<DWORD> exitCode() const {
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    std::wstring folder_;
    std::wstring file_;
    PROCESS_INFORMATION process_{};
};

TEST(SystemProcesses, FindsAndEndsEveryRendererWhereverItLies) {
    ASSERT_EQ(FindRendererProcess(), std::nullopt) << "a renderer runs before the test";
    SuspendedRenderer one(L"varnolt-lookup-one", L"Varnolt.dll");
    SuspendedRenderer two(L"varnolt-lookup-two", L"VARNOLT.DLL");
    // Not renderers: the name with another extension after it, and another program.
    SuspendedRenderer longer(L"varnolt-lookup-three", L"Varnolt.dll.exe");
    SuspendedRenderer other(L"varnolt-lookup-four", L"Varnolt.exe");
    ASSERT_TRUE(one.running() && two.running() && longer.running() && other.running());

    SystemProcesses processes;
    std::vector<uint32_t> renderers{one.pid(), two.pid()};
    for (int left = 2; left > 0; --left) {
        SCOPED_TRACE(left);
        const std::optional<uint32_t> found = processes.find();
        ASSERT_TRUE(found);
        ASSERT_NE(std::find(renderers.begin(), renderers.end(), *found), renderers.end())
            << "found " << *found;
        EXPECT_TRUE(processes.terminate(*found));
        EXPECT_EQ((*found == one.pid() ? one : two).exitCode(), std::optional<DWORD>(0));
        renderers.erase(std::find(renderers.begin(), renderers.end(), *found));
    }
    EXPECT_EQ(processes.find(), std::nullopt);
}

}  // namespace
}  // namespace varnolt
