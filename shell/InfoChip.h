#pragma once

#include "ui/Icon.h"

#include <QColor>

#include <QFrame>

namespace ui {
class ElidedLabel;
}

// A fully rounded pill with an icon (none for a null icon) and, 8 px away, a label; as wide as its
// content, the label wraps when the chip is squeezed. Pale teal unless given another tone.
class InfoChip : public QFrame {
    Q_OBJECT
public:
    InfoChip(ui::Icon icon, const QString& label, QWidget* parent = nullptr);
    ui::ElidedLabel* label() const { return label_; }
    void setTone(const QColor& tone);
    QColor tone() const { return tone_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::ElidedLabel* label_ = nullptr;
    QColor tone_;
};
