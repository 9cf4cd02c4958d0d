#pragma once

#include <QWidget>

class QLabel;

// A forward-arrow icon and a line of text that wraps, with 10 px of space beneath.
class DetailBullet : public QWidget {
    Q_OBJECT
public:
    explicit DetailBullet(const QString& text, QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_ = nullptr;
};
