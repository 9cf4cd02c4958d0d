/*
 * Runs the staff operations console against a seeded backend and checks what its segments list,
 * what their buttons open and what gets written. Records are seeded first, then the account signs
 * in and a StaffOperationsTab goes onto the page stack, where choose() picks a segment and press()
 * clicks a row's action. settle() lets store changes reach the widgets before they are read, while
 * waitUntil() covers work that finishes later, such as downloads. The fixed clock keeps ages
 * stable. The offline test builds its own store and window instead of using the fixture.
 */
#include "HeroStats.h"
#include "StaffPageFixture.h"

#include "cloud/Clock.h"
#include "shell/ActionItem.h"
#include "shell/DetailBullet.h"
#include "shell/HeroSummary.h"
#include "shell/SectionCard.h"
#include "shell/SuccessStoriesPage.h"
#include "staff/OperationsPerformanceSegment.h"
#include "staff/OperationsRecordSegment.h"
#include "staff/OperationsRecoverySegments.h"
#include "staff/OperationsRows.h"
#include "staff/StaffOperationsTab.h"
#include "store/DataExports.h"
#include "store/RecoveryChecklistItem.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Button.h"
#include "ui/Page.h"
#include "ui/SegmentedControl.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using cloud::Map;
using cloud::Path;

// In microseconds, the unit of cloud::FixedClock. Ages such as "1d ago" are counted from this
// moment.
constexpr qint64 nowMicros = 1'760'000'000'000'000;

// Keeps the order of the rows, so comparing the result with a list checks sorting as well as
// content.
QStringList keysOf(const RecordRowList* list) {
    QStringList keys;
    for (const RecordRow& row : list->records()->rows())
        keys.append(row.key);
    return keys;
}

QStringList bulletTexts(const QList<DetailBullet*>& bullets) {
    QStringList texts;
    for (const DetailBullet* bullet : bullets)
        texts.append(bullet->textLabel()->text());
    return texts;
}

class StaffOperationsTabTest : public StaffPageFixture {
protected:
    ScopedTheme theme;
    cloud::FixedClock clock{nowMicros};
    cloud::ScopedClock useClock{clock};
    // The lambda runs while the members are being built, so the base class must already have its
    // backend by then. It copies the current services and replaces the storage root alone, which
    // leaves the other services of the fixture in place.
    ui::ScopedServices storage{[this] {
        ui::Services fake = ui::Services::current();
        fake.storageRoot = backend->storage().root();
        return fake;
    }()};
    // Null until showConsole() has run; choose() uses it without a check.
    StaffOperationsTab* tab = nullptr;

    // The consultancy with its operations records, signed in as email, with the console shown.
    StaffOperationsTab* openConsole(const QString& email) {
        // Seeding comes before the sign-in, so the session starts with the records already in
        // place. Tests that need an empty consultancy or extra records sign in themselves and call
        // showConsole() directly.
        consultancy::seed(folder);
        consultancy::seedOperations(folder);
        await(store->signInStaff(email, QString::fromUtf8(consultancy::password)));
        return showConsole(email);
    }
    StaffOperationsTab* showConsole(const QString& email) {
        tab = new StaffOperationsTab(email);
        open(scrollingStudentPage(tab));
        // Qt gives keyboard focus to widgets of the active window, so the Tab key test depends on
        // this wait. EXPECT is used because ASSERT cannot stand in a function that returns a
        // value.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
        return tab;
    }

    // Selects by index, then casts the segment shown to the type the caller names. A wrong type is
    // recorded as a failure and null is returned, since ASSERT cannot be used in a function with a
    // result.
    template <class Segment> Segment* choose(int segment) {
        tab->choose(segment);
        settle();
        auto* shown = qobject_cast<Segment*>(tab->shownSegment());
        EXPECT_NE(shown, nullptr);
        return shown;
    }

