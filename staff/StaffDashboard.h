#pragma once

#include <QWidget>

// The staff workspace of the signed-in staff member. For now it shows the address and a sign-out action.
class StaffDashboard : public QWidget {
    Q_OBJECT
public:
    explicit StaffDashboard(QString email, QWidget* parent = nullptr);
    const QString& email() const { return email_; }

private:
    QString email_;
};
