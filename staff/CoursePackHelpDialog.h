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

    // The whole text, paragraphs one empty line apart.
    static QString helpText();
    QLabel* helpLabel() const { return text_; }

private:
    QLabel* text_ = nullptr;
};
