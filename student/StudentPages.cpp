#include "student/StudentPages.h"

#include "shell/SignedInPlaceholder.h"
#include "student/PostArrivalSupportPage.h"
#include "student/StudentNotificationsPage.h"
#include "student/StudentPlaceholderPage.h"
#include "student/StudentStandaloneRoute.h"

QWidget* makeStudentExplorePage(const QString&) {
    return new StudentPlaceholderPage(QStringLiteral("Explore"));
}

QWidget* makeAccommodationPage(const QString&) {
    return new StudentPlaceholderPage(QStringLiteral("Stay"));
}

QWidget* makePostArrivalSupportPage(const QString& email) {
    return new PostArrivalSupportPage(email);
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

QWidget* makeStudentNotificationsPage(const QString& email) {
    return buildStudentStandaloneRoute(new StudentNotificationsPage(email), QStringLiteral("Notifications"));
}
