/*
 * Stacks a label, a line edit and an error line that is hidden while empty, and passes the edit's
 * return key on as submitted. The text, the hidden state and the error are read back from the
 * widgets, so there is no second copy to keep in step. reveal_ exists only for a password field,
 * and setTextHidden keeps its icon matched to the echo mode.
 */
#include "TextField.h"

#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace ui {

TextField::TextField(const QString& label, Icon icon, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label_ = textLabel(label, TextStyle::labelLarge, 600, palette::ink, this);
    layout->addWidget(label_);
    edit_ = new QLineEdit(this);
    edit_->setAccessibleName(label);
    if (!icon.isNull())
        edit_->addAction(makeIcon(icon, palette::seed, 20), QLineEdit::LeadingPosition);
    layout->addWidget(edit_);
    error_ = textLabel(QString(), TextStyle::bodySmall, 500, palette::danger, this);
    error_->hide();
    layout->addWidget(error_);
    // Enter and the keypad's Enter both arrive as returnPressed.
    connect(edit_, &QLineEdit::returnPressed, this, &TextField::submitted);
    // A sentence about the text as it was goes once the text is edited.
    connect(edit_, &QLineEdit::textEdited, this, [this] { setError({}); });
}

QString TextField::text() const {
    return edit_->text();
}

void TextField::setText(const QString& text) {
    // textEdited reports the user's own edits only, so text set here leaves a shown error in
    // place.
    edit_->setText(text);
}

void TextField::setHint(const QString& hint) {
    edit_->setPlaceholderText(hint);
}

QString TextField::label() const {
    return label_->text();
}

void TextField::setPassword(bool password) {
    if (!password) {
        delete reveal_;
        // Cleared before setTextHidden, which would otherwise set an icon on the deleted action.
        reveal_ = nullptr;
        setTextHidden(false);
        return;
    }
    // A repeated call keeps the one button and hides the text again.
    if (!reveal_) {
        // Created without an icon; setTextHidden below supplies it.
        reveal_ = edit_->addAction(QIcon(), QLineEdit::TrailingPosition);
        reveal_->setToolTip(QStringLiteral("Show or hide the password"));
        connect(reveal_, &QAction::triggered, this, [this] { setTextHidden(!textHidden()); });
    }
    setTextHidden(true);
}

bool TextField::textHidden() const {
    return edit_->echoMode() == QLineEdit::Password;
}

void TextField::setTextHidden(bool hidden) {
    edit_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    if (reveal_)
        reveal_->setIcon(makeIcon(hidden ? icons::visibility_off : icons::visibility, palette::mutedInk, 20));
}

void TextField::setError(const QString& error) {
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
}

QString TextField::error() const {
    return error_->text();
}

} // namespace ui
