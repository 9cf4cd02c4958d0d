/*
 * Builds and updates a student's profile page, a vertical column of titled sections whose data
 * comes from the shared store, looked up by the student's email. The constructor creates empty
 * section bodies in screen order, and refresh() then fills them; refresh() is also the callback
 * handed to the store scope. A section refresher reads the store, folds what it will show into one
 * string key, and rebuilds its widgets when changed() finds that key differs from the last one
 * drawn. Button clicks go the other way: they start a detached coroutine on the store, usually
 * wrapped in run(), which holds a busy guard on the clicked control until the operation ends.
 */
#include "student/StudentProfilePage.h"

#include "cloud/Clock.h"
#include "shell/ConsultationSlotDate.h"
#include "shell/DetailBullet.h"
#include "shell/ExternalResourceButton.h"
#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/SectionCard.h"
#include "shell/StatusBanner.h"
#include "store/CatalogSearch.h"
#include "store/Formatting.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "student/BudgetPlannerDialog.h"
#include "student/ConsultationRescheduleDialog.h"
#include "student/StudentApplicationCaseCard.h"
#include "student/StudentSetupTaskRow.h"
#include "ui/CardStrip.h"
#include "ui/CheckRow.h"
#include "ui/FlowLayout.h"
#include "ui/IconCodepoints.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int shownReminders = 8;
constexpr int comparedCases = 4;
// Joins the parts of a redraw key. A control character is not expected in ordinary text, so
// neighbouring values stay distinct: "ab","c" and "a","bc" give different keys, where plain
// concatenation would give "abc" for both and hide the change.
const QChar keySeparator(0x1F);

QLabel* muted(const QString& text) {
    return ui::textLabel(text, ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk);
}

// Whitespace counts as missing, so "  " yields the fallback. A value with real content is returned
// as it was passed in, with its outer spaces kept.
QString orFallback(const QString& value, const QString& fallback) {
    return value.trimmed().isEmpty() ? fallback : value;
}

// The frame is returned without a parent, so the caller must place it in a layout or container
// that takes ownership.
QWidget* comparisonCardWidget(const StudentProfilePage::ComparisonCard& card) {
    auto* frame = new ui::GradientFrame({ui::palette::white, ui::palette::neutralCard});
    frame->setObjectName(QStringLiteral("comparisonCard"));
    frame->setRadius(20);
    frame->setBorder(ui::palette::cardBorder);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    column->addWidget(ui::textLabel(card.title, ui::TextStyle::titleMedium, 700));
    for (const QString& line : card.lines)
        column->addWidget(ui::textLabel(line, ui::TextStyle::bodyMedium, 400, ui::palette::ink));
    // The stretch takes up spare height, which keeps the text at the top and puts the link button,
    // if there is one, at the bottom edge of the card.
    column->addStretch(1);
    // comparisonCard() leaves the address empty when the university is not in the catalogue, and
    // then the card has no button.
    if (!card.linkAddress.trimmed().isEmpty())
        column->addWidget(
            new ExternalResourceButton(card.linkLabel, card.linkAddress, ui::icons::open_in_new));
    return frame;
}

} // namespace

