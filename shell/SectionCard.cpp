/*
 * Lays out a titled card: a header, an accent line ending in a small badge, then the child. When a
 * trailing view is given, ui::followOwnWidth passes widths to arrangeHeader, which puts that view
 * beside the title or under it. Without one that call is not set up, so arrangeHeader can use
 * trailing_ unchecked.
 */
#include "shell/SectionCard.h"

#include "shell/AccentBar.h"
#include "ui/IconCodepoints.h"
#include "ui/Responsive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QList<QColor> SectionCard::defaultGradient() {
    return {QColor(0xFF, 0xFD, 0xF9), QColor(0xFB, 0xF6, 0xEE), QColor(0xF6, 0xEF, 0xE3)};
}

// An empty gradient selects the default one. Both child and trailing may be null, and their parts
// are then left out.
SectionCard::SectionCard(const QString& title, QWidget* child, QWidget* trailing, QList<QColor> gradient,
                         QWidget* parent)
    : ui::GradientFrame(gradient.isEmpty() ? defaultGradient() : std::move(gradient), parent)
    , child_(child)
    , trailing_(trailing) {
    setRadius(24);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    header_ = new QBoxLayout(QBoxLayout::LeftToRight);
    header_->setSpacing(12);
    title_ = ui::textLabel(title, ui::TextStyle::titleLarge, 700);
    header_->addWidget(title_, 1, Qt::AlignTop);
    if (trailing_) {
        header_->addWidget(trailing_, 0, Qt::AlignTop | Qt::AlignRight);
        ui::followOwnWidth(this, [this](int width) { arrangeHeader(width); });
    }
    column->addLayout(header_);
    column->addSpacing(10);

    auto* rule = new QHBoxLayout;
    rule->setSpacing(8);
    rule->addWidget(new AccentBar(0, 3), 1, Qt::AlignVCenter);
    auto* badge = ui::iconLabel(ui::icons::auto_awesome, 14, ui::palette::gold);
    badge->setFixedSize(24, 24);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 12px;")
            .arg(ui::palette::gold.name(), ui::mixWithWhite(ui::palette::softGold, 0.7).name()));
    rule->addWidget(badge, 0, Qt::AlignVCenter);
    column->addLayout(rule);
    column->addSpacing(16);

    if (child_)
        column->addWidget(child_);
}

void SectionCard::arrangeHeader(int width) {
    // The title on one line and the trailing view beside it, or the trailing view under the title.
    const int room = width - 40;
    // The 40 taken off above is the two side margins of 20. At 400 wide the room is 360: a title
    // of 220, the spacing of 12 and a trailing view of 120 need 352 and fit, while a trailing view
    // of 130 needs 362 and goes below.
    const int wanted = title_->fontMetrics().horizontalAdvance(title_->text()) + header_->spacing() +
                       trailing_->sizeHint().width();
    const bool beside = wanted <= room;
    header_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    header_->setAlignment(trailing_, beside ? Qt::AlignTop | Qt::AlignRight : Qt::AlignTop | Qt::AlignLeft);
}
