/*
 * Builds the card in the constructor: a row with the number badge at the left and, taking the
 * remaining width, a column of title and text.
 */
#include "shell/SupportStep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SupportStep::SupportStep(const QString& number, const QString& title, const QString& text, QWidget* parent)
    : ui::GradientFrame({ui::palette::white}, parent) {
    setRadius(20);
    setBorder(ui::palette::cardBorder);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    number_ = ui::textLabel(number, ui::TextStyle::titleMedium, 800, ui::palette::white);
    number_->setWordWrap(false);
    number_->setAlignment(Qt::AlignCenter);
    number_->setFixedSize(36, 36);
    // The radius is half the 36 px side set above, which makes the badge a circle; change the two
    // together.
    number_->setStyleSheet(
        QStringLiteral("color: #FFFFFF; background: %1; border-radius: 18px;").arg(ui::palette::seed.name()));
    row->addWidget(number_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    title_ = ui::textLabel(title, ui::TextStyle::titleMedium, 800);
    text_ = ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(title_);
    column->addWidget(text_);
    row->addLayout(column, 1);
}
