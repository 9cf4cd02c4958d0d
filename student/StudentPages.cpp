#include "student/StudentPages.h"

#include "shell/SignedInPlaceholder.h"
#include "student/AccommodationPage.h"
#include "student/StudentExplorePage.h"
#include "student/StudentPlaceholderPage.h"
#include "student/StudentStandaloneRoute.h"

QWidget* makeStudentExplorePage(const QString& email) {
    return new StudentExplorePage(email);
}

QWidget* makeAccommodationPage(const QString& email) {
    return new AccommodationPage(email);
}

QWidget* makePostArrivalSupportPage(const QString&) {
    return new StudentPlaceholderPage(QStringLiteral("UK Life"));
}

QWidget* makeStudentSupportHub(const QString&) {
    return new StudentPlaceholderPage(QStringLiteral("Support"));
}

QWidget* makeStudentCommunityPage(const QString&) {
    return new StudentPlaceholderPage(QStringLiteral("Community"));
}

QWidget* makeStudentProfilePage(const QString& email) {
    const QString title = QStringLiteral("Student Profile");
    // The profile page holds the sign-out; until it exists the workspace's one stays here.
    return buildStudentStandaloneRoute(new StudentPlaceholderPage(title, new SignedInPlaceholder(email)),
                                       title);
}

QWidget* makeStudentNotificationsPage(const QString&) {
    const QString title = QStringLiteral("Notifications");
    return buildStudentStandaloneRoute(new StudentPlaceholderPage(title), title);
}
