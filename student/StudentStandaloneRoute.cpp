/*
 * Wraps a student page in a full-width scrolling column and, for standalone use, puts a titled app
 * bar above it.
 */
#include "student/StudentStandaloneRoute.h"

#include "ui/Page.h"

ui::ScrollColumn* scrollingStudentPage(QWidget* page) {
    auto* scroll = new ui::ScrollColumn(QWIDGETSIZE_MAX, QMargins(0, 0, 0, 0), 0);
    if (page)
        scroll->add(page);
    return scroll;
}

QWidget* buildStudentStandaloneRoute(QWidget* page, const QString& title) {
    return ui::pageWithAppBar(new ui::AppBar(title), scrollingStudentPage(page));
}
