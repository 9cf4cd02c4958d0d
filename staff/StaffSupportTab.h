#pragma once

#include <QWidget>

// The support inbox of the viewer and the community moderation.
class StaffSupportTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffSupportTab(QString email, QWidget* parent = nullptr);
};
