#include "staff/CourseFileImport.h"

QCoro::Task<void> importCourseFile(QWidget*, records::University, CourseFileFormat) {
    co_return;
}
