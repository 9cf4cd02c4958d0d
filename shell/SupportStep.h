#pragma once

#include "ui/Theme.h"

class QLabel;

// A bordered card with the step number in a round badge and, beside it, the title and the text.
class SupportStep : public ui::GradientFrame {
    Q_OBJECT
public:
    SupportStep(const QString& number, const QString& title, const QString& text, QWidget* parent = nullptr);
    QLabel* numberLabel() const { return number_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return text_; }

private:
    QLabel* number_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
};
