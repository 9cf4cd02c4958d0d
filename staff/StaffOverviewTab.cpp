/*
 * Builds the staff overview page and keeps it in step with the store: headline counts, metric
 * cards, application and pipeline rows, broadcast tiles, an action queue and a catalogue card. The
 * constructor lays out the widgets with placeholder values and then calls refresh(), which fills
 * them in and is also handed to VelmoraScope as the callback. Rows and action items are matched to
 * their values by position, so the label lists and the code that fills them must keep the same
 * order. Catalogue imports run as coroutines started through the store; each checks that the tab
 * still exists before touching it. A count of running imports, together with the store's own
 * state, decides whether the import buttons are enabled.
 */
#include "staff/StaffOverviewTab.h"

#include "shell/ActionItem.h"
#include "shell/AdaptiveWrapGrid.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/MetricCard.h"
#include "shell/SectionCard.h"
#include "staff/CourseFileImport.h"
#include "staff/CoursePackHelpDialog.h"
#include "staff/WorkflowRow.h"
#include "store/CatalogImport.h"
#include "store/Formatting.h"
#include "store/OnPool.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Button.h"
#include "ui/ElidedLabel.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// The two boxes of the middle cards that scroll their rows.
constexpr int scrollingBoxHeight = 214;

const QColor pinnedTone{0xFF, 0xF7, 0xE7};
const QColor pinnedBorder{0xE0, 0xC9, 0x8D};

// A loaded catalogue is tested first, so it is reported as backend data whatever cloudEnabled()
// says. The waiting text therefore appears only when the cloud is enabled and nothing has been
// loaded yet.
QString cloudSourceLine(const VelmoraStore& store) {
    if (store.catalogLoaded())
        return QStringLiteral("Catalogue source: Velmora backend");
    if (store.cloudEnabled())
        return QStringLiteral("Catalogue source: waiting for live Velmora backend data");
    return QStringLiteral("Catalogue source: local development data");
}

// Used for the first construction of the hero and for each refresh, so both give the same four
// labels in the same order.
QList<SummaryStat> heroStats(const VelmoraStore& store) {
    return {
        {QStringLiteral("Students"), QString::number(store.students().size())},
        {QStringLiteral("Applications"), QString::number(store.totalApplicationCaseCount())},
        {QStringLiteral("Leads"), QString::number(store.activeLeadCount())},
        {QStringLiteral("Open tasks"), QString::number(store.openTaskCount())},
    };
}

// The action queue's four details, in order.
QStringList actionDetails(const VelmoraStore& store) {
    // Each comparison adds 0 or 1, so the sum is the number of matching records. The match is
    // exact, including case: "scheduled" would not be counted.
    qsizetype scheduled = 0;
    for (const records::ConsultationRecord& consultation : store.consultations())
        scheduled += consultation.status == QLatin1String("Scheduled");
    qsizetype visaInProgress = 0;
    for (const auto& student : store.students())
        visaInProgress += student->visaStatus == QLatin1String("In progress");
    // refresh() pairs these sentences by index with the action items built from actionTitles in
    // the constructor. Reordering one list without the other would put a number under the wrong
    // title.
    return {
        QString::number(store.pendingDocumentCount()) +
            QStringLiteral(" required uploads are still outstanding across active students."),
        QString::number(scheduled) + QStringLiteral(" consultations are currently scheduled."),
        QString::number(visaInProgress) + QStringLiteral(" students currently need visa guidance."),
        QString::number(store.automatedReminderCount()) +
            QStringLiteral(" active reminders are currently tracking deadlines, missing documents, deposits, "
                           "CAS, visa, or arrival preparation."),
    };
}

// A box of the given height whose column scrolls with a scroll bar.
QScrollArea* scrollingBox(QWidget* column) {
    // The scroll area takes ownership of the column through setWidget(). The result has no parent
    // yet, so the caller must place it in a layout or card.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The column is resized with the viewport, so its rows follow the card's width; this goes with
    // the horizontal scroll bar being switched off below.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFixedHeight(scrollingBoxHeight);
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setWidget(column);
    return scroll;
}

