/*
 * Builds the page that helps a student settle in the UK and sends requests for staff help from it.
 * The constructor lays out all sections once. The region dropdown and the mode segments each store
 * their choice in a member and call showOptions(), which refills the banner, the region chips and
 * the option cards from the built-in guide. A topic's help button instead starts a detached
 * coroutine that runs requestHelp(), which creates a support case and then confirms it. The page
 * may be gone before that ends, so the coroutines reach it through QPointer.
 */
#include "student/PostArrivalSupportPage.h"

#include "shell/AdaptiveWrapGrid.h"
#include "shell/DetailBullet.h"
#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/PremiumFeatureTile.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/SegmentedControl.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// Takes the place of the region summary in the banner in railcard mode, because railcards are the
// same for every region.
const QString railcardSummary =
    QStringLiteral("Railcards are useful for national train travel across the UK. Choose the right railcard "
                   "type based on age "
                   "or eligibility and use the official Railcard links to apply.");

// Takes any widgets, so option cards use it for link buttons as well as chips. Adding them to the
// layout makes the row their parent, and they are deleted with it.
QWidget* chipRow(const QList<QWidget*>& chips) {
    auto* row = new QWidget;
    auto* flow = new ui::FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (QWidget* chip : chips)
        flow->addWidget(chip);
    return row;
}

