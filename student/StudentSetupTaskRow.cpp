/*
 * Builds a fixed card for one setup task and paints its rounded background itself. The constructor
 * turns the task's done flag and the caller's highlight into one of three looks and lays out icon,
 * title, chip and description from it. Nothing is updated afterwards, so a changed task needs a
 * new row. Painting relies only on the border colour settled at construction.
 */
#include "student/StudentSetupTaskRow.h"

#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

// Done is tested before highlighted, here and for the icon and chip below, so a task that is both
// reads "Done" and not "Next". The choices must keep the same order, or border, icon and chip
// would disagree.
StudentSetupTaskRow::StudentSetupTaskRow(const StudentSetupTask& task, bool highlighted, QWidget* parent)
    : QFrame(parent)
    , status_(task.done()   ? QStringLiteral("Done")
              : highlighted ? QStringLiteral("Next")
                            : QStringLiteral("Pending"))
    , border_(task.done()   ? QColor(0xB9, 0xD9, 0xD3)
              : highlighted ? QColor(0xE7, 0xC7, 0x90)
                            : QColor(0xE3, 0xE6, 0xE3)) {
    setObjectName(QStringLiteral("studentSetupTaskRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    const QColor teal = ui::palette::seed;
    const QColor gold(0x9A, 0x6B, 0x08);
    QColor ink = teal;
    QColor fill(0xEE, 0xF1, 0xEF);
    ui::Icon glyph = ui::iconNamed(task.iconName());
    if (task.done()) {
        ink = ui::palette::white;
        fill = teal;
        glyph = ui::icons::check;
    } else if (highlighted) {
        ink = gold;
        fill = QColor(0xFF, 0xF4, 0xDD);
    }
    // A name that yields no glyph falls back to task_alt; a done task already has its check mark.
    QLabel* icon = ui::iconLabel(glyph.isNull() ? ui::icons::task_alt : glyph, 22, ink);
    icon->setFixedSize(44, 44);
    icon->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border-radius: 12px;").arg(ink.name(), fill.name()));
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(ui::textLabel(task.title(), ui::TextStyle::titleMedium, 800), 1);
    auto* chip = new QLabel(status_);
    chip->setObjectName(QStringLiteral("taskStatusChip"));
    chip->setTextFormat(Qt::PlainText);
    const QColor chipInk = task.done() ? teal : highlighted ? gold : ui::palette::mutedInk;
    chip->setStyleSheet(QStringLiteral("#taskStatusChip { background: %1; color: %2; border-radius: 12px; "
                                       "padding: 3px 12px; font-weight: 700; }")
                            .arg(ui::mixWithWhite(chipInk, 0.85).name(), chipInk.name()));
    heading->addWidget(chip, 0, Qt::AlignTop);
    text->addLayout(heading);
    auto* description = new ui::ElidedLabel(task.description(), 0, this);
    ui::styleLabel(description, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    description->setLineHeight(1.5);
    text->addWidget(description);
    row->addLayout(text, 1);
}

void StudentSetupTaskRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The 1-pixel pen is centred on the path, hence the half-pixel inset: in a row 100 wide the
    // path runs from 0.5 to 99.5 and the line fills the outermost pixels.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter.fillPath(card, ui::palette::white);
    painter.setPen(QPen(border_, 1));
    painter.drawPath(card);
}
