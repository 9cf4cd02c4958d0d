#pragma once

#include "records/University.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// STUB: replaced by its owner before the catalogue section lands.
class CourseEditorDialog {
public:
    // Shows the editor of the university's course (none: a new one); completes when closed.
    static QCoro::Task<void> open(QWidget* context, records::University university,
                                  std::optional<records::Course> course);
};
