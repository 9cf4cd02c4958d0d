#pragma once

#include <QWidget>

// The first page of the staff workspace: the consultancy's figures and the catalogue's source and actions.
class StaffOverviewTab : public QWidget {
    Q_OBJECT
public:
    explicit StaffOverviewTab(bool mainAdmin, QWidget* parent = nullptr);
};
