/*
 * Builds a two-column row of labels and turns a left click or an activation key into one call of
 * the stored action. Press and release work as a pair through pressed_, so a drag that ends
 * outside the row does nothing; the keyboard path needs no such state.
 */
#include "shell/ListingTile.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

ListingTile::ListingTile(const QString& title, const QString& subtitle, const QString& trailing,
                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    title_ = ui::textLabel(title, ui::TextStyle::bodyLarge, 500);
    subtitle_ = ui::textLabel(subtitle, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    // A hidden label takes no layout space, so an empty subtitle leaves the title vertically
    // centred alone.
    subtitle_->setVisible(!subtitle.isEmpty());
    column->addWidget(title_);
    column->addWidget(subtitle_);
    row->addLayout(column, 1);
    trailing_ = ui::textLabel(trailing, ui::TextStyle::labelLarge, 600, ui::palette::mutedInk);
    trailing_->setWordWrap(false);
    trailing_->setVisible(!trailing.isEmpty());
    row->addWidget(trailing_, 0, Qt::AlignVCenter | Qt::AlignRight);
}

void ListingTile::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ListingTile::mouseReleaseEvent(QMouseEvent* event) {
    // Both halves of the click must be the left button, and the release must fall inside the row.
    const bool tap =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Runs last, after pressed_ is reset and the event accepted, because the action may close the
    // page that holds this row.
    if (tap && onTap_)
        onTap_();
}

void ListingTile::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        onTap_) {
        onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}
