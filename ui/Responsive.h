#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

#include <functional>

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

// Calls onWidth with the width of view's window now and whenever that window is resized or view moves to
// another window, for as long as view exists: for views whose form follows the window, not themselves.
void followWindowWidth(QWidget* view, std::function<void(int width)> onWidth);

// Calls onWidth with view's own width whenever it changes, for as long as view exists: for views measured
// on the width they are given.
void followOwnWidth(QWidget* view, std::function<void(int width)> onWidth);

// Lays out now what changes inside view asked for, its window's layouts and scrolling areas included, so
// the next frame paints the settled page once instead of a passing layout and then the settled one.
void settleLayouts(QWidget* view);

// Where a window's frame goes: at origin around a client of clientSize, moved and then shrunk as little as
// needed to lie inside area (a screen's available area); frame holds the frame's margins around the
// client (none before the window manager has framed it).
QRect placeWindowFrame(QPoint origin, QSize clientSize, const QRect& area, const QMargins& frame = {});

// A row whose widgets share the width equally, the given spacing apart.
QWidget* equalWidthRow(const QList<QWidget*>& widgets, int spacing, QWidget* parent = nullptr);

} // namespace ui