// A pinned broadcast differs in three ways: its fill, its border and an extra chip beside the
// title. The tile is returned without a parent and belongs to whichever column it is put into.
QWidget* broadcastTile(const records::BroadcastMessage& broadcast) {
    auto* tile =
        new ui::GradientFrame({broadcast.pinned ? pinnedTone : ui::withOpacity(ui::palette::white, 0.78)});
    tile->setRadius(18);
    tile->setBorder(broadcast.pinned ? pinnedBorder : ui::palette::cardBorder);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* title = new ui::ElidedLabel(broadcast.title, 1);
    ui::styleLabel(title, ui::TextStyle::titleMedium, 800);
    // The stretch gives the title all the width that the pinned chip does not need.
    top->addWidget(title, 1);
    if (broadcast.pinned)
        top->addWidget(new InfoChip({}, QStringLiteral("Pinned")), 0, Qt::AlignVCenter);
    column->addLayout(top);
    auto* detail = new ui::ElidedLabel(broadcast.detail, 2);
    ui::styleLabel(detail, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    column->addWidget(detail);
    // The chips wrap under each other as whole pieces on a narrow card.
    auto* chips = new QWidget;
    auto* flow = new ui::FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(new InfoChip(ui::icons::groups, broadcastAudienceLabel(broadcast)));
    flow->addWidget(new InfoChip(ui::icons::schedule, formatLastSeen(broadcast.createdAt)));
    column->addWidget(chips);
    return tile;
}

using DecodedPack = std::shared_ptr<nlohmann::ordered_json>;

// The future carries the decoder's CourseImportError.
QFuture<DecodedPack> decodeOnPool(QByteArray bytes) {
    // The bytes are moved into the job, so the pool thread owns them and does not depend on the
    // caller's copy. The shared pointer lets the result pass through the future without copying
    // the whole JSON tree.
    return runOnPool([bytes = std::move(bytes)] {
        return std::make_shared<nlohmann::ordered_json>(decodeImportJson(bytes));
    });
}

// With 12 courses, 3 universities and no skipped rows this gives "Imported 12 courses into 3
// existing universities."; with 2 skipped rows the sentence goes on with "and skipped 2 unmatched
// or invalid rows."
QString coursePackMessage(const VelmoraStore::CoursePackImportCounts& counts) {
    QString message = QStringLiteral("Imported ") + QString::number(counts.coursesImported) +
                      QStringLiteral(" courses into ") + QString::number(counts.universitiesUpdated) +
                      QStringLiteral(" existing universities");
    if (counts.rowsSkipped == 0)
        return message + QLatin1Char('.');
    return message + QStringLiteral(" and skipped ") + QString::number(counts.rowsSkipped) +
           QStringLiteral(" unmatched or invalid rows.");
}

} // namespace

// Joins the filters that really narrow the audience, in the order stage, country, intake. For
// example "Offer received", "All" and " UK " give "Offer received • UK"; three blank or "All"
// filters give "All students".
QString broadcastAudienceLabel(const records::BroadcastMessage& broadcast) {
    QStringList kept;
    for (const QString& filter : {broadcast.stageFilter, broadcast.countryFilter, broadcast.intakeFilter}) {
        // Trimming comes before both tests, so a filter of spaces counts as blank and " All "
        // counts as "All". The comparison is case-sensitive.
        const QString trimmed = filter.trimmed();
        if (!trimmed.isEmpty() && trimmed != QLatin1String("All"))
            kept.append(trimmed);
    }
    return kept.isEmpty() ? QStringLiteral("All students") : kept.join(QStringLiteral(" • "));
}

