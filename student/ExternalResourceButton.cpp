/*
 * A button that opens its stored address on a click and shows a message when that fails.
 */
#include "student/ExternalResourceButton.h"

#include "ui/Messages.h"
#include "ui/PageStack.h"
#include "ui/Services.h"

#include <QPointer>
#include <QUrl>

ExternalResourceButton::ExternalResourceButton(const QString& label, const QString& address, ui::Icon icon,
                                               QWidget* parent)
    : ui::Button(label, Variant::outlined, icon, parent)
    , address_(address) {
    connect(this, &QPushButton::clicked, this, &ExternalResourceButton::openAddress);
}

void ExternalResourceButton::openAddress() {
    // Becomes null if the button is destroyed while openUrl runs, so self is tested before it is
    // used again.
    QPointer<ExternalResourceButton> self = this;
    const bool opened = ui::openUrl(QUrl(address_.trimmed()));
    // A page in its closing fade reports nothing.
    if (opened || !self || !ui::PageStack::isShown(self))
        return;
    ui::showMessage(self, failureMessage);
}
