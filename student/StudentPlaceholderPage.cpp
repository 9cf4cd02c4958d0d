/*
 * Stacks a card with the title, an optional widget and a closing stretch, which keeps both at the
 * top however tall the page becomes.
 */
#include "student/StudentPlaceholderPage.h"

#include "shell/SectionCard.h"

#include <QVBoxLayout>

StudentPlaceholderPage::StudentPlaceholderPage(const QString& title, QWidget* below, QWidget* parent)
    : QWidget(parent)
    , title_(title) {
    setObjectName(QStringLiteral("studentPlaceholderPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(16);
    column->addWidget(new SectionCard(title, nullptr));
    if (below)
        column->addWidget(below);
    column->addStretch(1);
}
