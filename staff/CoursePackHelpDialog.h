#pragma once

#include "ui/Dialog.h"

class QLabel;

// The staff's own documentation of the multi-university course pack, with an example to copy: selectable
// text and one action, "Close". It follows the window's width while it is open.
class CoursePackHelpDialog : public ui::Dialog {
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
    QLabel* introLabel() const { return intro_; }
    // In a fixed-width font, so its indentation reads as written.
    QLabel* exampleLabel() const { return example_; }

private:
    QLabel* intro_ = nullptr;
    QLabel* example_ = nullptr;
};
