#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

// The label of a notification badge: the count below 10, else "9+".
QString badgeText(int count);

// The bell of a workspace's app bar, "Notifications", with a red badge at its corner shown while the
// count is above 0.
class NotificationBell : public QWidget {
    Q_OBJECT
public:
    explicit NotificationBell(QWidget* parent = nullptr);
    void setCount(int count);
    QToolButton* button() const { return button_; }
    QLabel* badge() const { return badge_; }

private:
    QToolButton* button_ = nullptr;
    QLabel* badge_ = nullptr;
};
