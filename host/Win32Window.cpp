/*
 * Reads the user's theme setting and the monitor's DPI from Windows and applies them to a window
 * through titleBarThemeFor and scaledWindowFrame. Nothing is cached, so followSystemTheme picks up
 * a changed setting by running ApplySystemTheme again. A failed read travels on as no value or 0,
 * which those rules accept.
 */
#ifdef _WIN32

#include "Win32Host.h"

#include <shellscalingapi.h>

namespace win32 {

std::optional<std::uint32_t> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS || size != sizeof(value))
        return std::nullopt;
    return value;
}

void ApplySystemTheme(HWND window, SetWindowAttribute set) {
    const TitleBarTheme theme = titleBarThemeFor(appsUseLightTheme());
    if (theme == TitleBarTheme::Unchanged)
        return;
    // The attribute is a four-byte BOOL; a one-byte bool would not have the size it expects.
    const BOOL dark = theme == TitleBarTheme::Dark;
    set(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

bool followSystemTheme(HWND window, const MSG& message, SetWindowAttribute set) {
    if (message.message != WM_DWMCOLORIZATIONCOLORCHANGED || message.hwnd != window)
        return false;
    ApplySystemTheme(window, set);
    return true;
}

unsigned nearestMonitorDpi(int x, int y) {
    const HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return 0;
    return dpiX;
}

bool placeOnNearestMonitor(HWND window, const WindowFrame& logical) {
    // The monitor is looked up by the unscaled origin. At 144 DPI, 1280 by 720 at (10, 10) becomes
    // 1920 by 1080 at (15, 15).
    const WindowFrame frame = scaledWindowFrame(logical, nearestMonitorDpi(logical.x, logical.y));
    return SetWindowPos(window, nullptr, frame.x, frame.y, frame.width, frame.height,
                        SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

} // namespace win32

#endif
