/*
 * Builds seven cards of staff figures once and then keeps them current from the store. The
 * constructor leaves the figures empty; refresh pulls snapshots and turns them into rows, cards or
 * sentences, so it has to run before the segment shows data. Counsellor and stat cards are rebuilt
 * only when their set no longer fits and otherwise have their labels updated by position, which
 * ties the card builders to the refresh methods. The two outlined buttons only emit signals; the
 * error details are made visible by setDetailsShown and filled by refresh.
 */
#include "staff/OperationsPerformanceSegment.h"

#include "records/UserRole.h"
#include "shell/ActionItem.h"
#include "shell/AdaptiveWrapGrid.h"
#include "shell/DetailBullet.h"
#include "shell/SectionCard.h"
#include "staff/OperationsRows.h"
#include "staff/RecordRowList.h"
#include "store/Formatting.h"
#include "store/VelmoraStore.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Page.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int counselorCardWidth = 300;
constexpr int funnelCardWidth = 220;
constexpr int dropOffCardWidth = 280;
constexpr int noticeWidth = 280;

QLabel* muted(const QString& text) {
    return ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
}

// A wrapping row of cards of one width (capped at the row's own width), filled later.
QWidget* cardFlow(ui::FlowLayout*& flow, int itemWidth) {
    // The holder goes into the section, while its flow is handed back through the reference so
    // that cards can be added to it later.
    QWidget* holder = ui::flowOf({}, 16, itemWidth);
    flow = ui::flowLayoutOf(holder);
    return holder;
}

// A list with the sentence shown in its place while it is empty.
QWidget* listOrSentence(RecordRowList* list, QLabel* sentence) {
    return ui::columnOf({list, sentence}, 0);
}

// Leaves a label alone when its text is unchanged, so a refresh with the same data does not touch
// it.
void setText(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

// A funnel or drop-off card: the label, the count in a large bold figure and the row's explanation.
QWidget* statCard(const FunnelStageStat& stat) {
    auto* card = neutralCard();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    // Label, count and detail must be added in this order: refreshStatCards finds them again as
    // the first, second and third QLabel of the card.
    column->addWidget(ui::textLabel(stat.label, ui::TextStyle::titleMedium, 700));
    column->addWidget(
        ui::textLabel(QString::number(stat.count), ui::TextStyle::headlineMedium, 800, ui::palette::seed));
    column->addWidget(muted(stat.detail));
    column->addStretch(1);
    return card;
}

// Later updates reach only the bullets. The name in the heading stays as built, which is why
// refreshCounselors compares names before it reuses a card.
QWidget* counselorCard(const CounselorPerformanceSnapshot& snapshot) {
    auto* card = neutralCard();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 6);
    column->setSpacing(8);
    column->addWidget(ui::textLabel(snapshot.advisor.name, ui::TextStyle::titleMedium, 700));
    for (const QString& line : counselorPerformanceLines(snapshot))
        column->addWidget(new DetailBullet(line));
    column->addStretch(1);
    return card;
}

} // namespace

// The order and the number of lines do not depend on the data, so line i belongs to bullet i of an
// existing card. Without a measured response time the fourth line ends in "Awaiting first reply";
// 5 open tasks of which 2 are overdue give "Open tasks: 5 · Overdue 2".
QStringList counselorPerformanceLines(const CounselorPerformanceSnapshot& snapshot) {
    return {
        QStringLiteral("Active students: ") + QString::number(snapshot.activeStudents),
        QStringLiteral("Offers received: ") + QString::number(snapshot.offersReceived),
        QStringLiteral("Visa completions: ") + QString::number(snapshot.visaApprovals),
        QStringLiteral("Average response: ") + (snapshot.averageFirstResponse
                                                    ? formatDurationLabel(*snapshot.averageFirstResponse)
                                                    : QStringLiteral("Awaiting first reply")),
        QStringLiteral("Pending cases: ") + QString::number(snapshot.activeSupportCases),
        QStringLiteral("Overdue follow-ups: ") + QString::number(snapshot.overdueFollowUps),
        QStringLiteral("Open tasks: ") + QString::number(snapshot.openTasks) + QStringLiteral(" · Overdue ") +
            QString::number(snapshot.overdueTasks),
    };
}