    // Row actions are areas within the list rather than buttons of their own, so the click goes to
    // the centre of the area, on the viewport, where an item view takes its mouse events. An empty
    // area leaves nothing to click and fails with the row's key.
    void press(RecordRowList* list, const QString& key, RecordAction action) {
        const QRect target = list->actionRect(key, int(action));
        ASSERT_FALSE(target.isEmpty()) << key.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, target.center());
        settle();
    }

    // Empty when no dialog is open, so a comparison with an expected title fails instead of
    // crashing. The cast is needed because window is const in this const method.
    QString dialogTitle() const {
        ui::Dialog* dialog = ui::openDialog(const_cast<QWidget*>(&window));
        return dialog ? dialog->title() : QString();
    }
    // Finishes the dialog on top and settles before asking again; the next round then finds the
    // one beneath it, or none.
    void closeDialogs() {
        while (ui::Dialog* dialog = ui::openDialog(&window)) {
            dialog->finish();
            settle();
        }
    }
};

TEST_F(StaffOperationsTabTest, TheHeaderCountsAndTheTenSegments) {
    openConsole(adminEmail);
    // Each entry pairs a tile's label with its value, so the comparison covers wording, numbers
    // and order together.
    EXPECT_EQ(statsOf(tab->header()),
              (QStringList{"Active leads=2", "Open tasks=4", "Overdue tasks=2", "Privacy requests=1",
                           "Privacy overdue=0", "Published stories=1", "Open incidents=1"}));
    QStringList labels;
    // The constants of StaffOperationsTab double as button positions, so this also pins which
    // segment each index opens.
    for (int segment = 0; segment < StaffOperationsTab::segmentCount; ++segment)
        labels.append(tab->segmentRow()->button(segment)->text());
    EXPECT_EQ(labels, (QStringList{"Performance", "Leads", "Events", "Tasks", "Comms", "Audit", "Stories",
                                   "Incidents", "Playbooks", "Recovery"}));
    EXPECT_EQ(tab->selectedSegment(), StaffOperationsTab::performance);

    // The header follows the store in place.
    const QList<QWidget*> tiles = tab->header()->tiles();
    // Relies on the first incident being the open one: closing it takes the count from 1 to 0. Two
    // incidents are seeded, and the other is not counted as open.
    records::IncidentRecord closed = store->incidents().first();
    closed.status = QStringLiteral("Closed");
    await(store->upsertIncidentAndSync(closed));
    settle();
    EXPECT_TRUE(statsOf(tab->header()).contains("Open incidents=0"));
    // The same tile pointers as before the change, so the header updated its tiles instead of
    // building new ones.
    EXPECT_EQ(tab->header()->tiles(), tiles);
}

TEST_F(StaffOperationsTabTest, PerformanceShowsTheDashboardsOfTheStore) {
    openConsole(adminEmail);
    auto* performance = qobject_cast<OperationsPerformanceSegment*>(tab->shownSegment());
    ASSERT_NE(performance, nullptr);
    QStringList titles;
    for (const SectionCard* section : performance->sections())
        titles.append(section->titleLabel()->text());
    EXPECT_EQ(titles, (QStringList{"Counselor performance and SLA tracking", "Sales funnel dashboard",
                                   "Source tracking", "Journey analytics and drop-off watch",
                                   "Runtime issues and reliability watch", "Service readiness",
                                   "Automated reminders"}));

    // Fatal on purpose, as the lines below take the first card and the first snapshot.
    ASSERT_EQ(performance->counselorCards().size(), store->staffAdvisors().size());
    const CounselorPerformanceSnapshot first = store->counselorPerformanceSnapshots().first();
    EXPECT_TRUE(texts(performance->counselorCards().first()).contains(first.advisor.name));
    EXPECT_TRUE(
        texts(performance->counselorCards().first()).contains(counselorPerformanceLines(first).last()));
    EXPECT_EQ(performance->funnelCards().size(), 6);
    EXPECT_EQ(performance->dropOffCards().size(), 4);
    EXPECT_EQ(keysOf(performance->sourceList()), (QStringList{"Website", "Instagram"}));
    EXPECT_EQ(performance->sourceList()->records()->row(0).trailing, "50%");
    // isVisibleTo(tab) asks whether the widget would show if the tab did, so the answer does not
    // depend on whether the window itself is visible.
    EXPECT_FALSE(performance->sourceEmptyText()->isVisibleTo(tab));

    // The expected text is built from the store's own count rather than a fixed number. The check
    // for at least two errors keeps the comparison from passing on an empty log.
    EXPECT_EQ(performance->runtimeIssuesTile()->detailLabel()->text(),
              runtimeIssuesText(int(store->appErrors().size())));
    EXPECT_GE(store->appErrors().size(), 2);
    EXPECT_EQ(performance->readinessTiles().size(), 5);
    EXPECT_EQ(performance->readinessTiles()[3]->titleLabel()->text(), "Scheduled backups are live");
    ASSERT_TRUE(performance->manageRuntimeButton()->isVisibleTo(tab));
    // The button is there for the main administrator; the empty consultancy test, signed in as
    // ordinary staff, expects it hidden.
    click(performance->manageRuntimeButton());
    EXPECT_EQ(dialogTitle(), "Runtime services");
    closeDialogs();
    // The list stops at 30 rows: 12 reminders would give 12 rows, 45 would give 30.
    EXPECT_EQ(performance->reminderList()->records()->rowCount(),
              std::min<qsizetype>(30, store->allAutomatedReminders().size()));
}

