/*
 * Styles a label in one of two looks through a style sheet tied to its object name, so the rules
 * do not reach other widgets.
 */
#include "shell/EmailPill.h"

#include "ui/Theme.h"

EmailPill::EmailPill(const QString& text, Look look, QWidget* parent)
    : QLabel(text, parent) {
    setObjectName(QStringLiteral("emailPill"));
    // Plain text keeps characters such as < in the caller's string from being read as markup.
    setTextFormat(Qt::PlainText);
    if (look == Look::plain)
        setStyleSheet(QStringLiteral("#emailPill { background: transparent; color: %1; border: none; "
                                     "padding: 6px 8px; font-weight: 600; }")
                          .arg(ui::palette::mutedInk.name()));
    else
        setStyleSheet(QStringLiteral("#emailPill { background: white; color: %1; border: 1px solid %2; "
                                     "border-radius: 15px; padding: 6px 12px; font-weight: 600; }")
                          .arg(ui::palette::ink.name(), ui::palette::cardBorder.name()));
}
