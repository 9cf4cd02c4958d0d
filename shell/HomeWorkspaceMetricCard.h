#pragma once

#include "ui/Icon.h"
#include "ui/Theme.h"

class QLabel;
namespace ui {
class ElidedLabel;
}

// The metric tile of the student home overview, with an accent colour chosen by its label. It packs
// tighter while its window is narrower than 760 px.
class HomeWorkspaceMetricCard : public ui::GradientFrame {
    Q_OBJECT
public:
    HomeWorkspaceMetricCard(const QString& label, const QString& value, ui::Icon icon,
                            QWidget* parent = nullptr);

    // The accent for a label, by the first of its words that matches.
    static QColor accentForLabel(const QString& label);

    QColor accent() const { return accent_; }
    bool isCompact() const { return compact_; }
    ui::ElidedLabel* label() const { return label_; }
    ui::ElidedLabel* valueLabel() const { return value_; }

private:
    void applyCompact(bool compact);

    QColor accent_;
    bool compact_ = false;
    bool applied_ = false;
    ui::Icon icon_;
    QLabel* iconLabel_ = nullptr;
    ui::ElidedLabel* label_ = nullptr;
    ui::ElidedLabel* value_ = nullptr;
};
