#pragma once

#include "records/University.h"

#include <QCoro/QCoroTask>

class QWidget;

// STUB: replaced by its owner before the catalogue section lands.
enum class CourseFileFormat { json, csv };

// The import of one course file into the university that card shows: the picker, the reading off the
// window's thread, the store's upsertCourses and the message, shown only while card is still shown.
QCoro::Task<void> importCourseFile(QWidget* card, records::University university, CourseFileFormat format);
