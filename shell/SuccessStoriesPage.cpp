/*
 * Shows the published testimonials as a wall of cards under a summary header. The page keeps no
 * copy of the stories: refresh() reads them from the store, builds a complete new content widget
 * and swaps it for the old one inside the scroll column. The constructor therefore creates the
 * column first, then registers refresh() as the callback and calls it once for the initial
 * content.
 */
#include "shell/SuccessStoriesPage.h"

#include "shell/DetailBullet.h"
#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/FlowLayout.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

SuccessStoriesPage::SuccessStoriesPage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("successWall"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet asks
    // for.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#successWall { background: %1; }").arg(ui::palette::pageBackground.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ui::AppBar(QStringLiteral("Velmora Success Wall"), this));
    column_ = new ui::ScrollColumn(1180, QMargins(20, 20, 20, 28), 16, this);
    layout->addWidget(column_, 1);
    VelmoraScope::of(this, [this] { refresh(); });
    refresh();
}

void SuccessStoriesPage::refresh() {
    const VelmoraStore& store = VelmoraScope::store();
    const QList<records::TestimonialEntry> stories = store.publishedTestimonials();

    // The whole list is derived from the store, so it is built again; the scroll position stays.
    auto* content = new QWidget;
    auto* blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(16);
    blocks->addWidget(new HeroSummary(
        QStringLiteral("Real student outcomes"),
        QStringLiteral(
            "A separate space to show placements, offer progress, and real Velmora journeys in our own "
            "words."),
        {{QStringLiteral("Published"), QString::number(stories.size())},
         {QStringLiteral("Review"), QStringLiteral("Staff")},
         {QStringLiteral("Consent"), QStringLiteral("Required")}}));
    // The pointers belong to the outgoing content, so they are dropped before it is deleted and
    // filled again with the new cards. With no stories the list stays empty.
    cards_.clear();
    if (stories.isEmpty()) {
        blocks->addWidget(new SectionCard(
            QStringLiteral("Coming soon"),
            ui::textLabel(
                QStringLiteral("Your published success stories will appear here once the team adds them "
                               "from the staff workspace."),
                ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk)));
    } else {
        auto* wall = new QWidget;
        auto* flow = new ui::FlowLayout(wall, 16, 16);
        // At 340 per card, three cards and two gaps of 16 take 1052, while four cards would need
        // 1408, more than the 1180 given to the scroll column.
        flow->setItemWidth(340);
        for (const records::TestimonialEntry& entry : stories) {
            QWidget* card = storyCard(entry);
            flow->addWidget(card);
            cards_.append(card);
        }
        blocks->addWidget(wall);
    }
    blocks->addStretch(1);

    // There is nothing to remove on the first call. Later the old content leaves the layout at
    // once but is deleted only when control returns to the event loop, so a refresh started by one
    // of its own widgets does not destroy that widget in mid-call.
    if (content_) {
        column_->column()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = content;
    column_->add(content_);
}

QWidget* SuccessStoriesPage::storyCard(const records::TestimonialEntry& entry) {
    auto* card = new ui::GradientFrame({ui::palette::white, ui::palette::neutralCard});
    card->setRadius(24);
    card->setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(10);
    if (entry.featured) {
        auto* pill = ui::textLabel(QStringLiteral("Featured story"), ui::TextStyle::labelLarge, 700,
                                   ui::palette::gold);
        // Without wrapping, the pill stays on one line and, aligned left, is only as wide as its
        // text and padding.
        pill->setWordWrap(false);
        pill->setStyleSheet(
            QStringLiteral("color: %1; background: %2; border-radius: 12px; padding: 4px 12px;")
                .arg(QColor(0x8A, 0x62, 0x22).name(), ui::palette::featured.name()));
        column->addWidget(pill, 0, Qt::AlignLeft);
    }
    column->addWidget(ui::textLabel(entry.outcomeTitle, ui::TextStyle::titleMedium, 700));
    column->addWidget(ui::textLabel(entry.story, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    column->addSpacing(2);
    const QString separator = QStringLiteral(" \u00B7 ");
    column->addWidget(
        new DetailBullet(entry.studentLabel + separator + entry.country + separator + entry.intake));
    column->addWidget(new DetailBullet(entry.universityName + separator + entry.courseName));
    // Takes up spare height, so the texts stay together at the top if the card is made taller than
    // it needs.
    column->addStretch(1);
    return card;
}
