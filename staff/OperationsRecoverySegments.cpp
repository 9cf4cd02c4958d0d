/*
 * Provides the playbook cards and the recovery page with its status lines, backup list, checklist
 * and exports. Playbooks and checklist are laid out once in the constructors, while refresh
 * rewrites the status and readiness bullets and the backup rows from the store. The rows are tied
 * by position to shownBackups_, where a row's button finds the file to open. Both downloads run as
 * detached coroutines that may outlive the segment, so each holds a guarded pointer and checks
 * that the page is still shown before it reports.
 */
#include "staff/OperationsRecoverySegments.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"
#include "records/UserRole.h"
#include "shell/ActionItem.h"
#include "shell/DetailBullet.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "staff/OperationsRecordSegment.h"
#include "staff/OperationsRows.h"
#include "staff/RecordRowList.h"
#include "store/DataExports.h"
#include "store/Formatting.h"
#include "store/OperationsPlaybook.h"
#include "store/RecoveryChecklistItem.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Services.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A card of a bold heading over bullet lines, which it hands back to be refreshed.
QWidget* bulletCard(const QString& heading, int lines, QList<DetailBullet*>& bullets) {
    auto* card = neutralCard();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 6);
    column->setSpacing(8);
    column->addWidget(ui::textLabel(heading, ui::TextStyle::titleMedium, 700));
    // The bullets start without text and are filled by setLines. Their number has to match the
    // function that supplies the lines.
    for (int i = 0; i < lines; ++i) {
        bullets.append(new DetailBullet(QString()));
        column->addWidget(bullets.last());
    }
    column->addStretch(1);
    return card;
}

// Runs over the bullets, not the lines, so lines must hold at least as many entries: five for
// status_ and four for readiness_. An unchanged text is not written again.
void setLines(const QList<DetailBullet*>& bullets, const QStringList& lines) {
    for (int i = 0; i < bullets.size(); ++i)
        if (bullets[i]->textLabel()->text() != lines[i])
            bullets[i]->textLabel()->setText(lines[i]);
}

// Without a current e-mail the answer is false and the address check is not reached.
bool signedInAsMainAdmin(const VelmoraStore& store) {
    return store.currentEmail() && isMainAdminEmail(*store.currentEmail());
}

// The setting alone is not enough: the current role must be staff as well.
bool staffMfaActive(const VelmoraStore& store) {
    return store.currentRole() == records::UserRole::staff && store.runtimeServiceConfig().staffMfaRequired;
}

// No widget is handed back for later updates, as the texts on the card are set once from the
// playbook.
QWidget* playbookCard(const OperationsPlaybook& playbook) {
    auto* card = neutralCard();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 6);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(
        ui::iconTile(ui::iconNamed(playbook.iconName), 20, 40, ui::palette::seed, ui::palette::calm, 20), 0,
        Qt::AlignTop);
    head->addWidget(ui::textLabel(playbook.title, ui::TextStyle::titleMedium, 700), 1, Qt::AlignVCenter);
    column->addLayout(head);
    column->addWidget(ui::textLabel(playbook.summary, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk));
    for (const QString& step : playbook.steps)
        column->addWidget(new DetailBullet(step));
    column->addStretch(1);
    return card;
}

} // namespace

OperationsPlaybooksSegment::OperationsPlaybooksSegment(QWidget* parent)
    : OperationsSegment(parent) {
    for (const OperationsPlaybook& playbook : operationsPlaybooks())
        cards_.append(playbookCard(playbook));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new SectionCard(QStringLiteral("Internal staff playbooks"), ui::flowOf(cards_, 16, cardWidth)));
}

// Gives five lines in the order of the first card's bullets; each branch yields one string, so the
// count does not vary. With the main administrator signed in the first reads "Main admin: signed
// in now", otherwise it names the configured address.
QStringList continuityStatusLines(const VelmoraStore& store) {
    return {
        QStringLiteral("Main admin: ") +
            (signedInAsMainAdmin(store)
                 ? QStringLiteral("signed in now")
                 : QStringLiteral("managed through ") + cloud::Settings::current().mainAdminEmail()),
        QStringLiteral("Open privacy requests: ") + QString::number(store.openPrivacyRequestCount()),
        QStringLiteral("Overdue privacy requests: ") + QString::number(store.overduePrivacyRequestCount()),
        QStringLiteral("Open incidents: ") + QString::number(store.openIncidentCount()),
        staffMfaActive(store) ? QStringLiteral("Staff MFA enforcement is active")
                              : QStringLiteral("Staff MFA enforcement is not active"),
    };
}

