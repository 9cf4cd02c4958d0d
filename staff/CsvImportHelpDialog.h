#pragma once

#include "staff/FormatHelpDialog.h"

// The staff's own documentation of the course CSV file that a university's "Import CSV" reads, with an
// example to copy.
class CsvImportHelpDialog : public FormatHelpDialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 640;

    explicit CsvImportHelpDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context);

    // The columns the import reads, paragraphs one empty line apart, ending with "Example:".
    static QString introText();
    // An example file of one course.
    static QString exampleText();
};
