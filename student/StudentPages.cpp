#include "student/StudentPages.h"

#include "student/AccommodationPage.h"
#include "student/PostArrivalSupportPage.h"
#include "student/StudentCommunityPage.h"
#include "student/StudentExplorePage.h"
#include "student/StudentNotificationsPage.h"
#include "student/StudentProfilePage.h"
#include "student/StudentStandaloneRoute.h"
#include "student/StudentSupportHub.h"

QWidget* makeStudentExplorePage(const QString& email) {
    return new StudentExplorePage(email);
}

QWidget* makeAccommodationPage(const QString& email) {
    return new AccommodationPage(email);
}

QWidget* makePostArrivalSupportPage(const QString& email) {
    return new PostArrivalSupportPage(email);
}

QWidget* makeStudentSupportHub(const QString& email) {
    return new StudentSupportHub(email);
}

QWidget* makeStudentCommunityPage(const QString& email) {
    return new StudentCommunityPage(email);
}

QWidget* makeStudentProfilePage(const QString& email) {
    return buildStudentStandaloneRoute(new StudentProfilePage(email), QStringLiteral("Student Profile"));
}

QWidget* makeStudentNotificationsPage(const QString& email) {
    return buildStudentStandaloneRoute(new StudentNotificationsPage(email), QStringLiteral("Notifications"));
}
