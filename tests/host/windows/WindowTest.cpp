// The title bar theme read from the registry and the main window's frame for the monitor's DPI, on
// real windows (under Xvfb).

#include "WindowsSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>

namespace {

// The code under test finds this key by itself, so the path here has to match the one it reads.
const std::wstring personalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The main window's frame in logical pixels, as the application module asks for it.
const win32::WindowFrame mainWindowFrame{10, 10, 1280, 720};

// What the injected DwmSetWindowAttribute was asked.
struct AttributeCall {
    HWND window;
    DWORD attribute;
    DWORD size;
    // The value passed, or -1 when the data did not have the size of a BOOL; -1 is neither TRUE
    // nor FALSE, so such a call cannot pass for a right one.
    BOOL value;
};
// Shared state, because the function that fills it is passed as a plain function and has no object
// to write to. Tests that use it clear it first.
std::vector<AttributeCall> attributeCalls;

HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size) {
    // The value is copied during the call, as the pointer need not stay valid after it. The size
    // is checked first, so no more is read than was handed over.
    attributeCalls.push_back(
        {window, attribute, size, size == sizeof(BOOL) ? *static_cast<const BOOL*>(data) : -1});
    return S_OK;
}

// A hidden top-level window of the system's static class.
class TopLevelWindow {
public:
    // Failure leaves a null handle instead of throwing, so users check handle() first. The style
    // lacks WS_VISIBLE, which keeps the window hidden.
    TopLevelWindow()
        : handle_(CreateWindowExW(0, L"STATIC", L"Velmora", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {}
    ~TopLevelWindow() {
        if (handle_)
            DestroyWindow(handle_);
    }
    // A copy would destroy the same window a second time.
    TopLevelWindow(const TopLevelWindow&) = delete;
    TopLevelWindow& operator=(const TopLevelWindow&) = delete;

    HWND handle() const { return handle_; }

private:
    HWND handle_;
};

// One state of the registry value, and the attribute it should lead to.
struct ThemeValue {
    const char* name;
    std::function<void(wintest::ScopedRegistryValue&)> store;
    // The attribute's value, or none when the title bar is left alone.
    std::optional<BOOL> dark;
};

void PrintTo(const ThemeValue& value, std::ostream* out) {
    *out << value.name;
}

class SystemThemeTest : public ::testing::TestWithParam<ThemeValue> {
protected:
    // Drops the calls recorded by the test before, so that the counts below start from zero.
    void SetUp() override { attributeCalls.clear(); }
};

TEST_P(SystemThemeTest, SetsTheDarkModeAttributeFromTheUsersAppTheme) {
    const TopLevelWindow window;
    ASSERT_TRUE(window.handle()) << win32::systemErrorText(GetLastError());
    wintest::ScopedRegistryValue value(personalizeKey, L"AppsUseLightTheme");
    // Has to come before ApplySystemTheme, which is expected to act on what is stored at the time
    // of the call.
    GetParam().store(value);

    win32::ApplySystemTheme(window.handle(), recordAttribute);

    // No call at all is expected here; a call with FALSE would be wrong too, since it chooses the
    // light title bar.
    if (!GetParam().dark) {
        EXPECT_TRUE(attributeCalls.empty());
        return;
    }
    ASSERT_EQ(attributeCalls.size(), 1u);
    EXPECT_EQ(attributeCalls[0].window, window.handle());
    EXPECT_EQ(attributeCalls[0].attribute, 20u);
    EXPECT_EQ(attributeCalls[0].size, 4u);
    EXPECT_EQ(attributeCalls[0].value, *GetParam().dark);
}

// Only a REG_DWORD counts. The four binary zero bytes have the size and content of the dark
// setting, so the type alone rules them out; the text "0" and the eight-byte zero must not read as
// dark either.
INSTANTIATE_TEST_SUITE_P(
    Values, SystemThemeTest,
    ::testing::Values(ThemeValue{"Dark", [](auto& value) { value.setDword(0); }, TRUE},
                      ThemeValue{"Light", [](auto& value) { value.setDword(1); }, FALSE},
                      ThemeValue{"AnyOtherNumberIsLight", [](auto& value) { value.setDword(2); }, FALSE},
                      ThemeValue{"Absent", [](auto& value) { value.remove(); }, std::nullopt},
                      ThemeValue{"Text", [](auto& value) { value.set(REG_SZ, L"0", sizeof(L"0")); },
                                 std::nullopt},
                      ThemeValue{"EightByteNumber",
                                 [](auto& value) {
                                     const ULONGLONG zero = 0;
                                     value.set(REG_QWORD, &zero, sizeof(zero));
                                 },
                                 std::nullopt},
                      ThemeValue{"FourBinaryBytes",
                                 [](auto& value) {
                                     const DWORD zero = 0;
                                     value.set(REG_BINARY, &zero, sizeof(zero));
                                 },
                                 std::nullopt}),
    [](const ::testing::TestParamInfo<ThemeValue>& info) { return std::string(info.param.name); });

TEST(SystemThemeFollowTest, AColourChangeReadsTheThemeAgain) {
    attributeCalls.clear();
    const TopLevelWindow window;
    // Shares the thread's message queue with the first window, to show that a message meant for
    // another window is not followed.
    const TopLevelWindow otherWindow;
    ASSERT_TRUE(window.handle() && otherWindow.handle());
    wintest::ScopedRegistryValue value(personalizeKey, L"AppsUseLightTheme");
    value.setDword(0);
    win32::ApplySystemTheme(window.handle(), recordAttribute);

    // The user switches to the light theme while the window is open.
    value.setDword(1);
    // Posted rather than sent, so that the messages wait in the queue and can be handed to
    // followSystemTheme one by one. Of the three, only the colour change for the first window
    // should count.
    PostMessageW(window.handle(), WM_SETTINGCHANGE, 0, 0);
    PostMessageW(window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    PostMessageW(otherWindow.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    int followed = 0;
    MSG message;
    // The null window takes messages for both windows. Others the system may have queued pass
    // through as well, and must not be counted as followed.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        followed += win32::followSystemTheme(window.handle(), message, recordAttribute) ? 1 : 0;

    EXPECT_EQ(followed, 1);
    // The first call is the dark one made before the switch; the second comes from the followed
    // message and has to be light.
    ASSERT_EQ(attributeCalls.size(), 2u);
    EXPECT_EQ(attributeCalls[1].window, window.handle());
    EXPECT_EQ(attributeCalls[1].attribute, 20u);
    EXPECT_EQ(attributeCalls[1].value, FALSE);

    // The system's own DwmSetWindowAttribute is the default (Wine shows no dark frame for it).
    win32::ApplySystemTheme(window.handle());
    // Still two: without the second argument the call no longer goes through recordAttribute.
    EXPECT_EQ(attributeCalls.size(), 2u);
}

// A system DPI and the physical frame that mainWindowFrame should get under it.
struct DpiStep {
    unsigned dpi;
    win32::WindowFrame frame;
};

void PrintTo(const DpiStep& step, std::ostream* out) {
    *out << step.dpi << " DPI";
}

class WindowPlacementTest : public ::testing::TestWithParam<DpiStep> {};

// The system DPI is read when a process starts, so each setting is tried in a child of this program.
TEST_P(WindowPlacementTest, PlacesTheMainWindowForTheMonitorsDpi) {
    wintest::ScopedRegistryValue logPixels(L"Control Panel\\Desktop", L"LogPixels");
    // Must be stored before the child starts, or the child would run with the old DPI.
    logPixels.setDword(GetParam().dpi);
    wchar_t self[32768];
    GetModuleFileNameW(nullptr, self, 32768);

    // The test program's main takes this option only as its sole argument. The quotes keep a path
    // with spaces in one piece; otherwise the count would be wrong and the child would run the
    // tests instead.
    const wintest::Finished probe =
        wintest::run(self, L"\"" + std::wstring(self) + L"\" --place-window", wintest::buildFolder());

    // The child's code tells which step failed: 2 for creating the window, 3 for placing it.
    ASSERT_EQ(probe.exitCode, 0u) << probe.standardError;
    unsigned dpi = 0;
    win32::WindowFrame frame;
    // Reads the fields in the order in which placeWindowAndReport prints them; fewer than five
    // means the line was not complete.
    ASSERT_EQ(std::sscanf(probe.standardOutput.c_str(), "%u %d %d %d %d", &dpi, &frame.x, &frame.y,
                          &frame.width, &frame.height),
              5)
        << probe.standardOutput;
    EXPECT_EQ(dpi, GetParam().dpi);
    EXPECT_EQ(frame, GetParam().frame)
        << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WindowPlacementTest,
    ::testing::Values(DpiStep{96, {10, 10, 1280, 720}}, DpiStep{120, {12, 12, 1600, 900}},
                      DpiStep{144, {15, 15, 1920, 1080}}, DpiStep{168, {17, 17, 2240, 1260}},
                      DpiStep{192, {20, 20, 2560, 1440}}),
    [](const ::testing::TestParamInfo<DpiStep>& info) { return "Dpi" + std::to_string(info.param.dpi); });

} // namespace

namespace wintest {

// Runs in the child process and reports through its exit code and one line of output, as the
// parent cannot see its assertions.
int placeWindowAndReport() {
    const TopLevelWindow window;
    if (!window.handle())
        return 2;
    const unsigned dpi = win32::nearestMonitorDpi(mainWindowFrame.x, mainWindowFrame.y);
    if (!win32::placeOnNearestMonitor(window.handle(), mainWindowFrame))
        return 3;
    RECT rect{};
    GetWindowRect(window.handle(), &rect);
    // The rectangle holds edges, so the size is their difference: at 120 DPI the edges 12, 12,
    // 1612 and 912 print as "120 12 12 1600 900".
    std::printf("%u %ld %ld %ld %ld\n", dpi, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top);
    return 0;
}

} // namespace wintest
