#pragma once

#include "records/University.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// Lets the user choose one course file and reads it: by the size the file system reports first, so a
// file over the cap is refused unread (refuse gets the size sentence), then at most the cap and one byte.
// None when the picker was cancelled, the file was refused or it could not be read.
std::optional<QByteArray> pickCourseFile(QWidget* parent, const QString& caption, const QString& filter,
                                         const std::function<void(const QString&)>& refuse);

enum class CourseFileFormat { json, csv };

// The import of one course file into the university that card shows: the picker, the reading off the
// window's thread, the store's upsertCourses and the message, shown only while card is still shown.
// A file that is not UTF-8 (or, for JSON, not JSON) ends it without a message: its CourseImportError
// escapes to the caller, as does a failed write.
QCoro::Task<void> importCourseFile(QWidget* card, records::University university, CourseFileFormat format);
