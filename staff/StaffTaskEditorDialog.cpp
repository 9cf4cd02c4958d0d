/*
 * Fills a task form from an existing record or from defaults and turns it back into a complete
 * record for the store. open() creates the dialog and waits until it has closed; the constructor
 * sets the starting values and lays out the fields. On save, upsert() takes title and detail from
 * their text fields and the remaining choices from members. Whether task_ holds a value decides in
 * both places between editing and adding.
 */
#include "staff/StaffTaskEditorDialog.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"
#include "store/Formatting.h"
#include "store/TextHelpers.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

namespace {

// Three days, 3 × 86,400 s = 259,200 s: a task added on the 10th at 09:00 starts with a deadline
// on the 13th at 09:00.
constexpr qint64 dueAfterSeconds = 259'200;

} // namespace

const QStringList& StaffTaskEditorDialog::statusOptions() {
    // Built at the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList options = {QStringLiteral("Open"), QStringLiteral("In progress"),
                                        QStringLiteral("Waiting"), QStringLiteral("Completed")};
    return options;
}

const QStringList& StaffTaskEditorDialog::priorityOptions() {
    static const QStringList options = {QStringLiteral("High"), QStringLiteral("Medium"),
                                        QStringLiteral("Low")};
    return options;
}

// The base class reads the task parameter for its heading before task_ takes it over by move. The
// later initialisers must therefore read task_, which has to stay declared ahead of
// assignedToEmail_, status_, priority_ and deadline_ in the class, since members are initialised
// in declaration order.
StaffTaskEditorDialog::StaffTaskEditorDialog(QString actingStaffEmail,
                                             std::optional<records::StaffTaskEntry> task,
                                             QString studentEmail, QString studentName, QWidget* parent)
    : RecordEditorDialog(task ? QStringLiteral("Manage task") : QStringLiteral("Add task"), 620, 8, parent)
    , actingStaffEmail_(std::move(actingStaffEmail))
    , task_(std::move(task))
    , studentEmail_(std::move(studentEmail))
    , studentName_(std::move(studentName))
    , assignedToEmail_(task_ ? task_->assignedToEmail : cloud::Settings::current().mainAdminEmail())
    , status_(task_ ? task_->status : QStringLiteral("Open"))
    , priority_(task_ ? task_->priority : QStringLiteral("Medium"))
    , deadline_(task_ ? task_->deadline : cloud::Clock::dateTime().addSecs(dueAfterSeconds)) {
    title_ = addText(QStringLiteral("Task title"), task_ ? task_->title : QString(), fullWidth);
    detail_ = addLines(QStringLiteral("Task detail"), 4, task_ ? task_->detail : QString(), QString());
    addStaffChoice(QStringLiteral("Assigned to"), assignedToEmail_, {300, 180});
    constexpr FieldWidth quarter{140, 120, 4};
    addChoice(QStringLiteral("Status"), statusOptions(), status_, quarter);
    addChoice(QStringLiteral("Priority"), priorityOptions(), priority_, quarter);
    addDateButton(ui::icons::calendar_today,
                  [](const QDateTime& date) { return QStringLiteral("Due ") + formatCalendarDate(date); },
                  deadline_, QDate(2025, 1, 1), QDate(2030, 1, 1), false, {200, 170, 3});
    require(title_);
    finishForm();
}

QCoro::Task<void> StaffTaskEditorDialog::open(QWidget* context, QString actingStaffEmail,
                                              std::optional<records::StaffTaskEntry> task,
                                              QString studentEmail, QString studentName) {
    auto* dialog =
        new StaffTaskEditorDialog(std::move(actingStaffEmail), std::move(task), std::move(studentEmail),
                                  std::move(studentName), context->window());
    co_await ui::showDialog(context, dialog);
}

QCoro::Task<void> StaffTaskEditorDialog::upsert(VelmoraStore& store) {
    // Read once, so that a new task gets exactly the same time as createdAt and lastUpdated.
    const QDateTime now = cloud::Clock::dateTime();
    records::StaffTaskEntry task;
    // Keeping the id ties an edit to the record it came from; a fresh id makes a separate task.
    task.id = task_ ? task_->id : newRecordId(QStringLiteral("task"));
    task.title = title_->text().trimmed();
    task.detail = detail_->text().trimmed();
    task.assignedToEmail = assignedToEmail_;
    // Looked up again from the chosen address, so that name and address stay a pair when the
    // assignee changes.
    task.assignedToName = staffName(store, assignedToEmail_);
    task.deadline = deadline_;
    task.status = status_;
    task.priority = priority_;
    // Who made it, for whom and from what stay as they were; a new task is the acting member's.
    task.createdByEmail = task_ ? task_->createdByEmail : actingStaffEmail_;
    task.createdByName = task_ ? task_->createdByName : staffName(store, actingStaffEmail_);
    task.studentEmail = task_ ? task_->studentEmail : studentEmail_;
    task.studentName = task_ ? task_->studentName : studentName_;
    task.leadId = task_ ? task_->leadId : QString();
    task.automated = task_ ? task_->automated : false;
    // An edit moves lastUpdated on and leaves the time of creation alone.
    task.createdAt = task_ ? task_->createdAt : now;
    task.lastUpdated = now;
    return store.upsertStaffTaskAndSync(std::move(task));
}
