#include "staff/StaffPages.h"

#include "student/StudentPlaceholderPage.h"

QWidget* makeStaffStudentsTab(bool mainAdmin) {
    Q_UNUSED(mainAdmin);
    return new StudentPlaceholderPage(QStringLiteral("Students"));
}

QWidget* makeStaffOperationsTab(const QString& email) {
    Q_UNUSED(email);
    return new StudentPlaceholderPage(QStringLiteral("Operations console"));
}

QWidget* makeStaffCatalogAdminSection() {
    return new StudentPlaceholderPage(QStringLiteral("Catalogue administration"));
}
