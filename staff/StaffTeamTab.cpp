#include "staff/StaffTeamTab.h"

#include "student/StudentPlaceholderPage.h"

#include <QVBoxLayout>

StaffTeamTab::StaffTeamTab(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new StudentPlaceholderPage(QStringLiteral("Team")));
}
