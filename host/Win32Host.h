#pragma once

// The host's small layer over Win32, without Qt. Its rules are plain functions compiled on every system
// (and tested on Linux); the calls into Windows stand behind _WIN32.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <dwmapi.h>
#endif

namespace win32 {

// A top-level window's frame: its origin and outer size.
struct WindowFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowFrame&) const = default;
};

// The frame on a monitor of dpi dots per inch: origin and size each multiplied by dpi / 96 and
// truncated toward zero. A DPI of 0 (not known) counts as 96.
WindowFrame scaledWindowFrame(const WindowFrame& logical, unsigned dpi);

enum class TitleBarTheme { Unchanged, Dark, Light };

// "AppsUseLightTheme" 0 asks for a dark title bar and any other value for a light one; no value (the
// read failed, or the value is not a DWORD) leaves the title bar as the system draws it.
TitleBarTheme titleBarThemeFor(std::optional<std::uint32_t> appsUseLightTheme);

// The rule of CommandLineArgumentsUtf8 around the system's split (none when it failed) and conversion:
// the program path is dropped and every other argument converted, in order. A conversion that fails
// gives an empty text in its place.
template <typename Text, typename Convert>
std::vector<std::string> argumentsAfterProgram(const Text* const* split, int count, Convert convert) {
    std::vector<std::string> arguments;
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(convert(split[i]));
    return arguments;
}

#ifdef _WIN32

// Joins the console of the process that started this one, so that output shows where the user typed the
// command; streams the parent redirected stay where they go. Without a parent console, a debugger
// gets a console of its own (AttachDebugConsole).
void AttachParentConsole();

// Makes a console and points standard output and standard error at it.
void AttachDebugConsole();

// COM for this thread as a single-threaded apartment, for as long as the object lives.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_ = false;
};

// UTF-8 of a terminated UTF-16 text; the empty text for no text, an empty one, or one that does not
// convert (an unpaired surrogate).
std::string Utf16ToUtf8(const wchar_t* text);
// UTF-16 of a UTF-8 text; the empty text when it does not convert.
std::wstring Utf8ToUtf16(const std::string& text);

// The arguments of a command line after the program path, as UTF-8 texts; callers pass
// GetCommandLineW(). A command line that cannot be split gives no arguments.
std::vector<std::string> CommandLineArgumentsUtf8(const wchar_t* commandLine);

// The system's sentence for an error code, on one line, with the code.
std::string systemErrorText(DWORD error);

// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from the toolchain's dwmapi.h.
inline constexpr DWORD immersiveDarkModeAttribute = 20;

// DwmSetWindowAttribute's shape, so that tests can watch the call.
using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// "AppsUseLightTheme" of the current user, when it can be read as a DWORD.
std::optional<std::uint32_t> appsUseLightTheme();

// Gives the window's title bar the user's app theme: dark when "AppsUseLightTheme" is 0, light for any
// other value, untouched when it cannot be read.
void ApplySystemTheme(HWND window, SetWindowAttribute set = DwmSetWindowAttribute);

// The system's colours changed (WM_DWMCOLORIZATIONCOLORCHANGED to window): applies the theme again.
// Answers whether the message was that one.
bool followSystemTheme(HWND window, const MSG& message, SetWindowAttribute set = DwmSetWindowAttribute);

// The DPI of the monitor nearest to the point; 0 when it cannot be told.
unsigned nearestMonitorDpi(int x, int y);

// Moves and sizes the window to the logical frame scaled for the monitor nearest to its origin.
bool placeOnNearestMonitor(HWND window, const WindowFrame& logical);

#endif

} // namespace win32
