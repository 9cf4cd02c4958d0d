#include "staff/StaffSupportTab.h"

#include "student/StudentPlaceholderPage.h"

#include <QVBoxLayout>

StaffSupportTab::StaffSupportTab(QString email, QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(email);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new StudentPlaceholderPage(QStringLiteral("Support")));
}
