#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace ui {

// A labelled plain-text field of several lines: as high as the given number of lines, scrolling beyond
// them. Enter starts a new line; Tab moves on to the next control, as in the other fields.
class TextArea : public QWidget {
    Q_OBJECT
public:
    TextArea(const QString& label, int lines, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    void setHint(const QString& hint);
    QString label() const;
    QPlainTextEdit* editor() const { return edit_; }

private:
    QLabel* label_ = nullptr;
    QPlainTextEdit* edit_ = nullptr;
};

} // namespace ui