// Joins an application case with the catalogue by university id and then by course slug. Either
// lookup may fail, and the card is still produced from the names and deadline held in the case
// itself. The result holds copied strings only, so it stays valid after the catalogue list is
// gone.
StudentProfilePage::ComparisonCard
StudentProfilePage::comparisonCard(const records::StudentApplicationCase& applicationCase,
                                   const QList<records::University>& catalogue) {
    // Points into the caller's list, as the course pointer below does, so neither may be kept
    // beyond this call.
    const records::University* university = nullptr;
    for (const records::University& candidate : catalogue)
        if (candidate.id == applicationCase.universityId) {
            university = &candidate;
            break;
        }
    // Courses are searched only inside the matched university. A non-null course therefore implies
    // a non-null university, which the link code below relies on when it dereferences both.
    const records::Course* course = nullptr;
    if (university)
        for (const records::Course& candidate : university->courses)
            if (candidate.slug() == applicationCase.courseSlug) {
                course = &candidate;
                break;
            }
    const QString verify = QStringLiteral("Verify on official page");
    ComparisonCard card;
    card.title = applicationCase.universityName + QStringLiteral(" · ") + applicationCase.courseName;
    // A fallback text covers two cases at once: no catalogue match, and a match whose field is
    // blank. The ranking line is fixed text, and the deadline comes from the case, so it needs no
    // catalogue entry.
    card.lines = {
        QStringLiteral("City: ") + orFallback(university ? university->city : QString(), verify),
        QStringLiteral("Fee: ") + orFallback(course ? course->fee : QString(), verify),
        QStringLiteral("Duration: ") + orFallback(course ? course->duration : QString(), verify),
        QStringLiteral("Ranking: Verify on the official university page or trusted ranking source"),
        QStringLiteral("Placement: ") +
            orFallback(university ? university->jobs : QString(),
                       QStringLiteral("Speak with Velmora for placement guidance")),
        QStringLiteral("Accommodation: ") +
            orFallback(university ? university->accommodation : QString(),
                       QStringLiteral("Ask staff for accommodation guidance")),
        QStringLiteral("Deadline: ") + formatCalendarDate(applicationCase.deadline),
    };
    // The link gets less specific as less is known: the course's own page, a search for the
    // course, a search for the university, and finally no link at all.
    if (course) {
        const QString source = course->sourceUrl.trimmed();
        // The stored address is labelled official only when it is non-empty and not recognised as
        // a third-party source. Otherwise the label changes from "Open" to "Find" and the address
        // becomes a search built from the university and course.
        if (!source.isEmpty() && !isThirdPartyCourseSourceUrl(source)) {
            card.linkLabel = QStringLiteral("Open official course page");
            card.linkAddress = source;
        } else {
            card.linkLabel = QStringLiteral("Find official course page");
            card.linkAddress = buildOfficialCourseSearchUrl(*university, *course);
        }
    } else if (university) {
        card.linkLabel = QStringLiteral("Find official university website");
        card.linkAddress = buildOfficialUniversitySearchUrl(*university);
    }
    return card;
}

