#include "student/ExternalResourceButton.h"

#include "ui/Messages.h"
#include "ui/Services.h"
#include "ui/Theme.h"

#include <QPointer>
#include <QUrl>

ExternalResourceButton::ExternalResourceButton(const QString& label, const QString& address, ui::Icon icon,
                                               QWidget* parent)
    : QPushButton(parent)
    , address_(address) {
    setText(label);
    setProperty("variant", QStringLiteral("outlined"));
    setCursor(Qt::PointingHandCursor);
    if (!icon.isNull())
        setIcon(ui::makeIcon(icon, ui::palette::seed, 18));
    connect(this, &QPushButton::clicked, this, &ExternalResourceButton::openAddress);
}

void ExternalResourceButton::openAddress() {
    QPointer<ExternalResourceButton> self = this;
    const bool opened = ui::openUrl(QUrl(address_.trimmed()));
    if (opened || !self || !self->isVisible())
        return;
    ui::showMessage(self, failureMessage);
}
