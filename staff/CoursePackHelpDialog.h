#pragma once

#include "staff/FormatHelpDialog.h"

// The staff's own documentation of the multi-university course pack, with an example pack to copy.
class CoursePackHelpDialog : public FormatHelpDialog {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 680;

    explicit CoursePackHelpDialog(QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context);

    // What the pack holds, paragraphs one empty line apart, ending with "Example:".
    static QString introText();
    // An example pack, two blanks of indentation a level.
    static QString exampleText();
};