TEST_F(StaffOperationsTabTest, AnEmptyConsultancyShowsZerosAndItsSentences) {
    signInStaff(staffEmail);
    showConsole(staffEmail);
    auto* performance = qobject_cast<OperationsPerformanceSegment*>(tab->shownSegment());
    ASSERT_NE(performance, nullptr);
    // Setting the advisors this way does not go through a store update, so the listeners are
    // notified by hand to make the segment redraw.
    StoreTestAccess::setStaffAdvisors(*store, {});
    store->notifyListeners();
    settle();
    EXPECT_TRUE(performance->counselorCards().isEmpty()) << "no advisors, no cards";
    // Advisor cards vanish when there is nobody to show, whereas the funnel and drop-off cards
    // stay and read zero.
    ASSERT_EQ(performance->funnelCards().size(), 6);
    ASSERT_EQ(performance->dropOffCards().size(), 4);
    // contains() matches a whole text, so a card reading "10" would not count as showing zero.
    for (QWidget* card : performance->funnelCards() + performance->dropOffCards())
        EXPECT_TRUE(texts(card).contains("0"));
    EXPECT_TRUE(performance->sourceEmptyText()->isVisibleTo(tab));
    EXPECT_FALSE(performance->sourceList()->isVisibleTo(tab));
    EXPECT_TRUE(performance->reminderEmptyText()->isVisibleTo(tab));
    EXPECT_EQ(performance->catalogueHealthTile()->detailLabel()->text(),
              "No active sync warning. Waiting for the next successful catalogue sync in this session.");
    EXPECT_FALSE(performance->manageRuntimeButton()->isVisibleTo(tab)) << "not the main administrator";
    EXPECT_EQ(performance->readinessTiles()[3]->titleLabel()->text(),
              "Scheduled backups are waiting for the first run");

    // Ten runtime issues: the tile counts them all, the details show the newest eight.
    performance->detailsButton()->click();
    settle();
    EXPECT_TRUE(performance->errorEmptyText()->isVisibleTo(tab));
    for (int i = 0; i < 10; ++i) {
        // One second apart, so the failures have distinct times and "newest" is well defined.
        clock.advance(1'000'000);
        // make_exception_ptr() hands over an exception without throwing one.
        await(store->captureAppError(std::make_exception_ptr(std::runtime_error("boom")),
                                     QStringLiteral("Test"), QStringLiteral("Failure %1").arg(i)));
    }
    settle();
    EXPECT_EQ(performance->runtimeIssuesTile()->detailLabel()->text(),
              "10 recent runtime issues are ready for staff review.");
    // Failures 0 to 9 are logged and eight rows shown, so the rows run from Failure 9 down to
    // Failure 2, and the two oldest are left to the tile's count.
    ASSERT_EQ(performance->errorList()->records()->rowCount(), 8);
    EXPECT_EQ(performance->errorList()->records()->row(0).title, "Failure 9");
}