StudentProfilePage::StudentProfilePage(QString email, QWidget* parent)
    : QWidget(parent)
    , email_(std::move(email)) {
    setObjectName(QStringLiteral("studentProfilePage"));
    // The store reference obtained here is used by the button handlers and the refreshers, so this
    // must come before refresh() is called at the end of the constructor.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 16, 16, 24);
    column_->setSpacing(20);

    journey_ = new QWidget;
    // The layout installs itself on journey_, which is why the variable is not kept.
    // refreshJourney() later casts journey_->layout() back to this type, so the two must change
    // together.
    new ui::FlowLayout(journey_, 8, 8);
    journey_->layout()->setContentsMargins(0, 0, 0, 0);
    addSection(QStringLiteral("Application journey"), journey_);
    cases_ = ui::columnOf({}, 12);
    addSection(QStringLiteral("Applications hub"), cases_);
    reminders_ = ui::columnOf({}, 10);
    addSection(QStringLiteral("Automated reminders"), reminders_);
    QPushButton* updatePlanner = ui::outlinedButton(QStringLiteral("Update planner"), ui::icons::edit);
    // The button is captured so that run() can guard it while the planner dialog is open. With
    // this as the context object, Qt drops the connection when the page is destroyed.
    connect(updatePlanner, &QPushButton::clicked, this, [this, updatePlanner] {
        store_->startDetached(run(updatePlanner, openBudgetPlanner()), QStringLiteral("StudentProfilePage"),
                              QStringLiteral("Budget planner failed"));
    });
    budget_ = ui::columnOf({}, 12);
    addSection(QStringLiteral("Scholarship and budget planner"), budget_, updatePlanner);
    comparison_ = ui::columnOf({}, 12);
    addSection(QStringLiteral("Compare your university and course options"), comparison_);
    // addSection() appends to the end of the column, so the position of this call decides where
    // the account sections appear: after the comparison and before the task list.
    buildAccountSections();
    tasks_ = ui::columnOf({}, 10);
    addSection(QStringLiteral("Student task list"), tasks_);
    checklist_ = ui::columnOf({}, 6);
    addSection(QStringLiteral("Arrival and settlement checklist"), checklist_);
    consultations_ = ui::columnOf({}, 10);
    addSection(QStringLiteral("Booked consultations"), consultations_);
    savedChoices_ = ui::columnOf({}, 0);
    addSection(QStringLiteral("Saved university and course choices"), savedChoices_);
    QPushButton* signOutButton =
        ui::textButton(QStringLiteral("Sign out of student workspace"), ui::icons::logout);
    // The button is handed to signOut() directly, unlike the planner button, whose operation is
    // wrapped in run().
    connect(signOutButton, &QPushButton::clicked, this, [this, signOutButton] {
        store_->startDetached(signOut(signOutButton), QStringLiteral("StudentProfilePage"),
                              QStringLiteral("Sign-out failed"));
    });
    auto* access = new QWidget;
    auto* accessRow = new QHBoxLayout(access);
    accessRow->setContentsMargins(0, 0, 0, 0);
    accessRow->addWidget(signOutButton);
    accessRow->addStretch(1);
    addSection(QStringLiteral("Workspace access"), access);
    // Has to follow the last section, so that spare height collects below the sections instead of
    // being spread between them.
    column_->addStretch(1);
    // The first draw needs the section bodies created above, because the refreshers write into
    // them without checking for null.
    refresh();
}

SectionCard* StudentProfilePage::addSection(const QString& title, QWidget* body, QWidget* trailing) {
    auto* card = new SectionCard(title, body, trailing);
    column_->addWidget(card);
    return card;
}

// Reads the titles from the live layout, so they come back in display order. The hero is not a
// SectionCard and the trailing stretch has no widget; the cast gives null for both and they are
// skipped.
QStringList StudentProfilePage::sectionTitles() const {
    QStringList titles;
    for (int i = 0; i < column_->count(); ++i)
        if (auto* section = qobject_cast<SectionCard*>(column_->itemAt(i)->widget()))
            titles.append(section->titleLabel()->text());
    return titles;
}

QList<QCheckBox*> StudentProfilePage::checklistBoxes() const {
    return checklist_->findChildren<QCheckBox*>();
}

// Decides whether a section needs a redraw, and records the new key straight away. A caller that
// gets true must therefore go on to rebuild its section, since the next call with the same key
// returns false. A section with no entry yet counts as changed even if its key is empty, so the
// first refresh also draws the placeholder text of an empty list.
bool StudentProfilePage::changed(const QString& section, const QString& key) {
    const auto found = drawn_.constFind(section);
    if (found != drawn_.constEnd() && *found == key)
        return false;
    drawn_.insert(section, key);
    // Collected across all sections of one refresh; refresh() reads it at the end and clears it.
    redrawn_ = true;
    return true;
}

// Both parameters are stored in the coroutine frame, so the task stays alive across the
// suspension. QCoro tasks start eagerly, so the operation has already run up to its first
// suspension point when it arrives here.
QCoro::Task<void> StudentProfilePage::run(QWidget* control, QCoro::Task<void> operation) {
    // Must be a named local: it lives until the coroutine finishes, and its exit action also runs
    // when the awaited operation throws. An unnamed temporary would end before the co_await.
    const ui::OnExit busy = ui::disableWhileBusy(control);
    co_await std::move(operation);
}

