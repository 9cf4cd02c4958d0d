#pragma once

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QColor>

class QLabel;

// A notice strip across the available width: a soft diagonal gradient from the tone to the tone mixed 22%
// towards white, the icon in a small rounded square and the message, which wraps without a line limit.
// Text and icon use the dark ink at 84% laid over the tone, so each tone gets its own readable ink.
class StatusBanner : public ui::GradientFrame {
    Q_OBJECT
public:
    static inline const QColor informationTone{0xF7, 0xF1, 0xE4};
    static inline const QColor warningTone{0xFB, 0xE5, 0xDE};

    StatusBanner(const QString& message, const QColor& tone, ui::Icon icon = ui::icons::info,
                 QWidget* parent = nullptr);

    // The ink for a tone: #16302B at 84% opacity over it, as one opaque colour.
    static QColor inkOver(const QColor& tone);

    QLabel* messageLabel() const { return message_; }
    QLabel* iconLabel() const { return icon_; }
    QColor tone() const { return tone_; }

private:
    QColor tone_;
    QLabel* message_ = nullptr;
    QLabel* icon_ = nullptr;
};