TEST_F(StaffOperationsTabTest, TheSegmentAndTheDetailsLastWhileTheConsoleDoes) {
    openConsole(staffEmail);
    auto* performance = qobject_cast<OperationsPerformanceSegment*>(tab->shownSegment());
    ASSERT_NE(performance, nullptr);
    EXPECT_FALSE(performance->errorList()->isVisibleTo(tab));
    EXPECT_EQ(performance->detailsButton()->text(), "View details");
    performance->detailsButton()->click();
    settle();
    EXPECT_TRUE(tab->detailsShown());
    EXPECT_EQ(performance->detailsButton()->text(), "Hide details");
    EXPECT_TRUE(performance->errorList()->isVisibleTo(tab));

    // A mouse click on the segment button rather than tab->choose(), so the path from the row of
    // buttons to the selection is covered too.
    QTest::mouseClick(tab->segmentRow()->button(StaffOperationsTab::leads), Qt::LeftButton);
    settle();
    EXPECT_EQ(tab->selectedSegment(), StaffOperationsTab::leads);
    // A store notification redraws the segment shown and keeps it.
    await(store->upsertLeadAndSync(store->leads().first()));
    settle();
    EXPECT_EQ(tab->selectedSegment(), StaffOperationsTab::leads);
    EXPECT_FALSE(performance->isVisibleTo(tab));

    QTest::mouseClick(tab->segmentRow()->button(StaffOperationsTab::performance), Qt::LeftButton);
    settle();
    // The very object from the beginning: leaving a segment hides it, and returning shows it again
    // with its details still open.
    EXPECT_EQ(tab->shownSegment(), performance);
    EXPECT_TRUE(performance->errorList()->isVisibleTo(tab));
    EXPECT_EQ(performance->detailsButton()->text(), "Hide details");
}

TEST_F(StaffOperationsTabTest, TheRecordSegmentsListTheStoreInItsOrder) {
    openConsole(adminEmail);
    auto* leads = choose<OperationsRecordSegment>(StaffOperationsTab::leads);
    QStringList leadIds;
    for (const records::LeadRecord& lead : store->leads())
        leadIds.append(lead.id);
    EXPECT_EQ(keysOf(leads->list()), leadIds);
    // rowOf() finds the row by the lead's id, so these checks do not depend on where the lead
    // stands in the list.
    const RecordRow ana =
        leads->list()->records()->row(leads->list()->records()->rowOf(consultancy::leadAna));
    EXPECT_EQ(ana.lines.size(), 4);
    // This lead has no owner; the line must say so in words instead of ending in a blank.
    EXPECT_TRUE(leads->list()
                    ->records()
                    ->row(leads->list()->records()->rowOf("lead-mei"))
                    .lines[1]
                    .endsWith(" · Owner nobody"));

    auto* events = choose<OperationsRecordSegment>(StaffOperationsTab::events);
    EXPECT_EQ(keysOf(events->list()), (QStringList{consultancy::openDay, consultancy::visaBriefing}))
        << "earliest first, drafts included";
    EXPECT_TRUE(events->list()->records()->row(0).lines[2].endsWith("Draft"));

    auto* tasks = choose<OperationsRecordSegment>(StaffOperationsTab::tasks);
    EXPECT_EQ(tasks->list()->records()->rowCount(), store->staffTasks().size());

    auto* comms = choose<OperationsRecordSegment>(StaffOperationsTab::comms);
    // The store keeps the log by student; the helper merges it into one list, newest first, of at
    // most 40 entries. Segment and test share that helper, so what is checked here is that the
    // segment shows its result.
    const QList<records::CommunicationLogEntry> newest =
        newestContactLog(store->communicationLogByStudent(), 40);
    ASSERT_FALSE(newest.isEmpty());
    EXPECT_EQ(comms->list()->records()->rowCount(), newest.size());
    EXPECT_EQ(comms->list()->records()->row(0).title, newest.first().summary);
    EXPECT_FALSE(comms->emptyText()->isVisibleTo(tab));

    auto* audit = choose<OperationsRecordSegment>(StaffOperationsTab::audit);
    // Capped at 60 rows: a trail of 75 entries would show 60, one of 20 would show 20.
    EXPECT_EQ(audit->list()->records()->rowCount(),
              std::min<qsizetype>(60, store->recentAuditTrail().size()));
    EXPECT_EQ(audit->list()->records()->row(0).key, store->recentAuditTrail().first().id);

    auto* stories = choose<OperationsRecordSegment>(StaffOperationsTab::stories);
    // Two rows although the header counts one published story, so unpublished stories are listed
    // as well. The incidents below likewise include the one that is not open.
    EXPECT_EQ(stories->list()->records()->rowCount(), 2);
    auto* incidents = choose<OperationsRecordSegment>(StaffOperationsTab::incidents);
    EXPECT_EQ(incidents->list()->records()->rowCount(), 2);
}

