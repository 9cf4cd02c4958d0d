#pragma once

#include "staff/FormatHelpDialog.h"

// The staff's own documentation of the course JSON file that a university's "Import JSON" reads, with an
// example to copy.
class JsonImportHelpDialog : public FormatHelpDialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 640;

    explicit JsonImportHelpDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context);

    // The fields the import reads, paragraphs one empty line apart, ending with "Example:".
    static QString introText();
    // An example file of one course.
    static QString exampleText();
};
