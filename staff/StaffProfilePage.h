#pragma once

#include <QWidget>

// The viewer's own advisor record and a second sign-out; a full page with its own app bar.
class StaffProfilePage : public QWidget {
    Q_OBJECT
public:
    explicit StaffProfilePage(QString email, QWidget* parent = nullptr);
};
