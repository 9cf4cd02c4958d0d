#include "staff/StaffOverviewTab.h"

#include "student/StudentPlaceholderPage.h"

#include <QVBoxLayout>

StaffOverviewTab::StaffOverviewTab(bool mainAdmin, QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(mainAdmin);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new StudentPlaceholderPage(QStringLiteral("Overview")));
}
