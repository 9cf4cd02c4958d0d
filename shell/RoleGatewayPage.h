#pragma once

#include <QWidget>

// Placeholder until its page is built.
class RoleGatewayPage : public QWidget {
    Q_OBJECT
public:
    explicit RoleGatewayPage(QWidget* parent = nullptr) : QWidget(parent) {}
};
