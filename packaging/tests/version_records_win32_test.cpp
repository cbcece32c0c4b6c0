// The version records of the two shipped programs as Windows reads them (the file's Properties,
// the setup): the project's version in the fixed part and in the strings, and each program's
// own file name.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "varnolt_version.h"

namespace varnolt {
namespace {

struct Program {
    const char* name;
    const char* path;
    const char* fileName;
};

const Program programs[] = {
    {"saver", VARNOLT_SAVER_PATH, "Varnolt.scr"},
    {"renderer", VARNOLT_RENDERER_PATH, "Varnolt.dll"},
};

std::string stringValue(const std::vector<char>& record, const char* name) {
    const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    char* text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(record.data(), key.c_str(), reinterpret_cast<void**>(&text), &length) ||
        length == 0) {
        return "(missing)";
    }
    return text;
}

TEST(VersionRecords, CarryTheProjectVersionAndTheFileName) {
    const unsigned version[] = {VARNOLT_VERSION_BINARY};
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        const DWORD size = GetFileVersionInfoSizeA(program.path, nullptr);
        ASSERT_NE(size, 0u) << "no version record in " << program.path;
        std::vector<char> record(size);
        ASSERT_TRUE(GetFileVersionInfoA(program.path, 0, size, record.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueA(record.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        EXPECT_EQ(fixed->dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
        EXPECT_EQ(fixed->dwFileVersionMS, version[0] << 16 | version[1]);
        EXPECT_EQ(fixed->dwFileVersionLS, version[2] << 16 | version[3]);
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

        EXPECT_EQ(stringValue(record, "FileVersion"), VARNOLT_VERSION_TEXT);
        EXPECT_EQ(stringValue(record, "ProductVersion"), VARNOLT_VERSION_TEXT);
        EXPECT_EQ(stringValue(record, "ProductName"), "Varnolt");
        EXPECT_EQ(stringValue(record, "OriginalFilename"), program.fileName);
    }
}

}  // namespace
}  // namespace varnolt