// Brings the whole page in line with the store. The email must resolve to a student record
// whenever this runs, because the result is dereferenced directly here and in several of the
// refreshers.
void StudentProfilePage::refresh() {
    const std::shared_ptr<records::StudentRecord> student = store_->studentByEmail(email_);
    const QList<SummaryStat> stats = {
        {QStringLiteral("Completion"), QString::number(student->completionScore()) + u'%'},
        {QStringLiteral("Stage"), student->applicationStage},
        {QStringLiteral("Counselor"), store_->assignedCounselorName(*student)},
    };
    // Created on the first refresh, when the student's data is at hand, and inserted at index 0
    // because the sections are already in the column. Later refreshes keep the same widget and
    // only replace its name and figures.
    if (!hero_) {
        hero_ = new HeroSummary(student->name,
                                QStringLiteral("Manage your personal details, follow your application "
                                               "progress, and keep your consultancy support aligned."),
                                stats);
        column_->insertWidget(0, hero_);
    }
    hero_->titleLabel()->setText(student->name);
    hero_->setStats(stats);
    refreshJourney();
    refreshCases();
    refreshReminders();
    refreshBudget();
    refreshComparison();
    refreshPersonalDetails();
    refreshPreferences();
    refreshPrivacyTracker();
    refreshTasks();
    refreshChecklist();
    refreshConsultations();
    refreshSavedChoices();
    // Newly created widgets join the end of Qt's focus chain, so after a rebuild the Tab key would
    // no longer follow the visual order. When no section was rebuilt the chain is still right and
    // this step is skipped.
    if (redrawn_)
        ui::orderTabsAlongLayouts(this);
    redrawn_ = false;
}

void StudentProfilePage::refreshJourney() {
    const std::shared_ptr<records::StudentRecord> student = store_->studentByEmail(email_);
    const QStringList chips = {
        QStringLiteral("Stage: ") + student->applicationStage,
        QStringLiteral("Counselor: ") + store_->assignedCounselorName(*student),
        QStringLiteral("Visa: ") + student->visaStatus,
        QStringLiteral("Stay: ") + student->accommodationStatus,
        QStringLiteral("Jobs: ") + student->jobSupportStatus,
    };
    if (!changed(QStringLiteral("journey"), chips.join(keySeparator)))
        return;
    // Matched to chips by position: icons[0] goes with the stage, icons[4] with the jobs chip. A
    // chip added above needs an icon at the same index, or the loop below reads past the end of
    // this array.
    const ui::Icon icons[] = {ui::icons::flag, ui::icons::support_agent, ui::icons::flight_takeoff,
                              ui::icons::apartment, ui::icons::work_outline};
    auto* flow = static_cast<ui::FlowLayout*>(journey_->layout());
    // takeAt() hands over the layout item and returns null once the layout is empty, which ends
    // the loop. Deleting an item does not delete its widget, so both are deleted.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < chips.size(); ++i)
        flow->addWidget(new InfoChip(icons[i], chips[i]));
}

void StudentProfilePage::refreshCases() {
    const QList<records::StudentApplicationCase> cases = store_->applicationCasesForStudent(email_);
    // Whatever a card displays has to be part of this key, or a change to it will not reach the
    // screen. The same holds for the keys in the other refreshers.
    QStringList key;
    for (const records::StudentApplicationCase& applicationCase : cases)
        key << applicationCase.id << applicationCase.stage << applicationCase.offerStatus
            << applicationCase.depositStatus << applicationCase.casStatus << applicationCase.visaStatus
            << applicationCase.deadline.toString(Qt::ISODateWithMs) << applicationCase.statusNote
            << applicationCase.universityName << applicationCase.courseName
            << QString::number(applicationCase.documentChecklist.size());
    // The items of all cases follow in one flat run, and the sizes added above keep the case
    // boundaries visible. Moving an item from the first case to the second could leave this run
    // unchanged, but the sizes would go from 2,1 to 1,2 and the key would still differ.
    for (const records::StudentApplicationCase& applicationCase : cases)
        for (const records::ApplicationChecklistItem& item : applicationCase.documentChecklist)
            key << item.label << item.status;
    if (!changed(QStringLiteral("cases"), key.join(keySeparator)))
        return;
    QList<QWidget*> cards;
    for (const records::StudentApplicationCase& applicationCase : cases)
        cards.append(new StudentApplicationCaseCard(applicationCase));
    if (cards.isEmpty())
        cards.append(
            muted(QStringLiteral("Once you proceed with a selected university and course, Velmora will "
                                 "create a live application case here with deadlines, checklist "
                                 "progress, and offer/CAS/visa tracking.")));
    ui::replaceColumnItems(cases_, cards);
}