// These texts are both the row labels and the keys that refresh() compares with a student's
// applicationStage. Changing a wording here without changing the stored stage would drop those
// students from the counts.
const QStringList& StaffOverviewTab::pipelineStages() {
    static const QStringList stages = {
        QStringLiteral("Discovery"),
        QStringLiteral("Counselling"),
        QStringLiteral("Application planning"),
        QStringLiteral("Applications in progress"),
        QStringLiteral("Offer received"),
        QStringLiteral("CAS and visa"),
        QStringLiteral("Ready to travel"),
    };
    return stages;
}

StaffOverviewTab::StaffOverviewTab(bool mainAdmin, QWidget* parent)
    : QWidget(parent)
    , mainAdmin_(mainAdmin) {
    setObjectName(QStringLiteral("staffOverviewTab"));
    // store_ has to be set before the hero is built, because heroStats() reads the store a few
    // lines further on.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    hero_ =
        new HeroSummary(QStringLiteral("Velmora operations hub"),
                        QStringLiteral("Run the consultancy with live student records, real case progress, "
                                       "consultation scheduling, and catalogue control in one branded "
                                       "workspace."),
                        heroStats(*store_));
    column->addWidget(hero_);

    // Starts empty; refreshMetrics() supplies the cards.
    metrics_ = new AdaptiveWrapGrid({}, 230, 180, 16, 16);
    column->addWidget(metrics_);

    // Applications snapshot.
    const QStringList snapshotLabels = {QStringLiteral("Submitted applications"),
                                        QStringLiteral("Offer-stage cases"), QStringLiteral("CAS issued"),
                                        QStringLiteral("Travel-ready students")};
    // Each row goes into two lists: the member list is kept so that refresh() can set its count,
    // and the local one only hands the widgets to the column.
    QList<QWidget*> snapshot;
    for (const QString& label : snapshotLabels) {
        snapshotRows_.append(new WorkflowRow(label, 0));
        snapshot.append(snapshotRows_.last());
    }
    auto* snapshotColumn = ui::columnOf(snapshot, 0);
    // The cast relies on columnOf() having installed a QVBoxLayout. The stretch keeps the rows
    // together at the top when the card is taller than they need.
    static_cast<QVBoxLayout*>(snapshotColumn->layout())->addStretch(1);
    auto* snapshotCard = new SectionCard(QStringLiteral("Applications snapshot"), snapshotColumn);

    // Workflow pipeline.
    QList<QWidget*> pipeline;
    // One row per stage in list order, so index i means the same stage in pipelineRows_ and in the
    // per-stage counts of refresh().
    for (const QString& stage : pipelineStages()) {
        pipelineRows_.append(new WorkflowRow(stage, 0));
        pipeline.append(pipelineRows_.last());
    }
    auto* pipelineCard =
        new SectionCard(QStringLiteral("Workflow pipeline"), scrollingBox(ui::columnOf(pipeline, 0)));

    // Broadcast updates: the tiles, or the empty text, in one box.
    auto* broadcastBox = new QWidget;
    // Both the scrolling box and the empty text stay in this layout, and refreshBroadcasts() shows
    // one and hides the other. They share one fixed height, so the card does not jump when the
    // first broadcast arrives or the last one goes.
    auto* broadcastLayout = new QVBoxLayout(broadcastBox);
    broadcastLayout->setContentsMargins(0, 0, 0, 0);
    broadcastColumn_ = ui::columnOf({}, 10);
    broadcastScroll_ = scrollingBox(broadcastColumn_);
    broadcastLayout->addWidget(broadcastScroll_);
    broadcastEmpty_ = ui::textLabel(QStringLiteral("No broadcast updates have been sent yet."),
                                    ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    broadcastEmpty_->setAlignment(Qt::AlignCenter);
    broadcastEmpty_->setFixedHeight(scrollingBoxHeight);
    broadcastLayout->addWidget(broadcastEmpty_);
    auto* broadcastCard = new SectionCard(QStringLiteral("Broadcast updates"), broadcastBox);

    column->addWidget(new AdaptiveWrapGrid({snapshotCard, pipelineCard, broadcastCard}, 360, 340, 16, 16));

    // Immediate action queue: one tile a row below 620 px, two of (W - 16) / 2 from there.
    const QStringList actionTitles = {
        QStringLiteral("Students missing documents"), QStringLiteral("Consultations to review"),
        QStringLiteral("Visa support in progress"), QStringLiteral("Automated reminders live")};
    QList<QWidget*> actions;
    for (const QString& title : actionTitles) {
        // Created with an empty detail, which refresh() fills from actionDetails().
        actionItems_.append(new ActionItem(title, QString(), ui::palette::neutralCard));
        actions.append(actionItems_.last());
    }
    actionQueue_ = new AdaptiveWrapGrid(
        actions,
        AdaptiveWrapGrid::ColumnRule{[](double width) { return width < twoActionColumnsFrom ? 1 : 2; }, {}},
        16, 4);
    column->addWidget(new SectionCard(QStringLiteral("Immediate action queue"), actionQueue_));

    column->addWidget(buildCatalogueCard());
    column->addStretch(1);
    // Must stay last: refresh() dereferences widgets created throughout the constructor and in
    // buildCatalogueCard().
    refresh();
}

// Staff who are not the main admin get the source line and a notice, and the function returns
// before any button or connection is made. refreshCatalogue() makes the same mainAdmin_ test
// before it touches the button pointers, so the two tests must stay together.
QWidget* StaffOverviewTab::buildCatalogueCard() {
    auto* card = new ui::GradientFrame({ui::palette::white});
    card->setRadius(24);
    card->setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    source_ = ui::textLabel(QString(), ui::TextStyle::titleMedium, 700);
    column->addWidget(source_);
    if (!mainAdmin_) {
        column->addWidget(
            ui::textLabel(QStringLiteral("Catalogue management is available only to the main admin account."),
                          ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
        return card;
    }
    auto* buttons = new QWidget;
    auto* flow = new ui::FlowLayout(buttons, 12, 12);
    flow->setContentsMargins(0, 0, 0, 0);
    sync_ = ui::filledButton(QStringLiteral("Sync Prepared Catalogue"), ui::icons::cloud_upload);
    ukList_ = ui::outlinedButton(QStringLiteral("Import UK University List"), ui::icons::apartment);
    coursePack_ = ui::outlinedButton(QStringLiteral("Import Course Pack"), ui::icons::inventory_2);
    format_ = ui::outlinedButton(QStringLiteral("Course Pack Format"), ui::icons::help_outline);
    for (ui::Button* button : {sync_, ukList_, coursePack_, format_})
        flow->addWidget(button);
    column->addWidget(buttons);

    // A clicked slot cannot wait for a coroutine, so the task is handed to the store to run on its
    // own, along with a source name and a failure text. The store operation is passed as a member
    // pointer, which lets this button and the next share runCatalogueImport().
    connect(sync_, &QPushButton::clicked, this, [this] {
        store_->startDetached(runCatalogueImport(&VelmoraStore::seedCatalogToCloud,
                                                 QStringLiteral("Velmora backend catalogue sync complete."),
                                                 sync_),
                              QStringLiteral("StaffOverviewTab"), QStringLiteral("Catalogue sync failed"));
    });
    connect(ukList_, &QPushButton::clicked, this, [this] {
        store_->startDetached(
            runCatalogueImport(&VelmoraStore::importUkUniversitiesSeedToCloud,
                               QStringLiteral("Official UK university list imported."), ukList_),
            QStringLiteral("StaffOverviewTab"), QStringLiteral("UK university list import failed"));
    });
    connect(coursePack_, &QPushButton::clicked, this, [this] {
        store_->startDetached(importCoursePack(), QStringLiteral("StaffOverviewTab"),
                              QStringLiteral("Course pack import failed"));
    });
    connect(format_, &QPushButton::clicked, this, [this] {
        store_->startDetached(CoursePackHelpDialog::open(this), QStringLiteral("StaffOverviewTab"),
                              QStringLiteral("Course pack format failed"));
    });
    return card;
}

void StaffOverviewTab::refresh() {
    VelmoraStore& store = *store_;
    hero_->setStats(heroStats(store));
    refreshMetrics();

    // The indexes follow the order of snapshotLabels in the constructor.
    snapshotRows_[0]->setCount(store.submittedApplicationCaseCount());
    snapshotRows_[1]->setCount(store.offerStageApplicationCaseCount());
    snapshotRows_[2]->setCount(store.casIssuedApplicationCaseCount());
    snapshotRows_[3]->setCount(store.visaReadyCount());

    // Counts students per stage in one pass. Stages of Discovery, Discovery and "CAS and visa"
    // give 2, 0, 0, 0, 0, 1, 0.
    QList<int> perStage(pipelineStages().size(), 0);
    for (const auto& student : store.students()) {
        const qsizetype stage = pipelineStages().indexOf(student->applicationStage);
        // indexOf() returns -1 for a stage that is not in the list. Such a student is left out, so
        // the rows can add up to less than the number of students.
        if (stage >= 0)
            ++perStage[stage];
    }
    for (qsizetype i = 0; i < pipelineRows_.size(); ++i)
        pipelineRows_[i]->setCount(perStage[i]);

    refreshBroadcasts();

    const QStringList details = actionDetails(store);
    for (qsizetype i = 0; i < actionItems_.size(); ++i)
        if (actionItems_[i]->detailLabel()->text() != details[i])
            actionItems_[i]->detailLabel()->setText(details[i]);

    refreshCatalogue();
    // Set only after the first full pass. Until then the comparisons in refreshMetrics() and
    // refreshBroadcasts() are ignored; otherwise an empty first broadcast list would equal the
    // empty initial one, and the choice between box and empty text would never be made.
    refreshed_ = true;
}

// Replaces all the cards when any metric differs from those last shown, and otherwise leaves the
// existing widgets alone.
void StaffOverviewTab::refreshMetrics() {
    const QList<StaffMetric> metrics = store_->liveStaffMetrics();
    if (refreshed_ && metrics == shownMetrics_)
        return;
    shownMetrics_ = metrics;
    // The old cards are noted before the swap and deleted after it, so the grid has already been
    // given its new tiles when they go.
    const QList<QWidget*> old = metrics_->tiles();
    QList<QWidget*> tiles;
    for (const StaffMetric& metric : metrics)
        tiles.append(new MetricCard(metric));
    metrics_->setTiles(tiles);
    qDeleteAll(old);
}

void StaffOverviewTab::refreshBroadcasts() {
    // mid() returns the whole list when it holds fewer than shownBroadcasts entries. Since only
    // this slice is compared below, a change further down the list causes no rebuild.
    const QList<records::BroadcastMessage> shown = store_->broadcasts().mid(0, shownBroadcasts);
    if (refreshed_ && shown == shownBroadcasts_)
        return;
    shownBroadcasts_ = shown;
    QList<QWidget*> tiles;
    for (const records::BroadcastMessage& broadcast : shown)
        tiles.append(broadcastTile(broadcast));
    ui::replaceColumnItems(broadcastColumn_, tiles);
    broadcastScroll_->setVisible(!shown.isEmpty());
    broadcastEmpty_->setVisible(shown.isEmpty());
}

QList<QWidget*> StaffOverviewTab::broadcastTiles() const {
    QList<QWidget*> tiles;
    // isHidden() tells whether the box itself was hidden, not whether it is on screen, so the
    // answer is also right while the whole tab is out of view.
    if (broadcastScroll_->isHidden())
        return tiles;
    for (int i = 0; i < broadcastColumn_->layout()->count(); ++i)
        if (QWidget* tile = broadcastColumn_->layout()->itemAt(i)->widget())
            tiles.append(tile);
    return tiles;
}

// Called by refresh() and also at the start and end of both import coroutines, because
// importsRunning_ belongs to the tab and can change without the store changing.
void StaffOverviewTab::refreshCatalogue() {
    const QString source = cloudSourceLine(*store_);
    if (source_->text() != source)
        source_->setText(source);
    if (!mainAdmin_)
        return;
    const bool importing = store_->catalogImportInProgress();
    // importsRunning_ rises as soon as an import coroutine starts, so the buttons are also off
    // while a course file is being picked or decoded, before the store is asked to do anything.
    // The format button is not in the list below and stays usable.
    const bool mayImport = store_->cloudEnabled() && !importing && importsRunning_ == 0;
    for (ui::Button* button : {sync_, ukList_, coursePack_})
        button->setEnabled(mayImport);
    // The caption follows the store's flag alone; an import counted only in importsRunning_
    // disables the button but leaves its text.
    const QString syncText =
        importing ? QStringLiteral("Syncing catalogue...") : QStringLiteral("Sync Prepared Catalogue");
    if (sync_->text() != syncText)
        sync_->setText(syncText);
}

// The message is taken by value so that it lives in the coroutine frame across the wait. If the
// operation throws, the message is skipped, the exit handlers still run and the exception passes
// to whoever runs the task.
QCoro::Task<void> StaffOverviewTab::runCatalogueImport(QCoro::Task<void> (VelmoraStore::*operation)(),
                                                       QString done, ui::Button* button) {
    // Becomes null if the tab is deleted while the import is suspended; after the wait, members
    // may be reached only through it.
    QPointer<StaffOverviewTab> self = this;
    VelmoraStore& store = *store_;
    ++importsRunning_;
    // The buttons follow the store again once the import has ended, whatever its outcome.
    const ui::OnExit ended([self] {
        if (!self)
            return;
        --self->importsRunning_;
        self->refreshCatalogue();
    });
    // Declared after the handler above and therefore destroyed before it. The button is released
    // first, and refreshCatalogue() then has the last word on whether it is enabled.
    const ui::OnExit busy = ui::disableWhileBusy(button);
    refreshCatalogue();
    co_await (store.*operation)();
    // The import itself has finished by now; only the message is dropped when the tab is gone or
    // not the page shown.
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    ui::showMessage(self, done);
}

// Picks a file, decodes it on the pool and passes the result to the store. The count and the exit
// handlers are set up before the picker opens, so an early return also restores the buttons.
QCoro::Task<void> StaffOverviewTab::importCoursePack() {
    QPointer<StaffOverviewTab> self = this;
    VelmoraStore& store = *store_;
    ++importsRunning_;
    const ui::OnExit ended([self] {
        if (!self)
            return;
        --self->importsRunning_;
        self->refreshCatalogue();
    });
    const ui::OnExit busy = ui::disableWhileBusy(coursePack_);
    refreshCatalogue();
    // Holds its own copy of the guarded pointer and tests it on each call, so it can be used both
    // by the file picker and after the waits, when the tab may have gone.
    const auto say = [self](const QString& text) {
        if (self && ui::PageStack::isShown(self))
            ui::showMessage(self, text);
    };

    std::optional<QByteArray> bytes =
        pickCourseFile(this, QStringLiteral("Import Course Pack"), QStringLiteral("Course pack (*.json)"), say);
    // Without bytes there is nothing to import, and this function adds no message of its own.
    if (!bytes)
        co_return;

    QString message;
    // An error in the course file becomes the message shown to the user. Other exceptions are not
    // caught here and leave the coroutine after its exit handlers have run.
    try {
        QFuture<DecodedPack> decoding = decodeOnPool(std::move(*bytes));
        // Waiting here rethrows a decoding error from the pool job into this try block. The JSON
        // is then moved out of the shared object into the store call, so pack must not be read
        // afterwards.
        const DecodedPack pack = co_await decoding;
        // The import goes on when the tab has gone meanwhile; only its message needs the tab.
        const VelmoraStore::CoursePackImportCounts counts =
            co_await store.importUniversityCoursePackToCloud(std::move(*pack));
        message = coursePackMessage(counts);
    } catch (const CourseImportError& error) {
        message = QString::fromStdString(error.what());
    }
    say(message);
}
