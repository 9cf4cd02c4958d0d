#include "staff/StaffConsultationsTab.h"

#include "student/StudentPlaceholderPage.h"

#include <QVBoxLayout>

StaffConsultationsTab::StaffConsultationsTab(QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new StudentPlaceholderPage(QStringLiteral("Consults")));
}