void StudentProfilePage::refreshReminders() {
    // mid() returns the whole list when it holds fewer than the limit. The key is built from this
    // shortened list, so changes to reminders beyond the limit cause no redraw.
    const QList<AutomationReminder> reminders =
        store_->automatedRemindersForStudent(email_).mid(0, shownReminders);
    QStringList key;
    for (const AutomationReminder& reminder : reminders)
        key << reminder.title << reminder.detail << reminder.priority << reminder.category
            << reminder.dueAt.toString(Qt::ISODate);
    if (!changed(QStringLiteral("reminders"), key.join(keySeparator)))
        return;
    QList<QWidget*> rows;
    for (const AutomationReminder& reminder : reminders) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(12);
        // Category and priority act independently: the category picks the icon and the priority
        // picks the tile colour, so a "High" reminder outside the "Deadline" category gets the
        // bell icon on the alert colour.
        const bool deadline = reminder.category == QLatin1String("Deadline");
        layout->addWidget(
            ui::iconTile(
                deadline ? ui::icons::alarm : ui::icons::notifications_active, 20, 40, ui::palette::ink,
                reminder.priority == QLatin1String("High") ? ui::palette::alert : ui::palette::caution, 20),
            0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::textLabel(reminder.title, ui::TextStyle::titleMedium, 700));
        texts->addWidget(muted(reminder.detail));
        layout->addLayout(texts, 1);
        layout->addWidget(ui::textLabel(formatCalendarDate(reminder.dueAt), ui::TextStyle::bodySmall, 600,
                                        ui::palette::mutedInk),
                          0, Qt::AlignTop);
        rows.append(row);
    }
    if (rows.isEmpty())
        rows.append(
            muted(QStringLiteral("Automatic reminders about deadlines, missing documents, deposits, CAS, "
                                 "visa progress, and arrival prep will appear here.")));
    ui::replaceColumnItems(reminders_, rows);
}