TEST_F(StaffOperationsTabTest, EmptySegmentsSayWhatWillAppear) {
    signInStaff(staffEmail);
    showConsole(staffEmail);
    // Pairs each segment with the full sentence it shows while it has no records; the same
    // sentence labels a failure, so the case can be told apart.
    const struct {
        int segment;
        const char* sentence;
    } cases[] = {
        {StaffOperationsTab::events,
         "Open days, visa briefings, and pre-departure sessions will appear here once "
         "the team publishes them."},
        {StaffOperationsTab::comms,
         "Calls, WhatsApp notes, portal chats, consultations, and emails will appear "
         "here as the team uses the platform."},
        {StaffOperationsTab::stories,
         "No success stories have been added yet. Add only real student outcomes that "
         "the student has approved for use."},
        {StaffOperationsTab::incidents,
         "Content, privacy, takedown, safety, and security issues will appear here "
         "when staff log them."},
    };
    for (const auto& c : cases) {
        auto* segment = choose<OperationsRecordSegment>(c.segment);
        ASSERT_NE(segment->emptyText(), nullptr) << c.sentence;
        EXPECT_TRUE(segment->emptyText()->isVisibleTo(tab)) << c.sentence;
        EXPECT_EQ(segment->emptyText()->text(), c.sentence);
        EXPECT_FALSE(segment->list()->isVisibleTo(tab));
    }
    auto* leads = choose<OperationsRecordSegment>(StaffOperationsTab::leads);
    // emptyText() may be null, as it is for leads, so code that walks over all segments has to
    // check it first.
    EXPECT_EQ(leads->emptyText(), nullptr) << "the lead CRM has its introduction instead";
    EXPECT_TRUE(
        texts(leads).contains("Track every student before they become a portal user. Keep source, owner, "
                              "follow-up date, and status in one place."));
}

TEST_F(StaffOperationsTabTest, OpenLinkOpensOnlyWebAddresses) {
    openConsole(staffEmail);
    auto* events = choose<OperationsRecordSegment>(StaffOperationsTab::events);
    // The fixture records each address handed to the opener in opened, and opens is the answer the
    // opener gives.
    press(events->list(), consultancy::visaBriefing, RecordAction::openLink);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl("https://meet.example/visa-briefing"));

    // The count stays at 1: the address is rejected before the opener is asked, and the user sees
    // a message instead.
    press(events->list(), consultancy::openDay, RecordAction::openLink);
    EXPECT_EQ(opened.size(), 1) << "a javascript: link is never handed to the opener";
    EXPECT_EQ(message(), "Could not open the link right now.");

    // Now the opener is asked and reports failure. opened grows to 2 and a second message appears,
    // so a rejected address and a failed opening both tell the user.
    opens = false;
    press(events->list(), consultancy::visaBriefing, RecordAction::openLink);
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(messages().size(), 2);
}

TEST_F(StaffOperationsTabTest, AddAndManageOpenTheirEditors) {
    openConsole(adminEmail);
    // Button text and dialog title are kept apart because they can differ: "Add story" opens "Add
    // success story".
    const struct {
        int segment;
        QString add;
        QString addTitle;
        QString record;
        QString manageTitle;
    } cases[] = {
        {StaffOperationsTab::leads, "Add lead", "Add lead", consultancy::leadAna, "Manage lead"},
        {StaffOperationsTab::events, "Add event", "Add event", consultancy::visaBriefing, "Manage event"},
        {StaffOperationsTab::tasks, "Add task", "Add task", QStringLiteral("task-cas"), "Manage task"},
        {StaffOperationsTab::stories, "Add story", "Add success story", QStringLiteral("testimonial-ada"),
         "Manage success story"},
        {StaffOperationsTab::incidents, "Log incident", "Log incident", consultancy::privacyIncident,
         "Manage incident"},
    };
    for (const auto& c : cases) {
        // Puts the case's button text into every failure below, including those raised inside
        // press().
        SCOPED_TRACE(c.add.toStdString());
        auto* segment = choose<OperationsRecordSegment>(c.segment);
        click(button(c.add, segment));
        EXPECT_EQ(dialogTitle(), c.addTitle);
        // The add dialog has to go before the row is pressed, or it would still lie over the list.
        closeDialogs();
        press(segment->list(), c.record, RecordAction::manage);
        EXPECT_EQ(dialogTitle(), c.manageTitle);
        closeDialogs();
    }
    auto* stories = choose<OperationsRecordSegment>(StaffOperationsTab::stories);
    click(button(QStringLiteral("Preview page"), stories));
    EXPECT_NE(qobject_cast<SuccessStoriesPage*>(stack->top()), nullptr);
}

