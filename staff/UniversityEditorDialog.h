#pragma once

#include "records/University.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// STUB: replaced by its owner before the catalogue section lands.
class UniversityEditorDialog {
public:
    // Shows the editor of the university (none: a new one) over context's window; completes when closed.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::University> university);
};