QString runtimeIssuesText(int errorCount) {
    return errorCount == 0 ? QStringLiteral("No recent live-session runtime issues were captured.")
                           : QString::number(errorCount) +
                                 QStringLiteral(" recent runtime issues are ready for staff review.");
}

// A sync error wins over an earlier load: with both present the warning is shown and the time of
// the last sync is left out. With neither, the text says that a sync is still awaited.
QString catalogueHealthText(const VelmoraStore& store) {
    if (store.catalogSyncError())
        return QStringLiteral("A live catalogue sync warning is active and needs review.");
    if (store.catalogLoadedAt())
        return QStringLiteral("Healthy. Last live catalogue sync ") +
               formatLastSeen(store.catalogLoadedAt()) + QLatin1Char('.');
    return QStringLiteral(
        "No active sync warning. Waiting for the next successful catalogue sync in this session.");
}

// Returns five notices whatever the state: three either-or pairs and two fixed ones. refresh puts
// notice i on tile i, so each branch has to append exactly one, and a notice added or dropped here
// needs the same change in the constructor's tile loop.
QList<OperationsNotice> serviceReadinessNotices(const VelmoraStore& store) {
    const records::RuntimeServiceConfig& config = store.runtimeServiceConfig();
    QList<OperationsNotice> notices;
    if (config.pushDeliveryEnabled)
        notices.append(
            {QStringLiteral("Push delivery is partially ready"),
             QStringLiteral("The push queue is enabled, but web devices still need the Velmora backend "
                            "Web Push certificate key and device permission flow to complete "
                            "registration.")});
    else
        notices.append(
            {QStringLiteral("Device push delivery is disabled"),
             QStringLiteral("Enable push delivery and add the Velmora backend Web Push certificate key "
                            "in Runtime services when you are ready to turn on live push alerts.")});
    // Judged for the signed-in user: the first text needs both the staff role and the setting.
    if (store.currentRole() == records::UserRole::staff && config.staffMfaRequired)
        notices.append(
            {QStringLiteral("Staff MFA enforcement is active"),
             QStringLiteral("The staff workspace now blocks access until the Velmora backend reports a "
                            "valid second factor on the active sign-in session.")});
    else
        notices.append(
            {QStringLiteral("Staff MFA enforcement is available"),
             QStringLiteral("Turn on Require staff MFA from Runtime services once every staff account "
                            "has been enrolled in multi-factor sign-in.")});
    notices.append(
        {QStringLiteral("Crash and product analytics are live"),
         QStringLiteral("Runtime issues, catalogue load timing, auth events, uploads, consultations, "
                        "and other product events are now captured into the live ops feed.")});
    // One stored backup record is enough for the first text; its age is not looked at.
    if (!store.systemBackups().isEmpty())
        notices.append({QStringLiteral("Scheduled backups are live"),
                        QStringLiteral("The latest scheduled backup is visible in Recovery, and staff can "
                                       "download the stored export file directly from the workspace.")});
    else
        notices.append({QStringLiteral("Scheduled backups are waiting for the first run"),
                        QStringLiteral("Nightly exports will write backup records for student data, support "
                                       "history, audit records, incidents, and storage manifests.")});
    notices.append(
        {QStringLiteral("Full OCR is still optional"),
         QStringLiteral("Secure upload filtering and document-type recognition are live. A full OCR "
                        "text-extraction provider can still be added later if you want automatic "
                        "field extraction from scans.")});
    return notices;
}

