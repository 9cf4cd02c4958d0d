#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A full-width rounded box in the given colour with the title in bold and the detail below it, with
// 12 px of space beneath.
class ActionItem : public QWidget {
    Q_OBJECT
public:
    ActionItem(const QString& title, const QString& detail, const QColor& background,
               QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }

private:
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
};