// Gives four lines for the second card. The first and the last are fixed texts that read nothing
// from the store.
QStringList platformReadinessLines(const VelmoraStore& store) {
    // The first record is presented as the latest, so this counts on the store returning the
    // newest first. Emptiness is tested before first(), which needs an element.
    const QList<records::PlatformBackupRecord> backups = store.recentSystemBackups();
    return {
        QStringLiteral(
            "Velmora backend rules are tightened and live for the student, staff, support, and ops "
            "flows."),
        store.runtimeServiceConfig().pushDeliveryEnabled
            ? QStringLiteral(
                  "Push delivery is enabled, but the final device/browser setup is still incomplete.")
            : QStringLiteral("Push delivery is still disabled in live runtime settings."),
        backups.isEmpty()
            ? QStringLiteral("Scheduled backup records will appear here after the first nightly export runs.")
            : QStringLiteral("Latest scheduled backup ") + formatLastSeen(backups.first().generatedAt) +
                  QLatin1Char('.'),
        QStringLiteral("Legal pages last refreshed on 29 Mar 2026."),
    };
}

OperationsRecoverySegment::OperationsRecoverySegment(QWidget* parent)
    : OperationsSegment(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);

    runtime_ = ui::outlinedButton(QStringLiteral("Runtime services"), ui::icons::tune);
    // Stays hidden until refresh finds the main administrator signed in.
    runtime_->hide();
    snapshot_ = ui::outlinedButton(QStringLiteral("Download continuity snapshot"), ui::icons::download);
    checklist_ = ui::outlinedButton(QStringLiteral("Copy recovery checklist"), ui::icons::content_copy);
    connect(runtime_, &QPushButton::clicked, this, &OperationsRecoverySegment::runtimeServicesRequested);
    connect(snapshot_, &QPushButton::clicked, this, [this] {
        VelmoraScope::store().startDetached(downloadSnapshot(), QStringLiteral("OperationsRecoverySegment"),
                                            QStringLiteral("Continuity snapshot failed"));
    });
    connect(checklist_, &QPushButton::clicked, this, &OperationsRecoverySegment::copyChecklist);
    auto* banner = new StatusBanner(
        QStringLiteral(
            "Use this area to keep admin access, privacy handling, and operational continuity under "
            "control. The snapshot gives you a quick structured export of the live operating state, "
            "while the checklist keeps recovery steps consistent."),
        StatusBanner::informationTone, ui::icons::info);
    // The 5 and 4 must agree with continuityStatusLines and platformReadinessLines; a larger
    // number would make setLines index past the end of the lines. bulletCard also fills status_
    // and readiness_ here.
    auto* cards = ui::flowOf({bulletCard(QStringLiteral("Access and continuity status"), 5, status_),
                              bulletCard(QStringLiteral("Platform readiness notes"), 4, readiness_)},
                             16, cardWidth);
    column->addWidget(new SectionCard(QStringLiteral("Admin recovery and continuity"),
                                      ui::columnOf({banner, cards}, 16),
                                      ui::flowOf({runtime_, snapshot_, checklist_}, 12)));

    backups_ = new RecordRowList(QStringLiteral("Scheduled backups"));
    backupsEmpty_ = ui::textLabel(
        QStringLiteral("Nightly backup records will appear here once the first scheduled export completes."),
        ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
    connect(backups_, &RecordRowList::buttonPressed, this, [this](const QString& key, int) {
        // The key is read as a position in shownBackups_. With three backups shown, "2" picks the
        // third and "3" is ignored.
        const qsizetype index = key.toInt();
        if (index < 0 || index >= shownBackups_.size())
            return;
        VelmoraScope::store().startDetached(downloadBackup(shownBackups_[index].filePath),
                                            QStringLiteral("OperationsRecoverySegment"),
                                            QStringLiteral("Backup download failed"));
    });
    column->addWidget(
        new SectionCard(QStringLiteral("Scheduled backups"), ui::columnOf({backups_, backupsEmpty_}, 0)));

    QList<QWidget*> items;
    for (const RecoveryChecklistItem& item : recoveryChecklistItems()) {
        checklistItems_.append(
            new ActionItem(item.title, item.detail, item.highlight ? ui::palette::alert : ui::palette::calm));
        items.append(checklistItems_.last());
    }
    column->addWidget(new SectionCard(QStringLiteral("Recovery checklist"), ui::columnOf(items, 0)));
}

