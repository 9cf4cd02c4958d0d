#include "student/UnavailableActionButton.h"

#include "ui/Messages.h"
#include "ui/Theme.h"

UnavailableActionButton::UnavailableActionButton(const QString& label, const QString& message, ui::Icon icon,
                                                 QWidget* parent)
    : QPushButton(label, parent)
    , message_(message) {
    setProperty("variant", QStringLiteral("outlined"));
    setCursor(Qt::PointingHandCursor);
    if (!icon.isNull())
        setIcon(ui::makeIcon(icon, ui::palette::seed, 18));
    connect(this, &QPushButton::clicked, this, [this] { ui::showMessage(this, message_); });
}
