#include "StudentShell.h"

StudentShell::StudentShell(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {}