void StudentProfilePage::refreshBudget() {
    const records::BudgetPlannerProfile planner = store_->studentByEmail(email_)->budgetPlanner;
    const QList<records::EventWebinarRecord> booked = store_->bookedEventsForStudent(email_);
    // Seventeen significant digits are enough to tell any two different doubles apart. With the
    // default six, 12345.67 and 12345.68 would both become "12345.7" and the edit would not be
    // redrawn.
    QStringList key{QString::number(planner.tuitionFee, 'g', 17),
                    QString::number(planner.livingCost, 'g', 17),
                    QString::number(planner.depositAmount, 'g', 17),
                    QString::number(planner.visaCost, 'g', 17),
                    QString::number(planner.scholarshipTarget, 'g', 17),
                    QString::number(planner.monthlyBudget, 'g', 17),
                    planner.notes};
    for (const records::EventWebinarRecord& event : booked)
        key << event.title << event.startsAt.toString(Qt::ISODate);
    if (!changed(QStringLiteral("budget"), key.join(keySeparator)))
        return;
    QList<QWidget*> items;
    items.append(new StatusBanner(
        QStringLiteral(
            "Use this planner to estimate tuition, living costs, deposit, visa, and scholarship support. "
            "It is a Velmora planning tool, so final figures should always be confirmed on the "
            "official university and government pages."),
        ui::palette::calm, ui::icons::info));
    items.append(ui::flowOf(
        {
            new InfoChip(ui::icons::school,
                         QStringLiteral("Tuition ") + formatMoneyAmount(planner.tuitionFee)),
            new InfoChip(ui::icons::home, QStringLiteral("Living ") + formatMoneyAmount(planner.livingCost)),
            new InfoChip(ui::icons::account_balance_wallet,
                         QStringLiteral("Deposit ") + formatMoneyAmount(planner.depositAmount)),
            new InfoChip(ui::icons::flight_takeoff,
                         QStringLiteral("Visa ") + formatMoneyAmount(planner.visaCost)),
            new InfoChip(ui::icons::workspace_premium,
                         QStringLiteral("Scholarship ") + formatMoneyAmount(planner.scholarshipTarget)),
            new InfoChip(ui::icons::calendar_month,
                         QStringLiteral("Monthly ") + formatMoneyAmount(planner.monthlyBudget)),
        },
        8));
    // Sums the four costs only; the scholarship target and monthly budget are left out. For
    // example, 15000 tuition, 9000 living, 2000 deposit and 500 visa give 26500.
    const double total = planner.tuitionFee + planner.livingCost + planner.depositAmount + planner.visaCost;
    items.append(ui::textLabel(QStringLiteral("Estimated total: ") + formatMoneyAmount(total) +
                                   QStringLiteral(" · Funding gap: ") +
                                   formatMoneyAmount(planner.fundingGap()),
                               ui::TextStyle::titleMedium, 700));
    if (!planner.notes.trimmed().isEmpty())
        items.append(muted(planner.notes.trimmed()));
    if (!booked.isEmpty()) {
        items.append(ui::textLabel(QStringLiteral("Related booked events"), ui::TextStyle::titleMedium, 700));
        for (const records::EventWebinarRecord& event : booked)
            items.append(
                new DetailBullet(event.title + QStringLiteral(" · ") + formatCalendarDate(event.startsAt)));
    }
    ui::replaceColumnItems(budget_, items);
}

// The dialog gets a copy of the planner taken when it opens, so a page refresh in the meantime
// does not alter what is being edited.
QCoro::Task<void> StudentProfilePage::openBudgetPlanner() {
    const records::BudgetPlannerProfile planner = store_->studentByEmail(email_)->budgetPlanner;
    // Copied into locals so that the save action captures the store and email by value and does
    // not depend on this page object.
    VelmoraStore* store = store_;
    const QString email = email_;
    // Named before the co_await: g++ 12 destroys a lambda written inside one twice.
    BudgetPlannerDialog::SaveAction save = [store, email](records::BudgetPlannerProfile edited) {
        return store->updateStudentBudgetPlannerAndSync(email, std::move(edited));
    };
    co_await BudgetPlannerDialog::open(this, planner, std::move(save));
}

void StudentProfilePage::refreshComparison() {
    const QList<records::StudentApplicationCase> cases =
        store_->applicationCasesForStudent(email_).mid(0, comparedCases);
    QList<ComparisonCard> cards;
    QStringList key;
    for (const records::StudentApplicationCase& applicationCase : cases) {
        // Cards are built before the redraw check because the key is made from their finished
        // text. A catalogue edit, such as a new fee, therefore triggers a redraw even when the
        // application cases are unchanged.
        cards.append(comparisonCard(applicationCase, store_->universities()));
        key << cards.last().title << cards.last().lines << cards.last().linkLabel << cards.last().linkAddress;
    }
    if (!changed(QStringLiteral("comparison"), key.join(keySeparator)))
        return;
    // Cleared before the old column content is replaced, so the member does not go on pointing at
    // the previous strip. It stays null while there is nothing to compare.
    comparisonStrip_ = nullptr;
    if (cards.isEmpty()) {
        ui::replaceColumnItems(
            comparison_,
            {muted(QStringLiteral("As soon as you proceed with at least one saved course, Velmora "
                                  "will show a side-by-side comparison here for fees, city, "
                                  "deadlines, accommodation, and work support."))});
        return;
    }
    comparisonStrip_ = new ui::CardStrip(300);
    QList<QWidget*> widgets;
    for (const ComparisonCard& card : cards)
        widgets.append(comparisonCardWidget(card));
    comparisonStrip_->setCards(widgets);
    ui::replaceColumnItems(
        comparison_,
        {new StatusBanner(
             QStringLiteral("These comparison cards are simplified Velmora guidance. Always verify the "
                            "latest requirements, fees, ranking context, and deadline details on the "
                            "official university page before making a final decision."),
             StatusBanner::informationTone, ui::icons::info),
         comparisonStrip_});
}

