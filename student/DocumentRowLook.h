#pragma once

#include <QColor>

// The look of a document row (the shared-document row, and the document rows that lists paint): a white
// rounded box with a thin border, the document's square, a bold label over a small grey line, and the
// download control at the end.
namespace documentRow {

inline constexpr int radius = 16;
inline const QColor border{0xE3, 0xE8, 0xE3};
inline const QColor detailInk{0x60, 0x70, 0x6A};
inline constexpr int padding = 12;
// Between the square, the texts and the control; between the texts and a control placed under them.
inline constexpr int gap = 12;
inline constexpr int controlGapBelow = 10;
inline constexpr int squareSide = 38;
inline constexpr int squareIconPixels = 20;
// Between the label and the grey line.
inline constexpr int textGap = 2;

} // namespace documentRow
