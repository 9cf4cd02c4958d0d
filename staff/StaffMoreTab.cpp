/*
 * Keeps one page below the segment bar and swaps it when another segment is chosen. choose()
 * stores the raw value, shownValue() maps it to a page that exists, and showPage() builds that
 * page only if it is not the one already standing.
 */
#include "staff/StaffMoreTab.h"

#include "staff/StaffConsultationsTab.h"
#include "staff/StaffPages.h"
#include "staff/StaffTeamTab.h"
#include "ui/IconCodepoints.h"
#include "ui/SegmentedControl.h"

#include <QVBoxLayout>

StaffMoreTab::StaffMoreTab(bool mainAdmin, QString email, QWidget* parent)
    : QWidget(parent)
    , mainAdmin_(mainAdmin)
    , email_(std::move(email)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    segments_ = new ui::SegmentedControl(this);
    QList<ui::SegmentedControl::Segment> list{
        {QStringLiteral("Consults"), ui::icons::event_note, consultsSegment},
        {QStringLiteral("Ops"), ui::icons::analytics, opsSegment},
    };
    // Appended in value order, so Team takes 2 and pushes Catalogue to 3.
    if (mainAdmin_)
        list.append({QStringLiteral("Team"), ui::icons::manage_accounts, teamSegment});
    list.append({QStringLiteral("Catalogue"), ui::icons::admin_panel_settings, catalogueSegment()});
    segments_->setSegments(list);
    auto* head = new QWidget(this);
    auto* headRow = new QVBoxLayout(head);
    headRow->setContentsMargins(20, 16, 20, 0);
    headRow->addWidget(segments_, 0, Qt::AlignLeft);
    column->addWidget(head);
    connect(segments_, &ui::SegmentedControl::chosen, this, &StaffMoreTab::choose);
    showPage();
}

int StaffMoreTab::shownValue() const {
    // Without Team there are three pages, so a stored 3 shows Consults while value_ stays 3.
    return value_ >= 0 && value_ < pageCount() ? value_ : consultsSegment;
}

void StaffMoreTab::choose(int value) {
    value_ = value;
    showPage();
}

void StaffMoreTab::showPage() {
    const int shown = shownValue();
    segments_->setSelected(shown);
    // Choosing the shown segment again keeps its page and whatever state that page holds.
    if (page_ && builtValue_ == shown)
        return;
    if (page_) {
        // Hidden at once because deleteLater() acts only when control returns to the event loop;
        // until then both pages would show.
        page_->hide();
        page_->deleteLater();
    }
    page_ = buildPage(shown);
    builtValue_ = shown;
    static_cast<QVBoxLayout*>(layout())->addWidget(page_, 1);
}

QWidget* StaffMoreTab::buildPage(int value) {
    if (value == consultsSegment)
        return new StaffConsultationsTab;
    if (value == opsSegment)
        return makeStaffOperationsTab(email_);
    // For other staff the value 2 is Catalogue and falls through.
    if (mainAdmin_ && value == teamSegment)
        return new StaffTeamTab;
    return makeStaffCatalogAdminSection();
}
