/*
 * Connects its own click to a floating message, so the button needs no handler from the page that
 * places it.
 */
#include "student/UnavailableActionButton.h"

#include "ui/Messages.h"

UnavailableActionButton::UnavailableActionButton(const QString& label, const QString& message, ui::Icon icon,
                                                 QWidget* parent)
    : ui::Button(label, Variant::outlined, icon, parent)
    , message_(message) {
    connect(this, &QPushButton::clicked, this, [this] { ui::showMessage(this, message_); });
}
