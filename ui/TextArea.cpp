/*
 * Stacks a label over a plain-text editor whose height is worked out once, at construction, from
 * the font's line spacing; the other methods hand text to and from the two.
 */
#include "ui/TextArea.h"

#include "ui/Theme.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

TextArea::TextArea(const QString& label, int lines, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label_ = textLabel(label, TextStyle::labelLarge, 600, palette::ink, this);
    layout->addWidget(label_);
    edit_ = new QPlainTextEdit(this);
    edit_->setAccessibleName(label);
    edit_->setTabChangesFocus(true);
    // The lines themselves, the document's margins and the frame's padding and border (theme style sheet).
    const int textHeight =
        int(std::ceil(lines * edit_->fontMetrics().lineSpacing() + 2 * edit_->document()->documentMargin()));
    // Four lines of 17 pixels with margins of 4 give 76, and 20 more make 96. The 2 is the border
    // width with the focus, so the height fits both states.
    edit_->setFixedHeight(textHeight + 2 * (8 + 2));
    layout->addWidget(edit_);
}

QString TextArea::text() const {
    return edit_->toPlainText();
}

void TextArea::setText(const QString& text) {
    // Replacing the text this way also clears the undo history.
    edit_->setPlainText(text);
}

void TextArea::setHint(const QString& hint) {
    edit_->setPlaceholderText(hint);
}

QString TextArea::label() const {
    return label_->text();
}

} // namespace ui
