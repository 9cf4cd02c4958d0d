#pragma once

#include <QWidget>

// Placeholder until its page is built.
class AppLaunchExperience : public QWidget {
    Q_OBJECT
public:
    explicit AppLaunchExperience(QWidget* parent = nullptr) : QWidget(parent) {}
};
