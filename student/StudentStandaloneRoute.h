#pragma once

#include <QString>

class QWidget;
namespace ui {
class ScrollColumn;
}

// The frame of a student page opened outside the tab bar: an app bar with the title and the way back
// over the page, which scrolls, on the warm page background.
QWidget* buildStudentStandaloneRoute(QWidget* page, const QString& title);

// A student page (the content of a scrolling list) in the scrolling list that shows it, across the whole
// width; the page brings its own margins.
ui::ScrollColumn* scrollingStudentPage(QWidget* page);
