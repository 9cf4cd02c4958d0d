#include "staff/StaffPages.h"

#include "staff/StaffOperationsTab.h"
#include "student/StudentPlaceholderPage.h"

QWidget* makeStaffStudentsTab(bool mainAdmin) {
    Q_UNUSED(mainAdmin);
    return new StudentPlaceholderPage(QStringLiteral("Students"));
}

QWidget* makeStaffOperationsTab(const QString& email) {
    return new StaffOperationsTab(email);
}

QWidget* makeStaffCatalogAdminSection() {
    return new StudentPlaceholderPage(QStringLiteral("Catalogue administration"));
}
