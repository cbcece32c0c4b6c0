// The shipped Varnolt.dll as the system sees it: a GUI executable with an entry point, its
// icon group of 32-bit images, its version record with the project's version and its DPI-aware
// manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include "varnolt_version.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace varnolt {
namespace {

std::vector<char> readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class RendererImage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        module_ = LoadLibraryExA(VARNOLT_RENDERER_PATH, nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() {
        if (module_) {
            FreeLibrary(module_);
        }
    }
    void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot open " VARNOLT_RENDERER_PATH; }

    static std::string resourceText(const char* name, const char* type) {
        HRSRC found = FindResourceA(module_, name, type);
        if (!found) {
            return {};
        }
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return std::string(bytes, SizeofResource(module_, found));
    }

    static inline HMODULE module_ = nullptr;
};

TEST_F(RendererImage, IsAGuiExecutableWithAnEntryPoint) {
    const std::vector<char> image = readFile(VARNOLT_RENDERER_PATH);
    ASSERT_GE(image.size(), sizeof(IMAGE_DOS_HEADER));
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, image.data(), sizeof dos);
    ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
    ASSERT_GE(image.size(), dos.e_lfanew + sizeof(IMAGE_NT_HEADERS));
    IMAGE_NT_HEADERS nt;
    std::memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
    ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
    EXPECT_TRUE(nt.FileHeader.Characteristics & IMAGE_FILE_EXECUTABLE_IMAGE);
    EXPECT_FALSE(nt.FileHeader.Characteristics & IMAGE_FILE_DLL) << "a library, not a program";
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_NE(nt.OptionalHeader.AddressOfEntryPoint, 0u);
}

TEST_F(RendererImage, CarriesTheCoolingTextureAsBitmap106) {
    HANDLE bitmap = LoadImageA(module_, MAKEINTRESOURCEA(106), IMAGE_BITMAP, 0, 0,
                               LR_CREATEDIBSECTION);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info = {};
    ASSERT_NE(GetObjectA(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 128);
    EXPECT_EQ(info.bmHeight, 200);
    DeleteObject(bitmap);
}

TEST_F(RendererImage, HasItsIconIn32BitImagesOfFourSizes) {
    // An icon group: a 6-byte header, then 14 bytes per image.
    const std::string group = resourceText("IDI_MAIN", RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(group[at]); };
    const int count = byteAt(4) | byteAt(5) << 8;
    ASSERT_EQ(count, 4);
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<std::string> images;
    for (int i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 14 * i;
        const int width = byteAt(entry) ? byteAt(entry) : 256;
        const int height = byteAt(entry + 1) ? byteAt(entry + 1) : 256;
        const int bitCount = byteAt(entry + 6) | byteAt(entry + 7) << 8;
        images.push_back(std::to_string(width) + "x" + std::to_string(height) + "x" +
                         std::to_string(bitCount));
    }
    EXPECT_EQ(images, (std::vector<std::string>{"16x16x32", "32x32x32", "48x48x32", "256x256x32"}));
    EXPECT_NE(LoadIconA(module_, "IDI_MAIN"), nullptr);
}

TEST_F(RendererImage, NamesItselfInItsVersionRecord) {
    const std::string version = resourceText(MAKEINTRESOURCEA(1), RT_VERSION);
    ASSERT_FALSE(version.empty());
    // The strings are UTF-16; the ASCII file name appears with a zero after every character.
    const std::string name = "Varnolt.dll";
    std::string wide;
    for (char c : name) {
        wide += c;
        wide += '\0';
    }
    EXPECT_NE(version.find(wide), std::string::npos);

    // The fixed part, found by its signature, carries the project's version.
    const DWORD signature = VS_FFI_SIGNATURE;
    const std::size_t at = version.find(std::string(reinterpret_cast<const char*>(&signature), 4));
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(version.size(), at + sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, version.data() + at, sizeof fixed);
    const unsigned expected[] = {VARNOLT_VERSION_BINARY};
    EXPECT_EQ(fixed.dwFileVersionMS, expected[0] << 16 | expected[1]);
    EXPECT_EQ(fixed.dwFileVersionLS, expected[2] << 16 | expected[3]);
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
}

TEST_F(RendererImage, DeclaresDpiAwarenessAndTheSupportedWindowsVersions) {
    const std::string manifest = resourceText(MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    for (const char* expected : {"true/pm", "PerMonitorV2",
                                 "{e2011457-1546-43c5-a5fe-008deee3d3f0}",    // Vista
                                 "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",    // 7
                                 "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",    // 8
                                 "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",    // 8.1
                                 "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // 10 and 11
        EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
}  // namespace varnolt
