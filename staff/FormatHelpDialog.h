#pragma once

#include "ui/Dialog.h"

class QLabel;
class QPlainTextEdit;

// The frame of the staff's own documentation of a file format: an introduction and an example to copy,
// both selectable plain text, and one action, "Close". The example keeps its lines as written: a line too
// long for the card scrolls sideways inside its box. The card follows the window's width while it is open.
class FormatHelpDialog : public ui::Dialog {
    Q_OBJECT
public:
    QLabel* introLabel() const { return intro_; }
    // Read-only, in a fixed-width font, so its indentation reads as written; as tall as its lines.
    QPlainTextEdit* exampleBox() const { return example_; }

protected:
    FormatHelpDialog(const QString& title, const QString& intro, const QString& example, int preferredWidth,
                     QWidget* parent);

    // Shows dialog over context's window; completes when it has closed.
    static QCoro::Task<void> open(QWidget* context, FormatHelpDialog* dialog);

private:
    QLabel* intro_ = nullptr;
    QPlainTextEdit* example_ = nullptr;
};
