#include "StaffDashboard.h"

StaffDashboard::StaffDashboard(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {}
