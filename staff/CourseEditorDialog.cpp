#include "staff/CourseEditorDialog.h"

QCoro::Task<void> CourseEditorDialog::open(QWidget*, records::University, std::optional<records::Course>) {
    co_return;
}
