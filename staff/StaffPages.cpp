/*
 * Creates staff pages behind plain QWidget pointers, so callers need no concrete page classes;
 * each call makes a new page.
 */
#include "staff/StaffPages.h"

#include "staff/StaffCatalogAdminSection.h"
#include "staff/StaffOperationsTab.h"
#include "staff/StaffStudentsTab.h"

QWidget* makeStaffStudentsTab(bool mainAdmin) {
    return new StaffStudentsTab(mainAdmin);
}

QWidget* makeStaffOperationsTab(const QString& email) {
    return new StaffOperationsTab(email);
}

QWidget* makeStaffCatalogAdminSection() {
    return new StaffCatalogAdminSection;
}