OperationsPerformanceSegment::OperationsPerformanceSegment(bool detailsShown, QWidget* parent)
    : OperationsSegment(parent)
    , detailsShown_(detailsShown) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // Appends to sections_ and to the column together, so sections() lists the cards from top to
    // bottom.
    const auto section = [&](const QString& title, QWidget* body, QWidget* trailing = nullptr) {
        auto* card = new SectionCard(title, body, trailing);
        sections_.append(card);
        column->addWidget(card);
    };

    section(QStringLiteral("Counselor performance and SLA tracking"),
            cardFlow(counselorFlow_, counselorCardWidth));
    section(QStringLiteral("Sales funnel dashboard"), cardFlow(funnelFlow_, funnelCardWidth));

    sources_ = new RecordRowList(QStringLiteral("Lead sources"));
    sourcesEmpty_ =
        muted(QStringLiteral("Lead sources will appear here once more entries are tracked through the CRM."));
    section(QStringLiteral("Source tracking"), listOrSentence(sources_, sourcesEmpty_));

    section(QStringLiteral("Journey analytics and drop-off watch"), cardFlow(dropOffFlow_, dropOffCardWidth));

    // Created without a label because text and glyph depend on the state, which setDetailsShown
    // applies at the end of the constructor.
    details_ = ui::outlinedButton(QString());
    connect(details_, &QPushButton::clicked, this, &OperationsPerformanceSegment::detailsToggled);
    runtimeTile_ = new ActionItem(QStringLiteral("Runtime issues"), QString(), ui::palette::neutralCard);
    catalogueTile_ = new ActionItem(QStringLiteral("Catalogue health"), QString(), ui::palette::neutralCard);
    auto* grid = new AdaptiveWrapGrid({runtimeTile_, catalogueTile_}, 250, 150, 16, 16);
    errors_ = new RecordRowList(QStringLiteral("Runtime issues"));
    errorsEmpty_ = muted(QStringLiteral(
        "Once a live session hits a runtime issue, the latest entries will appear here for staff review."));
    detailsBox_ = listOrSentence(errors_, errorsEmpty_);
    auto* runtime = ui::columnOf({grid, detailsBox_}, 16);
    section(QStringLiteral("Runtime issues and reliability watch"), runtime, details_);

    manageRuntime_ = ui::outlinedButton(QStringLiteral("Manage runtime"), ui::icons::tune);
    manageRuntime_->hide();
    connect(manageRuntime_, &QPushButton::clicked, this,
            &OperationsPerformanceSegment::manageRuntimeRequested);
    // A local is enough for this flow: its tiles are made once, and only their texts change
    // afterwards.
    ui::FlowLayout* readinessFlow = nullptr;
    QWidget* readiness = cardFlow(readinessFlow, noticeWidth);
    // One tile for each notice of serviceReadinessNotices. refresh indexes the notices by tile, so
    // a sixth tile would read past the end of that list.
    for (int i = 0; i < 5; ++i) {
        readinessTiles_.append(new ActionItem(QString(), QString(), ui::palette::neutralCard));
        readinessFlow->addWidget(readinessTiles_.last());
    }
    section(QStringLiteral("Service readiness"), readiness, manageRuntime_);

    reminders_ = new RecordRowList(QStringLiteral("Automated reminders"));
    remindersEmpty_ = muted(QStringLiteral("No automated reminders are active right now."));
    section(QStringLiteral("Automated reminders"), listOrSentence(reminders_, remindersEmpty_));
    // Comes last, since it needs both the button and the details box to exist.
    setDetailsShown(detailsShown);
}

// Switches only the button and the box. The error rows are built by refresh while detailsShown_ is
// true, so turning the details on has to be followed by a refresh to bring the list up to date.
void OperationsPerformanceSegment::setDetailsShown(bool shown) {
    detailsShown_ = shown;
    details_->setText(shown ? QStringLiteral("Hide details") : QStringLiteral("View details"));
    details_->setGlyph(shown ? ui::icons::visibility_off : ui::icons::visibility);
    detailsBox_->setVisible(shown);
}

