/*
 * Lays out one labelled count and keeps the number in the pill in step with the stored count,
 * rebuilding the text only when setCount gets a different value.
 */
#include "staff/WorkflowRow.h"

#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int pillHeight = 30;

} // namespace

WorkflowRow::WorkflowRow(const QString& label, int count, QString suffix, QWidget* parent)
    : QWidget(parent)
    , suffix_(std::move(suffix)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 14);
    row->setSpacing(12);
    label_ = ui::textLabel(label, ui::TextStyle::bodyLarge, 600);
    row->addWidget(label_, 1, Qt::AlignVCenter);
    pill_ = ui::textLabel(QString(), ui::TextStyle::labelLarge, 700);
    pill_->setWordWrap(false);
    pill_->setAlignment(Qt::AlignCenter);
    pill_->setFixedHeight(pillHeight);
    pill_->setMinimumWidth(pillHeight);
    // The radius is half the fixed height, 30 / 2 = 15 px, which rounds the ends fully; the
    // minimum width keeps a short text from making the pill narrower than it is tall.
    pill_->setStyleSheet(
        QStringLiteral("color: #16302B; background: #F0F6F4; border-radius: %1px; padding: 0 12px;")
            .arg(pillHeight / 2));
    row->addWidget(pill_, 0, Qt::AlignVCenter);
    count_ = count;
    pill_->setText(QString::number(count) + suffix_);
}

void WorkflowRow::setCount(int count) {
    if (count == count_)
        return;
    count_ = count;
    pill_->setText(QString::number(count) + suffix_);
}