QWidget* optionCard(const TravelCardOption& option) {
    auto* card = new ui::GradientFrame({ui::palette::white});
    // optionCards() finds the cards by this name, so the two strings must stay equal.
    card->setObjectName(QStringLiteral("travelOptionCard"));
    card->setRadius(20);
    card->setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    column->addWidget(ui::textLabel(option.name, ui::TextStyle::titleMedium, 700));
    column->addWidget(
        ui::textLabel(option.description, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    // "Recommended" only accompanies a savings or route chip. An option with a route and no
    // savings gets two chips, the route and "Recommended"; an option with neither gets no chip row
    // at all.
    if (!option.savings.isEmpty() || !option.route.isEmpty()) {
        QList<QWidget*> chips;
        if (!option.savings.isEmpty())
            chips.append(new InfoChip(ui::icons::savings, option.savings));
        if (!option.route.isEmpty())
            chips.append(new InfoChip(ui::icons::route, option.route));
        chips.append(new InfoChip(ui::icons::thumb_up, QStringLiteral("Recommended")));
        column->addWidget(chipRow(chips));
    }
    for (const QString& step : option.steps)
        column->addWidget(new DetailBullet(step));
    if (!option.links.isEmpty()) {
        QList<QWidget*> buttons;
        for (const ResourceLink& link : option.links)
            buttons.append(new ExternalResourceButton(link.label, link.address, ui::icons::open_in_new));
        column->addWidget(chipRow(buttons));
    }
    return card;
}

// Builds one topic card and leaves the meaning of the help button to the caller: onHelp receives
// the clicked button, so that it can be disabled while the request runs.
QWidget* supportCard(const PostArrivalSupportItem& item, std::function<void(QPushButton*)> onHelp) {
    auto* card = new ui::GradientFrame({ui::palette::white, QColor(0xFB, 0xF6, 0xEE)});
    card->setObjectName(QStringLiteral("postArrivalSupportCard"));
    card->setRadius(22);
    card->setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(ui::iconTile(item.icon, 24, 48, ui::palette::seed, ui::palette::calm, 14), 0,
                    Qt::AlignTop);
    auto* title = new ui::ElidedLabel(item.title, 2);
    ui::styleLabel(title, ui::TextStyle::titleMedium, 700);
    head->addWidget(title, 1, Qt::AlignVCenter);
    column->addLayout(head);
    // The description wraps whole; the card grows when it needs the room.
    column->addWidget(ui::textLabel(item.description, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    // Shows at most the first two steps. mid() returns what there is, so a topic with one step
    // gets one bullet and a topic without steps gets none.
    for (const QString& step : item.steps.mid(0, 2))
        column->addWidget(new DetailBullet(step));
    // Takes up spare height above the panel, so the actions sit at the bottom of the card however
    // short its text is.
    column->addStretch(1);

    auto* panel = new ui::GradientFrame({ui::palette::neutralCard});
    panel->setRadius(16);
    panel->setBorder(ui::palette::cardBorder);
    auto* actions = new QVBoxLayout(panel);
    actions->setContentsMargins(12, 12, 12, 12);
    actions->setSpacing(8);
    for (const ResourceLink& link : item.links.mid(0, 2))
        actions->addWidget(new ExternalResourceButton(link.label, link.address, ui::icons::open_in_new));
    QPushButton* help = ui::filledButton(QStringLiteral("Ask Staff for Help"), ui::icons::support_agent);
    help->setFixedHeight(44);
    // The button is also the context object, so the connection ends with it and the raw pointer in
    // the lambda can't outlive its target.
    QObject::connect(help, &QPushButton::clicked, help, [help, onHelp] { onHelp(help); });
    actions->addWidget(help);
    column->addWidget(panel);
    return card;
}

} // namespace

// The order of the steps matters here: the controls get their starting values before their signals
// are connected, and showOptions() runs only after the widgets it fills exist.
PostArrivalSupportPage::PostArrivalSupportPage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("postArrivalSupportPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    column->addWidget(new HeroSummary(
        QStringLiteral("UK arrival and student life support"),
        QStringLiteral(
            "Velmora continues supporting students after arrival with practical setup help, trusted "
            "links, and staff guidance for everyday UK essentials."),
        {{QStringLiteral("Arrival topics"), QStringLiteral("7")},
         {QStringLiteral("Official links"), QStringLiteral("UK")},
         {QStringLiteral("Staff support"), QStringLiteral("Available")}}));

    // The texts stay plain literals in a local table and become QString only when the tiles are
    // made. The array takes its size from the initialiser, so another entry needs no other change.
    const struct {
        ui::Icon icon;
        const char* title;
        const char* text;
    } features[] = {
        {ui::icons::credit_card, "Travel cards and Railcards",
         "Guidance based on the UK area the student is living in, with official application routes."},
        {ui::icons::account_balance, "Banking setup",
         "Clear next steps on opening an account and what documents to prepare first."},
        {ui::icons::local_hospital, "GP and NI support",
         "Help with registration essentials so students settle in properly after arrival."},
        {ui::icons::support_agent, "Post-arrival staff support",
         "Practical travel, arrival, and everyday support whenever students need it."},
    };
    QList<QWidget*> tiles;
    for (const auto& feature : features)
        tiles.append(new PremiumFeatureTile(feature.icon, QString::fromUtf8(feature.title),
                                            QString::fromUtf8(feature.text)));
    column->addWidget(
        new SectionCard(QStringLiteral("What we help with"), new AdaptiveWrapGrid(tiles, 240, 196)));

    auto* travel = new QWidget;
    auto* travelColumn = new QVBoxLayout(travel);
    travelColumn->setContentsMargins(0, 0, 0, 0);
    travelColumn->setSpacing(12);
    travelColumn->addWidget(ui::textLabel(
        QStringLiteral(
            "Different parts of the UK use different travel cards and systems. Choose the area the "
            "student is living in to see the right card options, steps, and official links."),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    regions_ = new ui::Choice(QStringLiteral("Where in the UK?"), ui::icons::map);
    QStringList regionNames;
    for (const TravelRegionGuide& guide : travelRegionGuides())
        regionNames.append(guide.region);
    regions_->setOptions(regionNames);
    // Set before the connection below. A change signal at this point would run showOptions() while
    // banner_, chips_ and options_ are still null.
    regions_->setValue(selectedRegion_);
    regions_->setMaximumWidth(320);
    // The region is stored in railcard mode too, though the banner and cards don't depend on it
    // there, so going back to travel cards shows the region chosen last.
    connect(regions_->comboBox(), &QComboBox::currentTextChanged, this, [this](const QString& region) {
        selectedRegion_ = region;
        showOptions();
    });
    travelColumn->addWidget(regions_);

    modes_ = new ui::SegmentedControl;
    // The segment ids are the Mode values themselves. The handler below casts the id straight back
    // to Mode and modeButton() looks a button up by it, so a new segment needs its own enumerator.
    modes_->setSegments({{QStringLiteral("Travel cards"), ui::icons::credit_card, int(Mode::travelCards)},
                         {QStringLiteral("Railcards"), ui::icons::train, int(Mode::railcards)}});
    modes_->setSelected(int(Mode::travelCards));
    connect(modes_, &ui::SegmentedControl::chosen, this, [this](int id) {
        mode_ = Mode(id);
        showOptions();
    });
    travelColumn->addWidget(modes_);

    banner_ = new StatusBanner(QString(), ui::palette::calm, ui::icons::info);
    travelColumn->addWidget(banner_);
    chips_ = new QWidget;
    // Constructing the layout with chips_ as parent installs it there. showOptions() casts
    // chips_->layout() back to FlowLayout without a check, so this must remain the layout type.
    new ui::FlowLayout(chips_, 8, 8);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    travelColumn->addWidget(chips_);
    // Starts empty; showOptions() replaces its contents on each change.
    options_ = ui::columnOf({}, 12);
    travelColumn->addWidget(options_);
    column->addWidget(new SectionCard(QStringLiteral("Travel cards by place in the UK"), travel));

    QList<QWidget*> cards;
    for (const PostArrivalSupportItem& item : postArrivalSupportItems()) {
        QPointer<PostArrivalSupportPage> self = this;
        // Captures the topic by value and the page weakly, so the handler owns what it needs and
        // doesn't keep the page alive.
        cards.append(supportCard(item, [self, item](QPushButton* help) {
            if (!self)
                return;
            // Failures are not caught here: no confirmation, and the error capture gets them.
            VelmoraScope::store().startDetached(
                [](QPointer<PostArrivalSupportPage> page, QPointer<QPushButton> button,
                   PostArrivalSupportItem topic) -> QCoro::Task<void> {
                    // Lives in the coroutine frame, so it spans the whole request and is released
                    // on every way out, including an exception.
                    const ui::OnExit busy = ui::disableWhileBusy(button);
                    if (page)
                        co_await page->requestHelp(std::move(topic));
                }(self, help, item),
                QStringLiteral("PostArrivalSupportPage"), QStringLiteral("UK life help request failed"));
        }));
    }
    column->addWidget(new AdaptiveWrapGrid(cards, 340, 432));
    column->addStretch(1);
    // Fills the banner, chips and cards for the starting state, London and travel cards, since no
    // signal has done so yet.
    showOptions();
}

QComboBox* PostArrivalSupportPage::regionChoice() const {
    return regions_->comboBox();
}

QAbstractButton* PostArrivalSupportPage::modeButton(Mode mode) const {
    return modes_->button(int(mode));
}

QList<QWidget*> PostArrivalSupportPage::optionCards() const {
    // Searches direct children only, so the cards must be placed in options_ itself and not in a
    // wrapper widget.
    return options_->findChildren<QWidget*>(QStringLiteral("travelOptionCard"), Qt::FindDirectChildrenOnly);
}

// Redraws everything that depends on region and mode from selectedRegion_ and mode_. Callers must
// store the new value first. Nothing is updated in place: chips and cards are built anew on each
// call, so pointers to earlier ones must not be kept.
void PostArrivalSupportPage::showOptions() {
    const bool railcards = mode_ == Mode::railcards;
    const TravelRegionGuide& guide = travelRegionGuide(selectedRegion_);
    banner_->messageLabel()->setText(railcards ? railcardSummary : guide.summary);
    chips_->setVisible(!railcards);
    auto* flow = static_cast<ui::FlowLayout*>(chips_->layout());
    // takeAt() hands over the layout item but doesn't delete its widget, which would stay a
    // visible child of chips_. Both are deleted, the widget first because it is reached through
    // the item.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    flow->addWidget(new InfoChip(ui::icons::route, guide.operatorName));
    flow->addWidget(new InfoChip(ui::icons::contactless, guide.contactless));
    flow->addWidget(new InfoChip(ui::icons::verified, QStringLiteral("Recommended")));
    QList<QWidget*> cards;
    // Both branches are const lists held elsewhere, so the conditional yields a reference and
    // copies no list.
    for (const TravelCardOption& option : railcards ? railcardOptions() : guide.options)
        cards.append(optionCard(option));
    ui::replaceColumnItems(options_, cards);
}

// Takes the topic by value because the coroutine outlives the call that started it. The case is
// created first and confirmed only once that has succeeded.
QCoro::Task<void> PostArrivalSupportPage::requestHelp(PostArrivalSupportItem item) {
    QPointer<PostArrivalSupportPage> self = this;
    const QString title = item.title;
    // Lower case is for the texts that use the title in mid-sentence: "Banking setup" gives "Your
    // banking setup request was sent to Velmora staff." The summary and the confirmation keep the
    // title as written.
    const QString lower = title.toLower();
    VelmoraStore::SupportCaseDraft draft;
    draft.studentEmail = email_;
    draft.category = QStringLiteral("UK life");
    draft.summary = QStringLiteral("Student requested staff help with UK arrival support for %1.").arg(title);
    draft.liveUpdateTitle = QStringLiteral("UK life support requested");
    draft.liveUpdateDetail =
        QStringLiteral("Velmora staff are reviewing your %1 question and will help you next.").arg(lower);
    draft.notificationTitle = QStringLiteral("UK life support requested");
    draft.notificationDetail = QStringLiteral("Your %1 request was sent to Velmora staff.").arg(lower);
    co_await VelmoraScope::store().createSupportCaseAndSync(std::move(draft));
    // The page may have been destroyed or left during the wait, so self is tested before it is
    // used. The case exists by then; only the message is skipped.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, QStringLiteral("A staff request for %1 has been created for you.").arg(title));
}
