// UTF-16 to UTF-8 through the system's own conversion, and the arguments of crafted command lines.

#include "WindowsSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Kept as constants because a hexadecimal escape takes in every hex digit after it: in L"\xD83Db"
// the b would become part of the number.
const wchar_t highSurrogate = 0xD83D;
const wchar_t lowSurrogate = 0xDE00;

// The text is handed over as a NUL-terminated pointer, so it must not contain a NUL of its own.
struct Conversion {
    const char* name;
    std::wstring text;
    std::string utf8;
};

void PrintTo(const Conversion& conversion, std::ostream* out) {
    *out << conversion.name;
}

class Utf16ToUtf8Test : public ::testing::TestWithParam<Conversion> {};

TEST_P(Utf16ToUtf8Test, GivesTheWholeTextOrNothing) {
    EXPECT_EQ(win32::Utf16ToUtf8(GetParam().text.c_str()), GetParam().utf8);
}

// One unpaired or reversed surrogate empties the whole result, so "ab" before a lone high
// surrogate is lost as well. The valid pair D83D DE00 becomes the four bytes F0 9F 98 80. The long
// row turns 40000 units into 80000 bytes, so neither a small fixed buffer nor a byte count taken
// from the units would do.
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16ToUtf8Test,
    ::testing::Values(Conversion{"Empty", L"", ""},
                      Conversion{"Ascii", L"velmora --flag=1", "velmora --flag=1"},
                      Conversion{"Latin", L"Zo\u00EB M\u00FCller", "Zo\xC3\xAB M\xC3\xBCller"},
                      Conversion{"Chinese", L"\u5317\u4EAC", "\xE5\x8C\x97\xE4\xBA\xAC"},
                      Conversion{"SurrogatePair", std::wstring{L'a', highSurrogate, lowSurrogate, L'b'},
                                 "a\xF0\x9F\x98\x80"
                                 "b"},
                      Conversion{"LoneHighSurrogate", std::wstring{L'a', highSurrogate, L'b'}, ""},
                      Conversion{"LoneLowSurrogate", std::wstring{lowSurrogate}, ""},
                      Conversion{"HighSurrogateAtTheEnd", std::wstring{L'a', L'b', highSurrogate}, ""},
                      Conversion{"ReversedPair", std::wstring{lowSurrogate, highSurrogate}, ""},
                      Conversion{"Long", std::wstring(40000, L'\u00E9'),
                                 [] {
                                     // The string constructor can repeat only a single char, and
                                     // this letter takes two bytes in UTF-8.
                                     std::string text;
                                     for (int i = 0; i < 40000; ++i)
                                         text += "\xC3\xA9";
                                     return text;
                                 }()}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

// Needs no parameter, so it is a plain test; the rows above run under the prefix "Texts/" and do
// not clash with this suite's name.
TEST(Utf16ToUtf8Test, NoTextGivesTheEmptyText) {
    EXPECT_EQ(win32::Utf16ToUtf8(nullptr), "");
}

// Unlike a list of arguments, the line begins with the program itself, which must not turn up in
// the result.
struct CommandLine {
    const char* name;
    std::wstring line;
    std::vector<std::string> arguments;
};

void PrintTo(const CommandLine& commandLine, std::ostream* out) {
    *out << commandLine.name;
}

class CommandLineArgumentsTest : public ::testing::TestWithParam<CommandLine> {};

TEST_P(CommandLineArgumentsTest, DropsTheProgramAndKeepsTheOrder) {
    EXPECT_EQ(win32::CommandLineArgumentsUtf8(GetParam().line.c_str()), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineArgumentsTest,
    ::testing::Values(
        CommandLine{"ProgramOnly", L"velmora.exe", {}}, CommandLine{"EmptyLine", L"", {}},
        CommandLine{"QuotedProgramWithSpaces",
                    L"\"C:\\Program Files\\Velmora\\velmora.exe\" one two",
                    {"one", "two"}},
        CommandLine{"QuotedArgument", L"velmora.exe \"two words\" three", {"two words", "three"}},
        CommandLine{"EmptyArguments", L"velmora.exe \"\" middle \"\"", {"", "middle", ""}},
        CommandLine{"RunsOfBlanks", L"velmora.exe   spaced\tand\t\ttabbed  ", {"spaced", "and", "tabbed"}},
        // Backslashes are literal unless they come before a quote.
        CommandLine{"BackslashesInAPath", L"velmora.exe C:\\data\\ a\\\\b", {"C:\\data\\", "a\\\\b"}},
        CommandLine{"EscapedQuote", L"velmora.exe \"say \\\"hi\\\"\"", {"say \"hi\""}},
        CommandLine{
            "BackslashBeforeClosingQuote", L"velmora.exe \"C:\\folder\\\\\" next", {"C:\\folder\\", "next"}},
        CommandLine{"NonAscii",
                    L"velmora.exe Zo\u00EB \u5317\u4EAC " + std::wstring{highSurrogate, lowSurrogate},
                    {"Zo\xC3\xAB", "\xE5\x8C\x97\xE4\xBA\xAC", "\xF0\x9F\x98\x80"}},
        CommandLine{"UnpairedSurrogate",
                    L"velmora.exe before a" + std::wstring{highSurrogate} + L"b after",
                    {"before", "", "after"}},
        CommandLine{"VeryLong",
                    L"velmora.exe " + std::wstring(30000, L'x') + L" end",
                    {std::string(30000, 'x'), "end"}}),
    [](const ::testing::TestParamInfo<CommandLine>& info) { return std::string(info.param.name); });

} // namespace
