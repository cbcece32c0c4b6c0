#include "command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace varnolt {
namespace {

std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(ArgumentText, FollowsTheProgramName) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* argumentText;
        wchar_t letter;
    };
    const Case cases[] = {
        {L"Varnolt.scr /s", L"/s", L'S'},
        {L"Varnolt.scr /S", L"/S", L'S'},
        {L"Varnolt.scr -s", L"-s", L'S'},
        {L"Varnolt.scr xs", L"xs", L'S'},
        {L"Varnolt.scr /scr", L"/scr", L'S'},
        {L"Varnolt.scr s", L"s", 0},
        {L"Varnolt.scr /c:1234", L"/c:1234", L'C'},
        {L"Varnolt.scr /p 1234", L"/p 1234", L'P'},
        {L"Varnolt.scr /a", L"/a", L'A'},
        {L"Varnolt.scr /z", L"/z", L'Z'},
        {L"Varnolt.scr", L"", 0},
        {L"Varnolt.scr   ", L"", 0},
        {L"", L"", 0},
        {L"\"C:\\Program Files\\Varnolt\\Varnolt.scr\" /s", L"/s", L'S'},
        {L"\"C:\\with blanks\\Varnolt.scr\"   \t/p 99", L"/p 99", L'P'},
        {L"\"C:\\with blanks\\Varnolt.scr\"/c", L"/c", L'C'},
        {L"\"C:\\unclosed quote /s", L"", 0},
        {L"C:\\x\\Varnolt.scr\t/s  ", L"/s  ", L'S'},
        {L"Varnolt.scr /\u00e9", L"/\u00e9", L'\u00e9'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.commandLine));
        const std::wstring text = argumentText(c.commandLine);
        EXPECT_EQ(narrow(text), narrow(c.argumentText));
        EXPECT_EQ(commandLetter(text), c.letter);
    }
}

TEST(ParentHandle, ReadsTheNumberFromTheFourthCharacter) {
    struct Case {
        const wchar_t* argumentText;
        std::optional<int32_t> handle;
    };
    const Case cases[] = {
        {L"/p 1234", 1234},
        {L"/p:1234", 1234},
        {L"/p    1234", 1234},
        {L"/p 12 34", 1234},       // blanks are skipped wherever they stand
        {L"/p 1234.5", 1234},      // halves to even
        {L"/p 1235.5", 1236},
        {L"/p 1234.51", 1235},
        {L"/p -7", -7},
        {L"/p - 7", -7},
        {L"/p +7", 7},
        {L"/p 1e3", 1000},
        {L"/p 1E+3x", 1000},
        {L"/p 15e-1", 2},
        {L"/p 1e", 1},             // an exponent with no digits is not read
        {L"/p 1e-", 1},
        {L"/p 2147483647", 2147483647},
        {L"/p -2147483648", INT32_MIN},
        {L"/p 2147483647.5", std::nullopt},
        {L"/p 2147483648", std::nullopt},
        {L"/p 99999999999", std::nullopt},
        {L"/p 1e400", std::nullopt},
        {L"/p 1e-400", 0},
        {L"/p 0.0000001", 0},
        {L"/p .5", 0},
        {L"/p .51", 1},
        {L"/p 0001234", 1234},
        {L"/p 12abc", 12},
        {L"/p 1.2.3", 1},
        {L"/p abc", 0},
        {L"/p -", 0},
        {L"/p .", 0},
        {L"/p", 0},
        {L"/p ", 0},
        {L"", 0},
        {L"1234", 4},              // the first three characters are passed over by position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.argumentText));
        EXPECT_EQ(readParentHandle(c.argumentText), c.handle);
    }
}

TEST(ParentHandle, ReadsVeryLongTexts) {
    const std::wstring blanks = L"/p " + std::wstring(200000, L' ') + L"42";
    EXPECT_EQ(readParentHandle(blanks), 42);
    const std::wstring zeros = L"/p " + std::wstring(200000, L'0') + L"42";
    EXPECT_EQ(readParentHandle(zeros), 42);
    const std::wstring digits = L"/p " + std::wstring(200000, L'9');
    EXPECT_EQ(readParentHandle(digits), std::nullopt);
    const std::wstring fraction = L"/p 7." + std::wstring(200000, L'9');
    EXPECT_EQ(readParentHandle(fraction), 8);
    const std::wstring tiny = L"/p 0." + std::wstring(200000, L'0') + L"1e200000";
    EXPECT_EQ(readParentHandle(tiny), 0);
}

}  // namespace
}  // namespace varnolt
