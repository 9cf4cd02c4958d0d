#pragma once

#include <QList>

class QWidget;

namespace ui {

// Width classes of a view: compact below 760 logical pixels, narrow below 520 (narrow is also compact).
inline constexpr int compactBreakpoint = 760;
inline constexpr int narrowBreakpoint = 520;

inline bool isCompactWidth(double width) {
    return width < compactBreakpoint;
}
inline bool isNarrowWidth(double width) {
    return width < narrowBreakpoint;
}

// A row whose widgets share the width equally, the given spacing apart.
QWidget* equalWidthRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent = nullptr);

} // namespace ui
