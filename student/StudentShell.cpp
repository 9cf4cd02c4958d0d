#include "StudentShell.h"

#include "shell/SignedInPlaceholder.h"
#include "ui/Theme.h"

#include <QVBoxLayout>

StudentShell::StudentShell(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("studentShell"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#studentShell { background: %1; }").arg(ui::palette::pageBackground.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SignedInPlaceholder(email_));
}
