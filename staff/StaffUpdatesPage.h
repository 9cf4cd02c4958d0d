#pragma once

#include <QWidget>

// The viewer's open cases, shared chat requests and open tasks; a full page with its own app bar.
class StaffUpdatesPage : public QWidget {
    Q_OBJECT
public:
    explicit StaffUpdatesPage(QString email, QWidget* parent = nullptr);
};