TEST_F(StaffOperationsTabTest, TabWalksTheSegmentsThenTheSegmentShown) {
    openConsole(staffEmail);
    auto* leads = choose<OperationsRecordSegment>(StaffOperationsTab::leads);
    QAbstractButton* last = tab->segmentRow()->button(StaffOperationsTab::recovery);
    // Starts at the last segment button, so a single Tab must leave the row of segments and reach
    // the first control of the segment shown.
    last->setFocus(Qt::TabFocusReason);
    QTest::keyClick(last, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), leads->actionButtons().first()) << "Add lead";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The list is one stop for the Tab key and tracks the focused action itself. It begins at
    // place {0, 0}, and Return presses that action, which opens the editor of the first lead.
    ASSERT_EQ(QApplication::focusWidget(), leads->list());
    EXPECT_EQ(leads->list()->focusedButton(), (ui::FittedListView::ButtonPlace{0, 0}));
    QTest::keyClick(leads->list(), Qt::Key_Return);
    EXPECT_EQ(dialogTitle(), "Manage lead");
}

TEST_F(StaffOperationsTabTest, PlaybooksInTheirOrder) {
    // Signed in without seeding the consultancy, so the playbooks are shown not to depend on its
    // records.
    signInStaff(staffEmail);
    showConsole(staffEmail);
    auto* playbooks = choose<OperationsPlaybooksSegment>(StaffOperationsTab::playbooks);
    QStringList titles;
    for (QWidget* card : playbooks->cards())
        titles.append(texts(card).value(1));
    EXPECT_EQ(titles,
              (QStringList{"Privacy request response", "Content and takedown review", "Unsafe community post",
                           "Account recovery and access issue", "Deletion or anonymisation review"}));
}

TEST_F(StaffOperationsTabTest, RecoveryForStaffAndForTheMainAdministrator) {
    openConsole(staffEmail);
    auto* recovery = choose<OperationsRecoverySegment>(StaffOperationsTab::recovery);
    EXPECT_FALSE(recovery->runtimeServicesButton()->isVisibleTo(tab));
    const QStringList status = bulletTexts(recovery->statusLines());
    // Status lines are picked by position. value() returns an empty string for a missing line, so
    // a shorter list fails here rather than stopping the run.
    EXPECT_EQ(status.value(0), "Main admin: managed through admin@velmora.example");
    EXPECT_EQ(status.value(1), "Open privacy requests: 1");
    EXPECT_EQ(status.value(3), "Open incidents: 1");
    EXPECT_EQ(status.value(4), "Staff MFA enforcement is not active");
    const QStringList notes = bulletTexts(recovery->readinessLines());
    EXPECT_EQ(notes.value(2), "Latest scheduled backup 1d ago.") << "the newest record";
    EXPECT_EQ(keysOf(recovery->backupList()).size(), 3);
    EXPECT_EQ(recovery->backupList()->records()->row(0).title, "export.json");
    EXPECT_TRUE(recovery->backupList()->records()->row(0).lines[0].startsWith("Completed · "));
    QStringList checklist;
    for (const ActionItem* item : recovery->checklistItems())
        checklist.append(item->titleLabel()->text());
    // Compares the number of items alone; their wording is not checked here.
    EXPECT_EQ(checklist.size(), recoveryChecklistItems().size());

    // The account changes while the same segment stays open. The tab was built with the staff
    // email, yet the line and the button must follow the new session, so they depend on the store
    // and not on that first email.
    await(store->signOut());
    await(store->signInStaff(adminEmail, QString::fromUtf8(consultancy::password)));
    settle();
    EXPECT_EQ(bulletTexts(recovery->statusLines()).value(0), "Main admin: signed in now");
    ASSERT_TRUE(recovery->runtimeServicesButton()->isVisibleTo(tab));
    click(recovery->runtimeServicesButton());
    EXPECT_EQ(dialogTitle(), "Runtime services");
}

