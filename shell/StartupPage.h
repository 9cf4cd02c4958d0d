#pragma once

#include <QWidget>

// Placeholder until its page is built.
class StartupPage : public QWidget {
    Q_OBJECT
public:
    explicit StartupPage(QWidget* parent = nullptr) : QWidget(parent) {}
};
