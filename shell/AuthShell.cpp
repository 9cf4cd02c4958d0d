/*
 * Assembles a page shell once, in the constructor: a scroll column receives the back button and a
 * card, and the caller's content widget is moved into that card beneath a pill, the title and a
 * short rule. After that the layout changes only in its margins, which each resize rewrites for a
 * narrow or a regular window; the column and the card's layout are kept as members for this. The
 * shell paints the gradient itself, behind its children.
 */
#include "AuthShell.h"

#include "cloud/CloudError.h"
#include "shell/RevealOnEntry.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const QList<QColor> pageGradient{QColor(0xF7, 0xF3, 0xEC), QColor(0xF1, 0xE8, 0xDA),
                                 QColor(0xEA, 0xF0, 0xEC)};

// HexArgb writes the alpha too (#AARRGGBB); the plain name() would drop it, and the back button's
// 0.72 white would turn solid.
QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

// The short gold-to-teal rule under the title.
QWidget* accentBar(QWidget* parent) {
    auto* bar = new ui::GradientFrame({ui::palette::gold, ui::palette::seed}, parent);
    bar->setDirection(ui::GradientDirection::horizontal);
    bar->setRadius(2.5);
    bar->setFixedSize(72, 5);
    return bar;
}

} // namespace

AuthShell::AuthShell(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    column_ = new ui::ScrollColumn(maximumWidth, QMargins(20, 20, 20, 32), 16, this);
    ui::ScrollColumn* column = column_;
    layout->addWidget(column);

    back_ = ui::textButton(QStringLiteral("Back to Velmora App"), ui::icons::arrow_back);
    back_->setObjectName(QStringLiteral("authBack"));
    back_->setStyleSheet(
        QStringLiteral("#authBack { background: %1; border: 1px solid %2; border-radius: 19px;"
                       " padding: 8px 16px; color: %3; }"
                       "#authBack:hover { background: %4; }")
            .arg(css(ui::withOpacity(ui::palette::white, 0.72)), css(ui::palette::cardBorder),
                 css(ui::palette::seed), css(ui::palette::white)));
    connect(back_, &QPushButton::clicked, this, [this] { ui::PageStack::popFrom(this); });
    column->add(back_, Qt::AlignLeft);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("authCard"));
    card->setStyleSheet(
        QStringLiteral("#authCard { background: white; border: 1px solid %1; border-radius: 28px; }")
            .arg(css(ui::palette::cardBorder)));
    auto* inside = new QVBoxLayout(card);
    cardLayout_ = inside;
    inside->setSpacing(14);
    inside->addWidget(pill(QStringLiteral("Secure access")), 0, Qt::AlignHCenter);
    title_ = ui::textLabel(title, ui::TextStyle::displaySmall, 800, ui::palette::ink, card);
    title_->setAlignment(Qt::AlignHCenter);
    inside->addWidget(title_);
    inside->addWidget(accentBar(card), 0, Qt::AlignHCenter);
    inside->addSpacing(10);
    // The content becomes a child of the card here, so it is destroyed with the shell and the
    // caller must not delete it as well.
    content->setParent(card);
    inside->addWidget(content);
    card_ = card;
    column->add(new RevealOnEntry(card_, QPointF(0, 0.03)));
    // The stretch takes the spare height below the card, so on a tall window the button and card
    // stay at the top.
    column->column()->addStretch(1);
}

QString AuthShell::title() const {
    return title_->text();
}

QLabel* AuthShell::pill(const QString& text, const QColor& background, const QColor& foreground) {
    QLabel* label = ui::textLabel(text, ui::TextStyle::labelLarge, 700, foreground);
    label->setWordWrap(false);
    label->setObjectName(QStringLiteral("authPill"));
    // A radius of more than half the height would be drawn square, so the height is fixed.
    label->setFixedHeight(30);
    label->setStyleSheet(QStringLiteral("#authPill { background: %1; color: %2; border-radius: 14px;"
                                        " padding: 0px 14px; }")
                             .arg(css(background), css(foreground)));
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return label;
}

void AuthShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Phone-sized windows keep more of their width for the fields.
    const bool narrow = ui::isNarrowWidth(width());
    // The regular margins repeat those given to the ScrollColumn in the constructor; change both
    // together, or the page shifts at its first resize.
    column_->widget()->layout()->setContentsMargins(narrow ? QMargins(12, 14, 12, 24)
                                                           : QMargins(20, 20, 20, 32));
    const int padding = narrow ? 18 : 28;
    // The top gets 2 px more than the other sides: 20 against 18 when narrow, 30 against 28
    // otherwise.
    cardLayout_->setContentsMargins(padding, padding + 2, padding, padding);
}

void AuthShell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The gradient spans the whole widget rather than the exposed region, so a partial repaint
    // matches the pixels around it.
    painter.fillRect(rect(), ui::linearGradient(QRectF(rect()), pageGradient));
}
