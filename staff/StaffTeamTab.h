#pragma once

#include <QWidget>

// Support routing and the advisor records (main administrator only).
class StaffTeamTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffTeamTab(QWidget* parent = nullptr);
};
