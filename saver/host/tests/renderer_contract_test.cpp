#include "renderer_contract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace varnolt {
namespace {

TEST(RendererContract, MatchesTheFileNameIgnoringCase) {
    struct Case {
        const char* name;
        bool renderer;
    };
    const Case cases[] = {
        {"Varnolt.dll", true},
        {"VARNOLT.DLL", true},
        {"varnolt.dll", true},
        {"vArNoLt.DlL", true},
        {"Varnolt.exe", false},
        {"Varnolt.dll.exe", false},
        {"Varnolt.dl", false},
        {"C:\\saver\\Varnolt.dll", false},
        {"\\Varnolt.dll", false},
        {" Varnolt.dll", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char field[260] = {};
        std::strcpy(field, c.name);
        EXPECT_EQ(isRendererName(field, sizeof field), c.renderer);
    }
}

TEST(RendererContract, ReadsNoFurtherThanTheField) {
    // A field with no NUL ends at its capacity.
    const char exact[11] = {'V', 'a', 'r', 'n', 'o', 'l', 't', '.', 'd', 'l', 'l'};
    EXPECT_TRUE(isRendererName(exact, sizeof exact));
    const char longer[12] = {'V', 'a', 'r', 'n', 'o', 'l', 't', '.', 'd', 'l', 'l', 'x'};
    EXPECT_FALSE(isRendererName(longer, sizeof longer));
    EXPECT_FALSE(isRendererName(exact, 10));
}

TEST(RendererContract, PathIsTheHostsFolderAndTheFileName) {
    EXPECT_EQ(rendererPath(L"C:\\Program Files\\Varnolt"),
              L"C:\\Program Files\\Varnolt\\Varnolt.dll");
}

}  // namespace
}  // namespace varnolt