TEST_F(StaffOperationsTabTest, BackupDownloadsOpenOnlyStoredFiles) {
    consultancy::seed(folder);
    consultancy::seedOperations(folder);
    // Records whose paths lead nowhere or out of storage, as a process outside the system may write them.
    const QString outside = QDir(folder.path()).filePath("outside.json");
    // Opening for writing creates an empty file. It really exists, so the absolute path and the
    // link below point at something that could be opened if the paths were not refused.
    QFile(outside).open(QIODevice::WriteOnly);
    QDir().mkpath(backend->storage().root() + "/backups/linked");
    // The path of this link lies within storage while its target does not, so looking at the path
    // text alone would not catch it.
    QFile::link(outside, backend->storage().root() + "/backups/linked/export.json");
    const struct {
        const char* id;
        QString path;
    } refused[] = {{"backup-blank", "  "},
                   {"backup-up", "backups/../../outside.json"},
                   {"backup-absolute", outside},
                   {"backup-link", "backups/linked/export.json"}};
    // The four records become 10, 11, 12 and 13 days old. The list is newest first, which puts
    // them behind the seeded ones, and the checks below count on that order.
    int age = 10;
    for (const auto& record : refused)
        seed(Path{"systemBackups", record.id},
             Map{{"filePath", record.path},
                 {"status", "Completed"},
                 {"generatedAt", cloud::toTimestamp(cloud::Clock::dateTime().addDays(-age++))},
                 {"sizeBytes", 10}});
    await(store->signInStaff(staffEmail, QString::fromUtf8(consultancy::password)));
    showConsole(staffEmail);
    auto* recovery = choose<OperationsRecoverySegment>(StaffOperationsTab::recovery);
    const QList<RecordRow>& rows = recovery->backupList()->records()->rows();
    // Three seeded backups and the four added above. Row 0 and row 1 have files, row 2 has none,
    // and rows 3 to 6 are the refused paths.
    ASSERT_EQ(rows.size(), 7);

    press(recovery->backupList(), rows[0].key, RecordAction::download);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first(),
              QUrl::fromLocalFile(backend->storage().root() + "/backups/2026-12-15/export.json"));

    // The file is found and handed over, but the opener fails. The message differs from the one
    // for a missing file, so staff can tell the two apart.
    opens = false;
    press(recovery->backupList(), rows[1].key, RecordAction::download);
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(message(), "The backup download could not be opened right now.");

    // The missing file and every refused path.
    for (int row = 2; row < rows.size(); ++row) {
        // The same message comes up for row after row, so waiting for its text could be satisfied
        // by the previous one. Waiting for the number of messages to grow ties each message to its
        // click.
        const qsizetype before = messages().size();
        press(recovery->backupList(), rows[row].key, RecordAction::download);
        ASSERT_TRUE(waitUntil([&] { return messages().size() > before; })) << row;
        EXPECT_EQ(message(), "The backup file is not available right now.") << row;
    }
    // Still the two openings from rows 0 and 1; no later row got as far as the opener.
    EXPECT_EQ(opened.size(), 2);
}

