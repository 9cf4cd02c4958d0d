#pragma once

#include "store/StaffMetric.h"
#include "ui/Theme.h"

namespace ui {
class ElidedLabel;
}
class QLabel;

// A staff metric tile: the metric's icon on a square of its colour and an accent bar on the top row;
// the value and the label are pushed to the bottom, so the parent gives the card a bounded height.
class MetricCard : public ui::GradientFrame {
    Q_OBJECT
public:
    explicit MetricCard(StaffMetric metric, QWidget* parent = nullptr);
    const StaffMetric& metric() const { return metric_; }
    QLabel* valueLabel() const { return value_; }
    ui::ElidedLabel* label() const { return label_; }

private:
    StaffMetric metric_;
    QLabel* value_ = nullptr;
    ui::ElidedLabel* label_ = nullptr;
};
