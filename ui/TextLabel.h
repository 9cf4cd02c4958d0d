#pragma once

#include "ui/RecentMeasures.h"

#include <QLabel>

namespace ui {

// A wrapping text label that remembers its heights at the last few widths. A plain label lays its text
// out afresh each time a layout asks, and a page's layout asks every label again after any change.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override;

private:
    struct Key {
        QString text;
        QFont font;
        int width = 0;
        Qt::TextFormat format = Qt::AutoText;
        bool wordWrap = false;
        int margin = 0;
        int indent = 0;
        QMargins contents;
        int frame = 0;
        bool operator==(const Key&) const = default;
    };
    mutable RecentMeasures<Key, int> heights_;
};

} // namespace ui
