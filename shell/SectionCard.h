#pragma once

#include <QColor>
#include <QList>

#include "ui/Theme.h"

class QBoxLayout;
class QLabel;

// A titled content card on a diagonal gradient (light cream unless colours are given): the title with an
// optional trailing view 12 px to its right (under the title when the card is too narrow for both on one
// line), a gold-to-teal accent bar ending in a sparkle badge, then the child.
class SectionCard : public ui::GradientFrame {
    Q_OBJECT
public:
    SectionCard(const QString& title, QWidget* child, QWidget* trailing = nullptr,
                QList<QColor> gradient = {}, QWidget* parent = nullptr);

    static QList<QColor> defaultGradient();

    QLabel* titleLabel() const { return title_; }
    QWidget* child() const { return child_; }
    QWidget* trailing() const { return trailing_; }

private:
    void arrangeHeader(int width);

    QBoxLayout* header_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* child_ = nullptr;
    QWidget* trailing_ = nullptr;
};
