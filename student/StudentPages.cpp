/*
 * Each function creates one page on the heap and returns it as a plain QWidget, so callers need no
 * page class. The profile and notifications pages go through buildStudentStandaloneRoute with
 * their title, so the widget returned is the route's, not the page itself.
 */
#include "student/StudentPages.h"

#include "student/AccommodationPage.h"
#include "student/PostArrivalSupportPage.h"
#include "student/StudentCommunityPage.h"
#include "student/StudentExplorePage.h"
#include "student/StudentNotificationsPage.h"
#include "student/StudentProfilePage.h"
#include "student/StudentStandaloneRoute.h"
#include "student/StudentSupportHub.h"

QWidget* makeStudentExplorePage(const QString& email, QWidget* parent) {
    return new StudentExplorePage(email, parent);
}

QWidget* makeAccommodationPage(const QString& email, QWidget* parent) {
    return new AccommodationPage(email, parent);
}

QWidget* makePostArrivalSupportPage(const QString& email, QWidget* parent) {
    return new PostArrivalSupportPage(email, parent);
}

QWidget* makeStudentSupportHub(const QString& email, QWidget* parent) {
    return new StudentSupportHub(email, parent);
}

// Takes no parent, so the page is created without one and the caller must give it an owner.
QWidget* makeStudentCommunityPage(const QString& email) {
    return new StudentCommunityPage(email);
}

QWidget* makeStudentProfilePage(const QString& email) {
    return buildStudentStandaloneRoute(new StudentProfilePage(email), QStringLiteral("Student Profile"));
}

QWidget* makeStudentNotificationsPage(const QString& email) {
    return buildStudentStandaloneRoute(new StudentNotificationsPage(email), QStringLiteral("Notifications"));
}
