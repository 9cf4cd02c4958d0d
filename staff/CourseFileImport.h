#pragma once

#include "records/University.h"

#include <QCoro/QCoroTask>

class QWidget;

enum class CourseFileFormat { json, csv };

// The import of one course file into the university that card shows: the picker, the reading off the
// window's thread, the store's upsertCourses and the message, shown only while card is still shown.
// A file that is not UTF-8 (or, for JSON, not JSON) ends it without a message: its CourseImportError
// escapes to the caller, as does a failed write.
QCoro::Task<void> importCourseFile(QWidget* card, records::University university, CourseFileFormat format);