void OperationsRecoverySegment::refresh(const VelmoraStore& store) {
    runtime_->setVisible(signedInAsMainAdmin(store));
    setLines(status_, continuityStatusLines(store));
    setLines(readiness_, platformReadinessLines(store));
    const QList<records::PlatformBackupRecord> backups = store.recentSystemBackups().mid(0, shownBackups);
    // Taken from the same slice as the rows below, so that a row's position leads to its own
    // record when its button is pressed.
    shownBackups_ = backups;
    QList<RecordRow> rows;
    for (int i = 0; i < backups.size(); ++i)
        rows.append(backupRow(backups[i], i));
    showRowsOrSentence(backups_, backupsEmpty_, std::move(rows));
}

QCoro::Task<void> OperationsRecoverySegment::downloadSnapshot() {
    // Set up before the first suspension: the segment can be destroyed while the download is
    // pending, and from then on only locals and self may be used.
    QPointer<OperationsRecoverySegment> self = this;
    VelmoraStore& store = VelmoraScope::store();
    const QString fileName = QStringLiteral("velmora-continuity-snapshot-") +
                             formatFileDate(cloud::Clock::dateTime()) + QStringLiteral(".json");
    // Built before the wait, so the file and the clipboard copy hold the same text.
    const QString snapshot = buildAdminContinuitySnapshot(store);
    const bool downloaded = co_await downloadTextFile(fileName, snapshot);
    // Recorded whether or not the file was downloaded, also when the console has gone meanwhile; a
    // failure of the record goes to the error capture, not to this screen.
    VelmoraStore::AuditTrailDraft entry{
        .action = QStringLiteral("Generated continuity snapshot"),
        .detail = QStringLiteral("A recovery snapshot was generated for Velmora operations."),
        .targetLabel = QStringLiteral("Platform continuity snapshot"),
        .targetType = QStringLiteral("Admin recovery"),
    };
    // Started on its own rather than awaited, so the message below does not wait for the audit
    // entry to sync.
    store.startDetached(store.appendAuditTrailAndSync(std::move(entry)),
                        QStringLiteral("OperationsRecoverySegment"),
                        QStringLiteral("Continuity snapshot audit failed"));
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // The clipboard stands in for a failed download only while the page is shown; if the user has
    // left it, the clipboard is not overwritten.
    if (!downloaded)
        ui::copyToClipboard(snapshot);
    ui::showMessage(
        self, downloaded ? QStringLiteral("Continuity snapshot downloaded as ") + fileName + QLatin1Char('.')
                         : QStringLiteral("Direct download is not available here, so the continuity "
                                          "snapshot was copied instead."));
}

// The copy is made whether or not the page is shown; only the confirmation depends on that.
void OperationsRecoverySegment::copyChecklist() {
    ui::copyToClipboard(buildAdminRecoveryChecklistText());
    if (ui::PageStack::isShown(this))
        ui::showMessage(this, QStringLiteral("Recovery checklist copied."));
}

// The path is taken by value so that the coroutine keeps its own copy: a refresh during the wait
// replaces shownBackups_, where it came from.
QCoro::Task<void> OperationsRecoverySegment::downloadBackup(QString filePath) {
    QPointer<OperationsRecoverySegment> self = this;
    const std::optional<QUrl> address = co_await VelmoraScope::store().systemBackupDownloadUrl(filePath);
    if (!self || !ui::PageStack::isShown(self))
        co_return;
    // No address and an address that is blank as text are treated alike and end with the same
    // message.
    if (!address || address->toString().trimmed().isEmpty()) {
        ui::showMessage(self, QStringLiteral("The backup file is not available right now."));
        co_return;
    }
    // Only a failure to open the address is reported; success shows no message.
    if (!ui::openUrl(*address))
        ui::showMessage(self, QStringLiteral("The backup download could not be opened right now."));
}