void StudentProfilePage::refreshTasks() {
    // The tasks are worked out afresh from the student record and the application cases on each
    // refresh, so a change in either can alter the list.
    const QList<StudentSetupTask> tasks = buildStudentWorkflowTasks(
        *store_->studentByEmail(email_), store_->applicationCasesForStudent(email_));
    QStringList key;
    for (const StudentSetupTask& task : tasks)
        key << task.title() << task.description() << task.iconName()
            << (task.done() ? QStringLiteral("1") : QStringLiteral("0"));
    if (!changed(QStringLiteral("tasks"), key.join(keySeparator)))
        return;
    QList<QWidget*> rows;
    // Every open task is a next step here.
    for (const StudentSetupTask& task : tasks)
        rows.append(new StudentSetupTaskRow(task, !task.done()));
    ui::replaceColumnItems(tasks_, rows);
}

void StudentProfilePage::refreshChecklist() {
    const records::OrderedMap<bool> checklist = store_->studentByEmail(email_)->arrivalChecklist;
    // Two parallel lists: flags[i] is the state of tasks[i]. They are kept apart because the
    // redraw key uses the names alone, which lets a changed state take the in-place path below.
    QStringList tasks;
    QList<bool> flags;
    for (const auto& [task, done] : checklist) {
        tasks << task;
        flags << done;
    }
    const QString ready =
        QStringLiteral("%1/%2 tasks marked ready").arg(flags.count(true)).arg(checklist.size());
    // The same tasks: the boxes flip in place, so the one just toggled keeps the keyboard focus.
    if (!changed(QStringLiteral("checklist"), tasks.join(keySeparator))) {
        // The label exists by now: a key can only match after an earlier call has stored it and
        // built the rows.
        checklistReady_->setText(ready);
        const QList<QCheckBox*> boxes = checklistBoxes();
        // Box i belongs to tasks[i], since the rows were created in checklist order with one box
        // each. This needs the rows to contain no other check boxes. setChecked() does not emit
        // clicked, so updating a box from the store does not write back to it.
        for (int i = 0; i < boxes.size() && i < flags.size(); ++i)
            boxes[i]->setChecked(flags[i]);
        return;
    }
    QList<QWidget*> rows;
    checklistReady_ = ui::textLabel(ready, ui::TextStyle::titleMedium, 700);
    rows.append(checklistReady_);
    rows.append(
        muted(QStringLiteral("Use this to organise the practical support you still need after arrival. "
                             "Staff can view it and guide you on each item.")));
    for (int i = 0; i < tasks.size(); ++i) {
        auto* row = new ui::CheckRow(ui::textLabel(tasks[i], ui::TextStyle::bodyMedium, 400, ui::palette::ink),
                                     flags[i], tasks[i]);
        QCheckBox* box = row->box();
        // Uses clicked, not toggled, so that only user action reaches the store. The label is
        // copied into the handler because tasks is a local list, and it is also what identifies
        // the item to the store.
        connect(box, &QCheckBox::clicked, this, [this, box, label = tasks[i]] {
            // No message; a failure reaches the error capture.
            store_->startDetached(run(box, store_->toggleArrivalChecklistTaskAndSync(email_, label)),
                                  QStringLiteral("StudentProfilePage"),
                                  QStringLiteral("Checklist update failed"));
        });
        rows.append(row);
    }
    ui::replaceColumnItems(checklist_, rows);
}

