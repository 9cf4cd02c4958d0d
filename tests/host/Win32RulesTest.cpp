// The rules of the host's Windows start-up, as plain functions: the window frame for a DPI, the title bar
// theme from the registry value, the argument list, and the module's place beside the program.

#include "host/ModuleLoader.h"
#include "host/Win32Host.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace win32 {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in namespace
// win32 beside WindowFrame; otherwise a failed comparison would show the frame in a generic form.
void PrintTo(const WindowFrame& frame, std::ostream* out) {
    *out << "(" << frame.x << ", " << frame.y << ") " << frame.width << " x " << frame.height;
}

} // namespace win32

namespace {

const win32::WindowFrame mainWindowFrame{10, 10, 1280, 720};

// One row of the scaling table: the frame in logical pixels, the DPI to scale it for, and the
// frame expected in physical pixels.
struct DpiCase {
    unsigned dpi;
    win32::WindowFrame logical;
    win32::WindowFrame scaled;
};

void PrintTo(const DpiCase& dpiCase, std::ostream* out) {
    *out << dpiCase.dpi << " DPI";
}

class ScaledWindowFrameTest : public ::testing::TestWithParam<DpiCase> {};

TEST_P(ScaledWindowFrameTest, MultipliesByDpiOver96AndTruncatesTowardZero) {
    // Origin and size take the same factor. At 168 DPI that is 1.75, so 10 becomes 17.5 and is cut
    // to 17, while 1280 becomes exactly 2240.
    EXPECT_EQ(win32::scaledWindowFrame(GetParam().logical, GetParam().dpi), GetParam().scaled);
}

// The rows at 100 and 120 DPI pin the rounding: 1280 * 100 / 96 is 1333.33 and gives 1333. For the
// negative origin, -7 * 120 / 96 is -8.75 and must give -8, where rounding down would give -9;
// likewise -12.5 gives -12.
INSTANTIATE_TEST_SUITE_P(Steps, ScaledWindowFrameTest,
                         ::testing::Values(DpiCase{96, mainWindowFrame, {10, 10, 1280, 720}},
                                           // An unknown DPI counts as the standard one.
                                           DpiCase{0, mainWindowFrame, {10, 10, 1280, 720}},
                                           DpiCase{120, mainWindowFrame, {12, 12, 1600, 900}},
                                           DpiCase{144, mainWindowFrame, {15, 15, 1920, 1080}},
                                           DpiCase{168, mainWindowFrame, {17, 17, 2240, 1260}},
                                           DpiCase{192, mainWindowFrame, {20, 20, 2560, 1440}},
                                           DpiCase{216, mainWindowFrame, {22, 22, 2880, 1620}},
                                           DpiCase{240, mainWindowFrame, {25, 25, 3200, 1800}},
                                           DpiCase{288, mainWindowFrame, {30, 30, 3840, 2160}},
                                           DpiCase{100, mainWindowFrame, {10, 10, 1333, 750}},
                                           // Left of and above the primary monitor: toward zero, not down.
                                           DpiCase{120, {-7, -10, 1280, 720}, {-8, -12, 1600, 900}}),
                         [](const ::testing::TestParamInfo<DpiCase>& info) {
                             // GoogleTest needs unique names within a suite, made of letters,
                             // digits and underscores. 120 DPI occurs twice, so the row with the
                             // negative origin gets the suffix: Dpi120 and Dpi120NegativeOrigin.
                             return "Dpi" + std::to_string(info.param.dpi) +
                                    (info.param.logical.x < 0 ? "NegativeOrigin" : "");
                         });

TEST(TitleBarThemeTest, ZeroIsDarkAnyOtherValueLightNoValueUnchanged) {
    using win32::TitleBarTheme;
    // A missing value and a stored 0 have to stay apart, as one leaves the title bar alone and the
    // other makes it dark; hence the optional. The rows with 2 and 0xFFFFFFFF show that light
    // means "not zero" rather than "equal to 1".
    const std::pair<std::optional<std::uint32_t>, TitleBarTheme> cases[] = {
        {std::nullopt, TitleBarTheme::Unchanged},
        {0u, TitleBarTheme::Dark},
        {1u, TitleBarTheme::Light},
        {2u, TitleBarTheme::Light},
        {0xFFFFFFFFu, TitleBarTheme::Light}};
    // The cases share one assertion, so the failure message has to carry the value that failed.
    for (const auto& [value, theme] : cases)
        EXPECT_EQ(win32::titleBarThemeFor(value), theme) << (value ? std::to_string(*value) : "no value");
}

// Stands in for Utf16ToUtf8 on plain ASCII: a lone surrogate does not convert.
std::vector<std::u16string> convertedTexts;
std::string convertAscii(const char16_t* text) {
    // Noted before the conversion starts, so a text that then fails to convert is on the list too.
    convertedTexts.emplace_back(text);
    std::string converted;
    for (; *text; ++text) {
        // A surrogate discards the whole text, including what has been converted so far: 'a',
        // 0xD83D, 'b' gives "" and not "a".
        if (*text >= 0xD800 && *text <= 0xDFFF)
            return {};
        converted += static_cast<char>(*text);
    }
    return converted;
}

TEST(ArgumentsAfterProgramTest, DropsTheProgramAndConvertsTheRestInOrder) {
    const char16_t* split[] = {u"C:\\Velmora\\velmora.exe", u"first", u"", u"second"};
    // The list is shared by the tests of this file, so entries left by another test would make the
    // comparison below depend on the order in which they run.
    convertedTexts.clear();
    // The count of 4 includes the program, so three texts come out. The empty argument keeps its
    // own entry; skipping it would move "second" forward by one.
    EXPECT_EQ(win32::argumentsAfterProgram(split, 4, convertAscii),
              (std::vector<std::string>{"first", "", "second"}));
    // The program path is never converted.
    EXPECT_EQ(convertedTexts, (std::vector<std::u16string>{u"first", u"", u"second"}));

    const char16_t* programOnly[] = {u"velmora.exe"};
    EXPECT_TRUE(win32::argumentsAfterProgram(programOnly, 1, convertAscii).empty());
}

TEST(ArgumentsAfterProgramTest, AFailedSplitGivesNoArguments) {
    // The count of 3 is deliberately at odds with the null list: the null must be noticed before
    // the count is used, or the loop would read through it.
    const char16_t* const* failed = nullptr;
    EXPECT_TRUE(win32::argumentsAfterProgram(failed, 3, convertAscii).empty());
}

TEST(ArgumentsAfterProgramTest, AnArgumentThatDoesNotConvertArrivesEmptyInItsPlace) {
    // Built unit by unit to place an unpaired surrogate between two letters. The closing 0 is
    // needed because convertAscii reads up to a terminator.
    const char16_t lone[] = {u'a', char16_t(0xD83D), u'b', 0};
    // The failed text sits in the middle, so dropping it instead of leaving it empty would show as
    // "after" arriving at index 1 rather than 2.
    const char16_t* split[] = {u"velmora.exe", u"before", lone, u"after"};
    EXPECT_EQ(win32::argumentsAfterProgram(split, 4, convertAscii),
              (std::vector<std::string>{"before", "", "after"}));
}

// One program path, the rules to read it by, and the module path expected from it. An empty module
// means that no path may be derived.
struct ProgramFile {
    const char* name;
    PathStyle style;
    const char* program;
    const char* module;
};

void PrintTo(const ProgramFile& file, std::ostream* out) {
    *out << file.name;
}

class ModuleFileTest : public ::testing::TestWithParam<ProgramFile> {};

TEST_P(ModuleFileTest, LiesInTheDataFolderBesideAnAbsoluteProgramPath) {
    EXPECT_EQ(moduleFileBesideProgram(GetParam().program, GetParam().style), GetParam().module);
}

// The folder part is kept as written and the data folder is added with the style's own separator,
// so "C:/Velmora/velmora.exe" gives "C:/Velmora/data\app.so". Paths that lean on the current
// folder or drive give nothing: "C:velmora.exe" has a drive but no root, and
// "\Velmora\velmora.exe" has a root but no drive.
INSTANTIATE_TEST_SUITE_P(
    Paths, ModuleFileTest,
    ::testing::Values(
        ProgramFile{"Posix", PathStyle::Posix, "/opt/velmora/velmora", "/opt/velmora/data/app.so"},
        ProgramFile{"PosixRoot", PathStyle::Posix, "/velmora", "/data/app.so"},
        ProgramFile{"PosixNonAscii", PathStyle::Posix, "/home/zo\xC3\xAB/Velmora Apps/velmora",
                    "/home/zo\xC3\xAB/Velmora Apps/data/app.so"},
        ProgramFile{"PosixRelative", PathStyle::Posix, "velmora", ""},
        ProgramFile{"PosixDotRelative", PathStyle::Posix, "./bin/velmora", ""},
        ProgramFile{"PosixEmpty", PathStyle::Posix, "", ""},
        // A backslash is part of a Linux file name.
        ProgramFile{"PosixBackslash", PathStyle::Posix, "/opt/a\\b", "/opt/data/app.so"},
        ProgramFile{"Windows", PathStyle::Windows, "C:\\Program Files\\Velmora\\velmora.exe",
                    "C:\\Program Files\\Velmora\\data\\app.so"},
        ProgramFile{"WindowsDriveRoot", PathStyle::Windows, "d:\\velmora.exe", "d:\\data\\app.so"},
        ProgramFile{"WindowsForwardSlashes", PathStyle::Windows, "C:/Velmora/velmora.exe",
                    "C:/Velmora/data\\app.so"},
        ProgramFile{"WindowsNetworkShare", PathStyle::Windows, "\\\\server\\share\\velmora.exe",
                    "\\\\server\\share\\data\\app.so"},
        ProgramFile{"WindowsLongPath", PathStyle::Windows, "\\\\?\\C:\\Velmora\\velmora.exe",
                    "\\\\?\\C:\\Velmora\\data\\app.so"},
        ProgramFile{"WindowsRelative", PathStyle::Windows, "velmora.exe", ""},
        ProgramFile{"WindowsDriveRelative", PathStyle::Windows, "C:velmora.exe", ""},
        ProgramFile{"WindowsRootOfCurrentDrive", PathStyle::Windows, "\\Velmora\\velmora.exe", ""},
        ProgramFile{"WindowsPosixPath", PathStyle::Windows, "/opt/velmora/velmora", ""}),
    [](const ::testing::TestParamInfo<ProgramFile>& info) { return std::string(info.param.name); });

} // namespace
