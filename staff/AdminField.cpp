#include "staff/AdminField.h"

#include "ui/Responsive.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What a field leaves of a narrow window, and the least width it keeps.
constexpr int windowRoom = 96;
constexpr int leastWidth = 180;

} // namespace

AdminField::AdminField(const QString& label, double preferredWidth, int lines, bool enabled, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (lines > 1) {
        lines_ = new ui::TextArea(label, lines);
        layout->addWidget(lines_);
    } else {
        line_ = new ui::TextField(label);
        layout->addWidget(line_);
    }
    setEnabled(enabled);
    ui::followWindowWidth(
        this, [this, preferredWidth](int width) { setFixedWidth(widthFor(preferredWidth, width)); });
}

int AdminField::widthFor(double preferredWidth, int windowWidth) {
    return int(std::min(preferredWidth, double(std::max(windowWidth - windowRoom, leastWidth))));
}

QString AdminField::text() const {
    return line_ ? line_->text() : lines_->text();
}

void AdminField::setText(const QString& text) {
    if (line_) {
        line_->setText(text);
        // A text longer than the field reads from its start, not its end.
        line_->lineEdit()->setCursorPosition(0);
    } else {
        lines_->setText(text);
    }
}