void StudentProfilePage::refreshConsultations() {
    const QList<records::ConsultationRecord> consultations = store_->consultationsForStudent(email_);
    // The topic, slot and status are what the card shows. The id is included so that replacing a
    // consultation with another of identical text still rebuilds the card, whose buttons hold the
    // old record.
    QStringList key;
    for (const records::ConsultationRecord& consultation : consultations)
        key << consultation.id << consultation.topic << consultation.timeSlot << consultation.status;
    if (!changed(QStringLiteral("consultations"), key.join(keySeparator)))
        return;
    QList<QWidget*> cards;
    for (const records::ConsultationRecord& consultation : consultations) {
        auto* card = new ui::GradientFrame({ui::palette::white});
        card->setObjectName(QStringLiteral("consultationCard"));
        card->setRadius(18);
        card->setBorder(ui::palette::cardBorder);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(8);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(
            ui::iconTile(ui::icons::calendar_month, 20, 40, ui::palette::seed, ui::palette::calm, 20), 0,
            Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(ui::textLabel(consultation.topic, ui::TextStyle::titleMedium, 700));
        // The status decides two things: a scheduled consultation gets a slot label worked out
        // against the current time and the change and cancel buttons, while any other status shows
        // the stored slot text and no actions.
        const bool scheduled = consultation.status == QLatin1String("Scheduled");
        texts->addWidget(muted(scheduled ? datedSlotLabel(consultation.timeSlot, cloud::Clock::dateTime())
                                         : consultation.timeSlot));
        texts->addStretch(1);
        row->addLayout(texts, 1);
        row->addWidget(new InfoChip({}, consultation.status), 0, Qt::AlignTop);
        column->addLayout(row);
        if (scheduled) {
            // Under the chip, wrapping below the texts on a narrow window.
            auto* actions = new QWidget;
            auto* flow = new ui::FlowLayout(actions, 8, 8);
            // The left margin of 52 is the 40 passed to the icon tile plus the row spacing of 12,
            // so the buttons start in line with the texts. Changing either number means changing
            // this one.
            flow->setContentsMargins(52, 0, 0, 0);
            // "&&" shows one "&" (a single one would mark a mnemonic).
            QPushButton* change =
                ui::outlinedButton(QStringLiteral("Change date && time"), ui::icons::schedule);
            // The consultation is captured by value because the click comes long after the loop
            // variable and its list are gone. The handler acts on the record as it was when the
            // card was drawn.
            connect(change, &QPushButton::clicked, this, [this, change, consultation] {
                store_->startDetached(run(change, changeConsultationTime(this, email_, consultation)),
                                      QStringLiteral("StudentProfilePage"),
                                      QStringLiteral("Consultation change failed"));
            });
            flow->addWidget(change);
            QPushButton* cancel = ui::textButton(QStringLiteral("Cancel"), ui::icons::close);
            connect(cancel, &QPushButton::clicked, this, [this, cancel, consultation] {
                store_->startDetached(run(cancel, cancelConsultationAfterAsking(this, email_, consultation)),
                                      QStringLiteral("StudentProfilePage"),
                                      QStringLiteral("Consultation cancel failed"));
            });
            flow->addWidget(cancel);
            column->addWidget(actions);
        }
        cards.append(card);
    }
    if (cards.isEmpty())
        cards.append(muted(QStringLiteral("No consultations booked yet.")));
    ui::replaceColumnItems(consultations_, cards);
}

void StudentProfilePage::refreshSavedChoices() {
    // The labels serve as both the content and the key, so reordering the choices also causes a
    // redraw.
    const QStringList labels = store_->selectedUniversityCourseLabels(email_);
    if (!changed(QStringLiteral("saved"), labels.join(keySeparator)))
        return;
    QList<QWidget*> items;
    for (const QString& label : labels)
        items.append(new DetailBullet(label));
    if (items.isEmpty())
        items.append(muted(QStringLiteral("No saved university choices yet.")));
    ui::replaceColumnItems(savedChoices_, items);
}
