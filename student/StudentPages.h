#pragma once

#include <QString>

class QWidget;

// The pages of the student workspace that other screens open but that are still to be built. Each is
// made here and nowhere else, and until it exists it is a StudentPlaceholderPage titled as the page: to
// bring a page in, make it in its function below.
//
// A tab page is the content of a scrolling list without the scrolling: the shell scrolls it (and the
// standalone frame does, where a page is opened outside the tabs). The profile and notifications pages
// bring their own app bar and are pushed as they are.

// Tabs: "Explore", "Stay", "UK Life", "Support"; the community page is opened in the standalone frame.
// A tab page made in the widget that will hold it has its style sheets worked out once, not again when
// it moves in.
QWidget* makeStudentExplorePage(const QString& email, QWidget* parent = nullptr);
QWidget* makeAccommodationPage(const QString& email, QWidget* parent = nullptr);
QWidget* makePostArrivalSupportPage(const QString& email, QWidget* parent = nullptr);
QWidget* makeStudentSupportHub(const QString& email, QWidget* parent = nullptr);
QWidget* makeStudentCommunityPage(const QString& email);

// Full pages with their own app bar: "Student Profile" (with the sign-out, until the profile page
// exists) and "Notifications".
QWidget* makeStudentProfilePage(const QString& email);
QWidget* makeStudentNotificationsPage(const QString& email);
