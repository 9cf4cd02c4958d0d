/*
 * Answers heightForWidth through heights_, keyed by the width and the label's own settings, with
 * QLabel's layout as the measurement.
 */
#include "ui/TextLabel.h"

namespace ui {

int TextLabel::heightForWidth(int width) const {
    // What changes the height has to be part of the key, or a stale height could come back.
    const Key key{text(), font(), width, textFormat(), wordWrap(), margin(), indent(), contentsMargins(), frameWidth()};
    return heights_.get(key, [&] { return QLabel::heightForWidth(width); });
}

} // namespace ui
