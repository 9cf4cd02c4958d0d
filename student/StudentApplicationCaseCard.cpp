/*
 * Lays out one application case as a fixed, read-only card, built entirely in the constructor. The
 * case's fields are turned into labels and chips from top to bottom: heading, chips, note, status
 * lines and checklist rows. The card keeps no reference to the case and has no update method, so a
 * changed case needs a new card.
 */
#include "student/StudentApplicationCaseCard.h"

#include "shell/InfoChip.h"
#include "store/Formatting.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Combines the case's own completedDocuments() with the size of the checklist, so three completed
// items out of five give "3/5 docs ready". An empty checklist gives a total of 0 rather than
// hiding the text.
QString
StudentApplicationCaseCard::documentsReadyText(const records::StudentApplicationCase& applicationCase) {
    return QStringLiteral("%1/%2 docs ready")
        .arg(applicationCase.completedDocuments())
        .arg(applicationCase.documentChecklist.size());
}

StudentApplicationCaseCard::StudentApplicationCaseCard(const records::StudentApplicationCase& applicationCase,
                                                       QWidget* parent)
    : ui::GradientFrame({ui::palette::white, ui::palette::neutralCard}, parent) {
    setObjectName(QStringLiteral("studentApplicationCaseCard"));
    setRadius(22);
    setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(ui::textLabel(applicationCase.universityName, ui::TextStyle::titleMedium, 700));
    names->addWidget(
        ui::textLabel(applicationCase.courseName, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    // The stretch of 1 gives the names the spare width, so the stage chip keeps to its own size
    // beside them and, through AlignTop, level with the university's name.
    heading->addLayout(names, 1);
    heading->addWidget(new InfoChip({}, applicationCase.stage), 0, Qt::AlignTop);
    column->addLayout(heading);

    auto* chips = new QWidget;
    auto* wrap = new ui::FlowLayout(chips, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    wrap->addWidget(new InfoChip(ui::icons::event,
                                 QStringLiteral("Deadline ") + formatCalendarDate(applicationCase.deadline)));
    wrap->addWidget(new InfoChip(ui::icons::fact_check, documentsReadyText(applicationCase)));
    wrap->addWidget(
        new InfoChip(ui::icons::workspace_premium, QStringLiteral("Offer ") + applicationCase.offerStatus));
    wrap->addWidget(
        new InfoChip(ui::icons::flight_takeoff, QStringLiteral("Visa ") + applicationCase.visaStatus));
    column->addWidget(chips);

    // The trimmed copy only decides whether there is a note: one made of blanks alone adds no
    // empty gap, while a real note is shown with its own spacing.
    if (!applicationCase.statusNote.trimmed().isEmpty())
        column->addWidget(
            ui::textLabel(applicationCase.statusNote, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));

    column->addWidget(ui::textLabel(QStringLiteral("Timeline"), ui::TextStyle::titleMedium, 700));
    // These five lines are added even when a status is empty; such a line then ends after its
    // colon.
    const QString lines[] = {
        QStringLiteral("Current stage: ") + applicationCase.stage,
        QStringLiteral("Offer: ") + applicationCase.offerStatus,
        QStringLiteral("Deposit: ") + applicationCase.depositStatus,
        QStringLiteral("CAS: ") + applicationCase.casStatus,
        QStringLiteral("Visa: ") + applicationCase.visaStatus,
    };
    for (const QString& line : lines)
        column->addWidget(ui::textLabel(line, ui::TextStyle::bodyMedium));

    column->addWidget(ui::textLabel(QStringLiteral("Document checklist"), ui::TextStyle::titleMedium, 700));
    for (const records::ApplicationChecklistItem& item : applicationCase.documentChecklist) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(ui::iconLabel(ui::icons::checklist, 18, ui::palette::seed), 0, Qt::AlignVCenter);
        row->addWidget(ui::textLabel(item.label, ui::TextStyle::bodyMedium), 1, Qt::AlignVCenter);
        row->addWidget(new InfoChip({}, item.status), 0, Qt::AlignVCenter);
        column->addLayout(row);
    }
}
