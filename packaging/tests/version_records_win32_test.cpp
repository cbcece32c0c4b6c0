// The version records and icons of the two shipped programs as Windows reads them (the file's
// Properties, the setup, Explorer): the project's version in the fixed part and in the strings,
// the makers and each program's own file name; icons sharp at every size Explorer draws.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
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
        EXPECT_EQ(stringValue(record, "CompanyName"), VARNOLT_COMPANY);
        EXPECT_EQ(stringValue(record, "LegalCopyright"), VARNOLT_COPYRIGHT);
    }
}

// The entry of an icon group as the resource stores it.
#pragma pack(push, 2)
struct GroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

TEST(Icons, HaveA32BitImageOfEverySizeExplorerDraws) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        HMODULE module = LoadLibraryExA(program.path, nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
        // The first icon group, the one Explorer and the programs list show.
        struct First {
            static BOOL CALLBACK take(HMODULE, LPCSTR, LPSTR name, LONG_PTR found) {
                *reinterpret_cast<std::string*>(found) =
                    IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<UINT_PTR>(name)) : name;
                return FALSE;
            }
        };
        std::string groupName;
        EnumResourceNamesA(module, RT_GROUP_ICON, First::take, reinterpret_cast<LONG_PTR>(&groupName));
        HRSRC groupResource = FindResourceA(module, groupName.c_str(), RT_GROUP_ICON);
        ASSERT_NE(groupResource, nullptr);
        const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(module, groupResource)));
        const WORD count = *reinterpret_cast<const WORD*>(group + 4);
        ASSERT_EQ(SizeofResource(module, groupResource), 6u + count * sizeof(GroupEntry));
        std::vector<std::string> images;
        for (WORD i = 0; i < count; ++i) {
            GroupEntry entry;
            std::memcpy(&entry, group + 6 + i * sizeof entry, sizeof entry);
            const int size = entry.width ? entry.width : 256;
            images.push_back(std::to_string(size) + "x" + std::to_string(entry.bitCount));
            // Each image decodes at its size, the 256-pixel one from PNG.
            HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(entry.id), RT_ICON);
            ASSERT_NE(image, nullptr);
            HICON icon = CreateIconFromResourceEx(
                static_cast<PBYTE>(LockResource(LoadResource(module, image))),
                SizeofResource(module, image), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
            EXPECT_NE(icon, nullptr) << size;
            if (icon) {
                DestroyIcon(icon);
            }
        }
        EXPECT_EQ(images, (std::vector<std::string>{"16x32", "32x32", "48x32", "256x32"}));
        FreeLibrary(module);
    }
}

}  // namespace
}  // namespace varnolt
