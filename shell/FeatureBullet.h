#pragma once

#include <QWidget>

class QLabel;

// A check-circle icon and a line of white text that wraps, for dark panels.
class FeatureBullet : public QWidget {
    Q_OBJECT
public:
    explicit FeatureBullet(const QString& text, QWidget* parent = nullptr);
    QLabel* textLabel() const { return text_; }

private:
    QLabel* text_ = nullptr;
};
