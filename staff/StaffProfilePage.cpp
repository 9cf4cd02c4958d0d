#include "staff/StaffProfilePage.h"

#include "student/StudentPlaceholderPage.h"

#include <QVBoxLayout>

StaffProfilePage::StaffProfilePage(QString email, QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(email);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new StudentPlaceholderPage(QStringLiteral("Staff Settings")));
}
