#pragma once

#include <QWidget>

class VelmoraStore;

// The staff workspace of the signed-in staff member. While the store requires a second factor that the
// staff session does not carry, the second-factor gate stands in its place; it gives way as soon as
// the store says so. When the gate takes the workspace's place, every dialog open over the window closes.
class StaffDashboard : public QWidget {
    Q_OBJECT
public:
    explicit StaffDashboard(QString email, QWidget* parent = nullptr);
    const QString& email() const { return email_; }

    // Whether the store's state closes the workspace behind the second-factor gate.
    static bool gateRequired(const VelmoraStore& store);
    bool showsGate() const { return showsGate_; }
    QWidget* shownView() const { return shown_; }

private:
    void refresh();

    QString email_;
    VelmoraStore* store_ = nullptr;
    QWidget* shown_ = nullptr;
    bool showsGate_ = false;
};
