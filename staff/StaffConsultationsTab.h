#pragma once

#include <QWidget>

// The bookings and the viewer's own booking calendar.
class StaffConsultationsTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffConsultationsTab(QWidget* parent = nullptr);
};