void OperationsPerformanceSegment::refresh(const VelmoraStore& store) {
    refreshCounselors(store);
    refreshStatCards(funnelCards_, funnelFlow_, store.salesFunnelSnapshot());

    QList<RecordRow> sources;
    for (const LeadSourceStat& source : store.sourceTrackingSnapshot())
        sources.append(sourceRow(source));
    showRowsOrSentence(sources_, sourcesEmpty_, std::move(sources));

    refreshStatCards(dropOffCards_, dropOffFlow_, store.studentDropOffSnapshot());

    // The tile counts the whole of appErrors, while the list below stops at shownErrors: with 12
    // errors the tile says 12 and the list holds at most 8.
    setText(runtimeTile_->detailLabel(), runtimeIssuesText(int(store.appErrors().size())));
    setText(catalogueTile_->detailLabel(), catalogueHealthText(store));
    // Hidden details are skipped, which saves building rows that would not be seen; the list keeps
    // its previous content meanwhile.
    if (detailsShown_) {
        QList<RecordRow> errors;
        for (const records::AppErrorRecord& error : store.recentAppErrors().mid(0, shownErrors))
            errors.append(errorRow(error));
        showRowsOrSentence(errors_, errorsEmpty_, std::move(errors));
    }

    // The e-mail may be absent, so it is tested before it is read; without one the button is
    // hidden.
    manageRuntime_->setVisible(store.currentEmail() && isMainAdminEmail(*store.currentEmail()));
    const QList<OperationsNotice> notices = serviceReadinessNotices(store);
    for (int i = 0; i < readinessTiles_.size(); ++i) {
        setText(readinessTiles_[i]->titleLabel(), notices[i].title);
        setText(readinessTiles_[i]->detailLabel(), notices[i].text);
    }

    QList<RecordRow> reminders;
    const QList<AutomationReminder> due = store.earliestAutomatedReminders(shownReminders);
    for (int i = 0; i < due.size(); ++i)
        reminders.append(reminderRow(due[i], i));
    showRowsOrSentence(reminders_, remindersEmpty_, std::move(reminders));
}

void OperationsPerformanceSegment::refreshCounselors(const VelmoraStore& store) {
    const QList<CounselorPerformanceSnapshot> snapshots = store.counselorPerformanceSnapshots();
    // Nothing to do when the figures match those on the cards. Two empty lists do not stop here
    // but take the in-place branch, which then has no card to visit.
    if (snapshots == shownCounselors_ && !counselorCards_.isEmpty())
        return;
    // The same advisors in the same order: the cards change their lines in place.
    const bool sameAdvisors =
        snapshots.size() == shownCounselors_.size() &&
        std::equal(snapshots.begin(), snapshots.end(), shownCounselors_.begin(),
                   [](const auto& a, const auto& b) { return a.advisor.name == b.advisor.name; });
    // Stored only after the comparison, which needs the previous list. It is kept in step with
    // counselorCards_, so the same index fits both.
    shownCounselors_ = snapshots;
    if (sameAdvisors) {
        for (int i = 0; i < snapshots.size(); ++i) {
            const QStringList lines = counselorPerformanceLines(snapshots[i]);
            // The bullets are matched to the lines by position, in the order counselorCard added
            // them.
            const QList<DetailBullet*> bullets = counselorCards_[i]->findChildren<DetailBullet*>();
            for (int line = 0; line < bullets.size(); ++line)
                setText(bullets[line]->textLabel(), lines[line]);
        }
        return;
    }
    // Deleting a card takes it out of its parent widget but leaves its pointer in the list, hence
    // the clear before new cards are appended.
    qDeleteAll(counselorCards_);
    counselorCards_.clear();
    for (const CounselorPerformanceSnapshot& snapshot : snapshots) {
        counselorCards_.append(counselorCard(snapshot));
        counselorFlow_->addWidget(counselorCards_.last());
    }
}

// Serves both the funnel and the drop-off cards. A different number of stats rebuilds the row, as
// on the first refresh, when there are no cards yet; six stats for six cards only rewrite labels.
// Stages may be renamed or reordered without a rebuild because all three texts of a card are set
// again.
void OperationsPerformanceSegment::refreshStatCards(QList<QWidget*>& cards, ui::FlowLayout* flow,
                                                    const QList<FunnelStageStat>& stats) {
    if (cards.size() != stats.size()) {
        qDeleteAll(cards);
        cards.clear();
        for (const FunnelStageStat& stat : stats) {
            cards.append(statCard(stat));
            flow->addWidget(cards.last());
        }
        return;
    }
    for (int i = 0; i < stats.size(); ++i) {
        const QList<QLabel*> labels = cards[i]->findChildren<QLabel*>();
        setText(labels[0], stats[i].label);
        setText(labels[1], QString::number(stats[i].count));
        setText(labels[2], stats[i].detail);
    }
}
