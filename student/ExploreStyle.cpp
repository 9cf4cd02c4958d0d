#include "student/ExploreStyle.h"

#include "ui/ElidedLabel.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace explore {

QWidget* card(const QList<QColor>& colors) {
    auto* frame = new ui::GradientFrame(colors);
    frame->setRadius(24);
    frame->setBorder(ui::palette::cardBorder);
    return frame;
}

QLabel* pill(const QString& text, const QColor& tone, const QColor& ink) {
    auto* label = ui::textLabel(text, ui::TextStyle::labelSmall, 700, ink);
    label->setWordWrap(false);
    setPillTone(label, tone, ink);
    return label;
}

void setPillTone(QLabel* pill, const QColor& tone, const QColor& ink) {
    pill->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; }")
            .arg(ink.name(), tone.name()));
}

QWidget* box(const QString& title, const QStringList& lines) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("exploreBox"));
    frame->setStyleSheet(
        QStringLiteral("#exploreBox { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(ui::palette::neutralCard.name(), ui::palette::cardBorder.name()));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    column->addWidget(ui::textLabel(title, ui::TextStyle::labelSmall, 700, ui::palette::gold));
    for (const QString& line : lines) {
        auto* label = new ui::ElidedLabel(line, 1);
        ui::styleLabel(label, ui::TextStyle::bodySmall, 600);
        column->addWidget(label);
    }
    return frame;
}

} // namespace explore
