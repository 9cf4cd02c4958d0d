/*
 * Holds the decisions behind window placement and title bar colour as plain arithmetic and
 * comparison, with no call into Windows.
 */
#include "Win32Host.h"

namespace win32 {

WindowFrame scaledWindowFrame(const WindowFrame& logical, unsigned dpi) {
    const double scale = (dpi == 0 ? 96 : dpi) / 96.0;
    // At 144 DPI the scale is 1.5: 101 becomes 151 and -101 becomes -151.
    const auto scaled = [scale](int value) { return static_cast<int>(value * scale); };
    return {scaled(logical.x), scaled(logical.y), scaled(logical.width), scaled(logical.height)};
}

TitleBarTheme titleBarThemeFor(std::optional<std::uint32_t> appsUseLightTheme) {
    if (!appsUseLightTheme)
        return TitleBarTheme::Unchanged;
    return *appsUseLightTheme == 0 ? TitleBarTheme::Dark : TitleBarTheme::Light;
}

} // namespace win32
