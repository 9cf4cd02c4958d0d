#pragma once

#include "ui/Icon.h"
#include "ui/Theme.h"

class QLabel;
namespace ui {
class ElidedLabel;
}

// A feature tile: the icon on a light tile, the title in bold and the description cut after four lines.
class PremiumFeatureTile : public ui::GradientFrame {
    Q_OBJECT
public:
    PremiumFeatureTile(ui::Icon icon, const QString& title, const QString& description,
                       QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    ui::ElidedLabel* descriptionLabel() const { return description_; }

private:
    QLabel* title_ = nullptr;
    ui::ElidedLabel* description_ = nullptr;
};
