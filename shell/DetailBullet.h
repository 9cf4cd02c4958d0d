#pragma once

#include "ui/Icon.h"
#include "ui/Theme.h"

#include <QWidget>

class QLabel;

// A forward-arrow icon and a line of text that wraps, with 10 px of space beneath.
class DetailBullet : public QWidget {
    Q_OBJECT
public:
    // The arrow's size, the gap to the text and the space beneath, also for lists that paint bullets.
    static constexpr int iconPixels = 18;
    static constexpr int gap = 10;
    static constexpr int spacingBelow = 10;
    static constexpr ui::TextStyle textStyle = ui::TextStyle::bodyMedium;
    static ui::Icon icon();

    explicit DetailBullet(const QString& text, QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_ = nullptr;
};