// Builds everything locally because the fixture would bring a backend with it. Locals are
// destroyed in reverse order, so the window and its widgets go first, then the scope that offers
// the store, then the store they read from.
TEST(StaffOperationsOffline, EveryBackupDownloadIsNotAvailable) {
    ScopedTheme theme;
    ui::ScopedDurationScale instant{0};
    VelmoraStore offline(false, nullptr);
    VelmoraScope scope{offline};
    records::PlatformBackupRecord backup;
    backup.filePath = QStringLiteral("backups/2026-12-15/export.json");
    // No fixed clock is installed here, so the record takes the real time.
    backup.generatedAt = QDateTime::currentDateTimeUtc();
    // There is no cloud to load from, so the record is placed in the store directly, before the
    // tab is built.
    StoreTestAccess::setSystemBackups(offline, {backup});
    QWidget window;
    window.resize(1280, 720);
    auto* stack = new ui::PageStack(&window);
    stack->resize(window.size());
    window.show();
    auto* tab = new StaffOperationsTab(QString());
    stack->push(scrollingStudentPage(tab));
    tab->choose(StaffOperationsTab::recovery);
    // Lets the list lay itself out first; the click below needs the final position of the action.
    QCoreApplication::processEvents();
    auto* recovery = qobject_cast<OperationsRecoverySegment*>(tab->shownSegment());
    ASSERT_NE(recovery, nullptr);
    RecordRowList* list = recovery->backupList();
    ASSERT_EQ(list->records()->rowCount(), 1);
    // The record was given no id, and its row answers to the key "0".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->actionRect("0", int(RecordAction::download)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui::MessageHost::of(&window)->current().isEmpty(); }));
    EXPECT_EQ(ui::MessageHost::of(&window)->current(), "The backup file is not available right now.");
}

TEST_F(StaffOperationsTabTest, TheSnapshotIsCopiedWithOneAuditEntry) {
    openConsole(staffEmail);
    auto* recovery = choose<OperationsRecoverySegment>(StaffOperationsTab::recovery);
    // The trail is copied into one local list first, so that begin() and end() belong to the same
    // list.
    const auto snapshotEntries = [&] {
        const QList<records::AuditTrailEntry> trail = store->recentAuditTrail();
        return std::count_if(trail.begin(), trail.end(), [](const records::AuditTrailEntry& e) {
            return e.action == "Generated continuity snapshot";
        });
    };
    // Built before the click, because the click adds an audit entry and so changes the store the
    // snapshot is made from.
    const QString expected = buildAdminContinuitySnapshot(*store);
    click(recovery->snapshotButton());
    ASSERT_TRUE(waitUntil([&] { return !copied.isEmpty(); }));
    EXPECT_EQ(copied, QStringList{expected});
    EXPECT_EQ(message(),
              "Direct download is not available here, so the continuity snapshot was copied instead.");
    // Exactly one entry, even though the download gave way to a copy: the fallback must not record
    // the snapshot a second time.
    EXPECT_EQ(snapshotEntries(), 1);
    const records::AuditTrailEntry entry = store->recentAuditTrail().first();
    EXPECT_EQ(entry.detail, "A recovery snapshot was generated for Velmora operations.");
    EXPECT_EQ(entry.targetLabel, "Platform continuity snapshot");
    EXPECT_EQ(entry.targetType, "Admin recovery");
    // The entry shows up in the store first and reaches the backend later, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return stored(Path{"auditTrail", entry.id}).exists; }));

    click(recovery->checklistButton());
    // Takes the last copied text, as the snapshot is still the first one in the list.
    EXPECT_EQ(copied.last(), buildAdminRecoveryChecklistText());
    EXPECT_EQ(message(), "Recovery checklist copied.");
}

TEST_F(StaffOperationsTabTest, TheSnapshotIsRecordedAlsoWhenTheConsoleCloses) {
    openConsole(staffEmail);
    auto* recovery = choose<OperationsRecoverySegment>(StaffOperationsTab::recovery);
    const qsizetype before = store->recentAuditTrail().size();
    // Pressed through the button's own click() with no settle() after it, so the page is replaced
    // while the snapshot may still be under way. The recording must therefore not depend on the
    // segment staying alive, and recovery is not touched again below.
    recovery->snapshotButton()->click();
    stack->replaceAll(new QWidget);
    settle();
    // One more than before, so closing the console neither loses the entry nor doubles it. The
    // wait that follows checks that it also reaches the backend.
    ASSERT_EQ(store->recentAuditTrail().size(), before + 1);
    const QString id = store->recentAuditTrail().first().id;
    EXPECT_TRUE(waitUntil([&] { return stored(Path{"auditTrail", id}).exists; }));
}

} // namespace
