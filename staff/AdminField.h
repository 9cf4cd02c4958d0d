#pragma once

#include <QWidget>

namespace ui {
class TextArea;
class TextField;
} // namespace ui

// A labelled text field of the staff dialogs, as wide as it prefers on a wide window and narrower on a
// small one, following the window's width while shown: one line, or a text of several lines. A disabled
// field shows its text greyed and read-only.
class AdminField : public QWidget {
    Q_OBJECT
public:
    AdminField(const QString& label, double preferredWidth, int lines = 1, bool enabled = true,
               QWidget* parent = nullptr);

    // The preferred width, but at most the window's width less 96 px, and that bound never below 180 px.
    static int widthFor(double preferredWidth, int windowWidth);

    QString text() const;
    void setText(const QString& text);
    // The one-line field, or none for several lines.
    ui::TextField* lineField() const { return line_; }
    // The field of several lines, or none for one.
    ui::TextArea* linesField() const { return lines_; }

private:
    ui::TextField* line_ = nullptr;
    ui::TextArea* lines_ = nullptr;
};
