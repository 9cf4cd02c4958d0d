/*
 * Builds the cards, pills and titled boxes from theme colours and Qt style sheets. A pill takes
 * its font once, while its colours go through setPillTone, so a later change of tone follows the
 * same path. A Box makes its title first and leaves the lines to setContent, which callers can run
 * again to change the texts in place.
 */
#include "student/ExploreStyle.h"

#include "ui/ElidedLabel.h"
#include "ui/TextLabel.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace explore {

QWidget* card(QWidget* parent, const QList<QColor>& colors) {
    auto* frame = new ui::GradientFrame(colors, parent);
    frame->setRadius(24);
    frame->setBorder(ui::palette::cardBorder);
    return frame;
}

QLabel* pill(const QString& text, const QColor& tone, const QColor& ink, QWidget* parent) {
    auto* label = new ui::TextLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    ui::setTextFont(label, ui::TextStyle::labelSmall, 700);
    setPillTone(label, tone, ink);
    return label;
}

// The colours enter the sheet as #rrggbb, so savedTone becomes #e6f1ef and any alpha is dropped.
void setPillTone(QLabel* pill, const QColor& tone, const QColor& ink) {
    const QString sheet =
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px; }")
            .arg(ink.name(), tone.name());
    // Setting the same sheet again would polish the label again.
    if (pill->styleSheet() != sheet)
        pill->setStyleSheet(sheet);
}

Box::Box(const QString& title, const QStringList& lines, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("exploreBox"));
    setStyleSheet(QStringLiteral("#exploreBox { background: %1; border: 1px solid %2; border-radius: 14px; }")
                      .arg(ui::palette::neutralCard.name(), ui::palette::cardBorder.name()));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 8, 12, 8);
    column_->setSpacing(2);
    title_ = ui::textLabel(title, ui::TextStyle::labelSmall, 700, ui::palette::gold, this);
    column_->addWidget(title_);
    // Needs column_ and title_, so it comes last.
    setContent(title, lines);
}

void Box::setContent(const QString& title, const QStringList& lines) {
    title_->setText(title);
    while (lines_.size() < lines.size()) {
        auto* label = new ui::ElidedLabel(QString(), 1, this);
        ui::styleLabel(label, ui::TextStyle::bodySmall, 600);
        column_->addWidget(label);
        lines_.append(label);
    }
    // Going from three lines to one hides the second and third labels, which stay in lines_ for
    // reuse.
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        const bool used = i < lines.size();
        if (used && lines_[i]->text() != lines[i])
            lines_[i]->setText(lines[i]);
        lines_[i]->setVisible(used);
    }
}

} // namespace explore
