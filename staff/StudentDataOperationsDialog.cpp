/*
 * Builds a dialog over one student's stored data and runs the staff actions on it. The constructor
 * lays out the banner, buttons and export box, then subscribes to the store, whose changes lead to
 * refresh; that rebuilds the text, or closes the dialog when the student is gone. Each button but
 * the copy one starts a coroutine through run, which hands it to the store to finish on its own.
 * Since the dialog may be closed or destroyed during an await, every operation holds a QPointer to
 * it and checks that and stillShown before touching the dialog again.
 */
#include "staff/StudentDataOperationsDialog.h"

#include "cloud/Clock.h"
#include "cloud/Settings.h"
#include "records/IncidentRecord.h"
#include "records/StaffTaskEntry.h"
#include "shell/ConfirmAction.h"
#include "shell/StatusBanner.h"
#include "store/DataExports.h"
#include "store/Formatting.h"
#include "store/TextHelpers.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Button.h"
#include "ui/FlowLayout.h"
#include "ui/Messages.h"
#include "ui/OnExit.h"
#include "ui/Page.h"
#include "ui/PageStack.h"
#include "ui/Responsive.h"
#include "ui/Services.h"
#include "ui/Theme.h"

#include <QFontDatabase>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

const QString errorSource = QStringLiteral("StudentDataOperationsDialog");

// The card's padding on either side of its content.
constexpr int cardPadding = 24;
// Between the action buttons, both ways.
constexpr int buttonSpacing = 12;
// The export box's share of the window's height, at most.
constexpr double exportShare = 0.4;

// Serves both as the callback that sizes the card and as the measure for its content, so the two
// agree. Just a width is at hand here, so the height goes in as 0. The cast drops any fraction of
// a pixel.
int cardWidthFor(int windowWidth) {
    return int(responsiveDialogWidth(QSizeF(windowWidth, 0), StudentDataOperationsDialog::preferredWidth));
}

QTextEdit* newExportBox() {
    auto* box = new QTextEdit;
    box->setObjectName(QStringLiteral("exportBox"));
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    // The text can be selected with mouse or keyboard but not edited. Without a horizontal bar,
    // long lines wrap to the box's width.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(ui::pixelSize(ui::TextStyle::bodySmall));
    box->setFont(fixed);
    box->setStyleSheet(QStringLiteral("QTextEdit#exportBox { background: %1; color: %2; border: 1px solid %3; "
                                      "border-radius: 12px; padding: 6px; }")
                           .arg(ui::palette::neutralCard.name(), ui::palette::ink.name(),
                                ui::palette::cardBorder.name()));
    return box;
}

} // namespace

QString StudentDataOperationsDialog::exportFileName(const QString& studentEmail, const QDateTime& at) {
    // The address passes through slugify before it enters the name, so the raw address is not used
    // as part of a file name.
    return QStringLiteral("velmora-student-data-") + slugify(studentEmail) + u'-' + formatFileDate(at) +
           QStringLiteral(".json");
}

StudentDataOperationsDialog::StudentDataOperationsDialog(QString studentEmail, QString studentName,
                                                         QWidget* parent)
    : ui::Dialog(QStringLiteral("Data operations · ") + studentName, parent)
    , studentEmail_(std::move(studentEmail))
    , studentName_(std::move(studentName)) {
    // The card is measured from the parent's top-level window; with no parent, a width of 1280
    // stands in.
    QWidget* window = parent ? parent->window() : nullptr;
    const int windowWidth = window ? window->width() : 1280;
    followWindowWidth(windowWidth, cardWidthFor);

    auto* banner = new StatusBanner(
        QStringLiteral("Use this summary to review what is currently stored for the student. This tool helps "
                       "staff prepare a response to data-copy, correction, anonymisation, or deletion-review "
                       "requests."),
        StatusBanner::informationTone, ui::icons::info);

    // The main administrator's actions are left out for other staff; the store refuses them too.
    const std::optional<QString>& signedIn = VelmoraScope::store().currentEmail();
    // Decided once, while the dialog is built. For other staff incident_ and delete_ stay null,
    // which is why their connections below sit under the same condition.
    const bool mainAdmin = signedIn && isMainAdminEmail(*signedIn);
    // The buttons kept in members are those an operation disables while it runs. Copying finishes
    // at once, so its button can stay a local.
    download_ = ui::outlinedButton(QStringLiteral("Download JSON export"), ui::icons::download);
    auto* copy = ui::outlinedButton(QStringLiteral("Copy summary"), ui::icons::content_copy);
    task_ = ui::outlinedButton(QStringLiteral("Create anonymisation review task"), ui::icons::task_alt);
    QList<QWidget*> actions{download_, copy, task_};
    if (mainAdmin) {
        incident_ = ui::outlinedButton(QStringLiteral("Log deletion review incident"), ui::icons::report);
        delete_ = ui::filledButton(QStringLiteral("Delete student record"), ui::icons::delete_forever);
        delete_->setDestructive(true);
        actions << incident_ << delete_;
    }
    for (QWidget* action : actions)
        // A label wraps inside its button rather than pushing the card wider on a phone.
        action->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    exportBox_ = newExportBox();
    auto* items = ui::columnOf({banner, ui::flowOf(actions, buttonSpacing), exportBox_}, 16);
    // The content is the card less its padding on both sides: a 720 wide card leaves 720 - 48 =
    // 672.
    scroll_ = ui::scrollingContent(items, cardWidthFor(windowWidth) - 2 * cardPadding);
    // Keeps the outer scroll area from being a focus stop of its own; the export box inside it can
    // still take the focus.
    scroll_->setFocusPolicy(Qt::NoFocus);
    setContent(scroll_);

    connect(download_, &QPushButton::clicked, this,
            [this] { run(downloadExport(), QStringLiteral("Student data export failed")); });
    connect(copy, &QPushButton::clicked, this, [this] {
        // Copies the stored string, not the box's selection, so the whole export goes to the
        // clipboard whatever the reader has marked.
        ui::copyToClipboard(exportText_);
        ui::showMessage(this, QStringLiteral("Student data summary copied."));
    });
    connect(task_, &QPushButton::clicked, this,
            [this] { run(createAnonymisationTask(), QStringLiteral("Anonymisation review task failed")); });
    if (mainAdmin) {
        connect(incident_, &QPushButton::clicked, this,
                [this] { run(logDeletionIncident(), QStringLiteral("Deletion review incident failed")); });
        connect(delete_, &QPushButton::clicked, this,
                [this] { run(deleteStudentRecord(), QStringLiteral("Student record deletion failed")); });
    }
    addAction(
        QStringLiteral("Close"), [this] { finish(); }, true);

    // The export box must exist and store_ must be set before refresh runs, as it uses both. The
    // direct call after this fills the box for the first time.
    store_ = &VelmoraScope::of(this, [this] { refresh(); });
    refresh();
    // The width handed over is ignored because fitWindow reads the window's full size, height
    // included. The call after this sets the height for the first showing.
    ui::followWindowWidth(this, [this](int) { fitWindow(); });
    fitWindow();
}

QCoro::Task<void> StudentDataOperationsDialog::open(QWidget* context, QString studentEmail, QString studentName) {
    // A student deleted meanwhile has nothing to show.
    if (!VelmoraScope::store().loadedStudent(studentEmail))
        co_return;
    // The parent is the context's top-level window, which the constructor measures the card by.
    // The strings are moved here, so the lookup above has to come first.
    auto* dialog =
        new StudentDataOperationsDialog(std::move(studentEmail), std::move(studentName), context->window());
    co_await ui::showDialog(context, dialog);
}

// Brings the box in line with the store. It can run many times while the dialog is open, so it
// returns early when the dialog has finished or the text is the same.
void StudentDataOperationsDialog::refresh() {
    if (isFinished())
        return;
    const std::shared_ptr<const records::StudentRecord> student = store_->loadedStudent(studentEmail_);
    if (!student) {
        // During a deletion the missing student is expected: the old text stays in the box and
        // deleteStudentRecord does the closing, so that its message is still shown.
        if (!deleting_)
            finish();
        return;
    }
    QString text = buildStudentDataExportSummary(*student, *store_);
    // Setting the same text again would drop the reader's selection, so store changes that leave
    // this student's export alike stop here.
    if (text == exportText_)
        return;
    exportText_ = std::move(text);
    // In place, where the reader left it.
    QScrollBar* bar = exportBox_->verticalScrollBar();
    // The position has to be read before setPlainText, which replaces the document and resets the
    // scrolling.
    const int at = bar->value();
    exportBox_->setPlainText(exportText_);
    QTextBlockFormat spaced;
    // Line height belongs to the text blocks, and setPlainText creates new ones, so the 145
    // percent spacing is applied after each change. Merging leaves the blocks' other properties
    // alone.
    spaced.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
    QTextCursor all(exportBox_->document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(spaced);
    // The scroll bar clamps the value to its range, so a text that became shorter ends up at its
    // bottom.
    bar->setValue(at);
}

void StudentDataOperationsDialog::fitWindow() {
    const QWidget* window = this->window();
    // window() returns the dialog itself when it has no window above it; measuring that would tie
    // the box to its own dialog, so 1280 by 720 is used.
    const QSizeF view = window && window != this ? QSizeF(window->size()) : QSizeF(1280, 720);
    // The text scrolls inside its own box, which is never taller than a dialog may be, and leaves the
    // banner and the actions room beside it in the card on a desktop window.
    exportBox_->setFixedHeight(int(std::min(responsiveDialogMaxHeight(view), view.height() * exportShare)));
    // Tells the layout that the scroll area's size hint may have changed with the box inside it.
    scroll_->updateGeometry();
}

void StudentDataOperationsDialog::run(QCoro::Task<void> task, const QString& title) {
    // The caller does not wait: the click handler returns while the task goes on under the store,
    // possibly for longer than the dialog lives. The title goes along for reporting a failure.
    store_->startDetached(std::move(task), errorSource, title);
}

QString StudentDataOperationsDialog::actorEmail() const {
    const std::optional<QString>& signedIn = store_->currentEmail();
    // A missing and an empty address are treated alike: both fall back to the main
    // administrator's, so records written here name an actor either way.
    return signedIn && !signedIn->isEmpty() ? *signedIn : cloud::Settings::current().mainAdminEmail();
}

QString StudentDataOperationsDialog::actorName() const {
    // The signed-in address is passed as it is, possibly absent, while the second argument is
    // built from actorEmail and so from its fallback too.
    return store_->visibleStaffName(store_->currentEmail(), emailLocalPart(actorEmail()));
}

bool StudentDataOperationsDialog::stillShown() const {
    // Reads the dialog's own state, so after an await callers test their QPointer first and call
    // this second.
    return !isFinished() && ui::PageStack::isShown(this);
}

QCoro::Task<void> StudentDataOperationsDialog::downloadExport() {
    QPointer<StudentDataOperationsDialog> self = this;
    // The guard lives in the coroutine's frame, so it is released when the coroutine ends, be it
    // by an early return, an exception or the last line.
    const ui::OnExit busy = ui::disableWhileBusy(download_);
    // Everything the steps need is taken now: the entries are written even if the dialog closes meanwhile.
    VelmoraStore& store = *store_;
    const QString text = exportText_;
    const QString fileName = exportFileName(studentEmail_, cloud::Clock::dateTime());
    const std::shared_ptr<const records::StudentRecord> student = store.loadedStudent(studentEmail_);
    // The name in the loaded record is preferred, as it may have changed since the dialog was
    // opened; the one given at opening is used if the student is no longer loaded.
    const QString storedName = student ? student->name : studentName_;
    VelmoraStore::CommunicationLogDraft log{
        .studentEmail = studentEmail_,
        .studentName = storedName,
        .channel = QStringLiteral("Data export"),
        .direction = QStringLiteral("Staff internal"),
        .staffEmail = actorEmail(),
        .staffName = actorName(),
        .summary = QStringLiteral("Structured student data export package generated."),
        .nextStep = QStringLiteral("Share securely if the request is approved."),
    };
    VelmoraStore::AuditTrailDraft audit{
        .action = QStringLiteral("Generated student export package"),
        .detail = QStringLiteral("A downloadable student data export package was generated for ") +
                  studentEmail_ + u'.',
        .targetLabel = storedName,
        .targetType = QStringLiteral("Student data"),
    };
    // The steps run one after another: download, communication log, audit trail. A false result
    // does not stop the two entries, but an exception skips whatever comes after it.
    const bool downloaded = co_await downloadTextFile(fileName, text);
    co_await store.addCommunicationLogAndSync(std::move(log));
    co_await store.appendAuditTrailAndSync(std::move(audit));
    if (!self || !self->stillShown())
        co_return;
    // The clipboard stands in for a failed download. This comes after the check above, so a closed
    // dialog does not replace what the user has copied since.
    if (!downloaded)
        ui::copyToClipboard(text);
    ui::showMessage(self, downloaded
                              ? QStringLiteral("Student export downloaded as ") + fileName + u'.'
                              : QStringLiteral("Direct download is not available here, so the export was "
                                               "copied instead."));
}

QCoro::Task<void> StudentDataOperationsDialog::createAnonymisationTask() {
    QPointer<StudentDataOperationsDialog> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(task_);
    // One reading of the clock serves creation, last update and deadline, so the first two are
    // equal and the deadline is exact.
    const QDateTime now = cloud::Clock::dateTime();
    const QString actor = actorEmail();
    const QString actorLabel = actorName();
    records::StaffTaskEntry task;
    // The id has a fixed prefix and suffix around the number: 1234 would give
    // "task-1234-anonymisation".
    task.id = QStringLiteral("task-") + QString::number(cloud::Ids::uniqueMillis(QStringLiteral("task"))) +
              QStringLiteral("-anonymisation");
    task.title = QStringLiteral("Review anonymisation request for ") + studentName_;
    task.detail = QStringLiteral("Check the student record, exported summary, stored documents, and "
                                 "operational history before any anonymisation or deletion action is taken.");
    // The task goes to the person who creates it, so assignee and creator are the same.
    task.assignedToEmail = actor;
    task.assignedToName = actorLabel;
    // 172,800 seconds are 48 hours, so the review is due two days after the click.
    task.deadline = now.addSecs(172'800);
    task.status = QStringLiteral("Open");
    task.priority = QStringLiteral("High");
    task.createdByEmail = actor;
    task.createdByName = actorLabel;
    task.createdAt = now;
    task.lastUpdated = now;
    task.studentEmail = studentEmail_;
    task.studentName = studentName_;
    task.automated = false;
    co_await store_->upsertStaffTaskAndSync(std::move(task));
    if (self && self->stillShown())
        ui::showMessage(self, QStringLiteral("An anonymisation review task has been created."));
}

QCoro::Task<void> StudentDataOperationsDialog::logDeletionIncident() {
    QPointer<StudentDataOperationsDialog> self = this;
    const ui::OnExit busy = ui::disableWhileBusy(incident_);
    const QDateTime now = cloud::Clock::dateTime();
    records::IncidentRecord incident;
    incident.id = cloud::Ids::millisId(QStringLiteral("incident"));
    incident.title = QStringLiteral("Deletion review requested for ") + studentName_;
    incident.type = QStringLiteral("Privacy");
    incident.status = QStringLiteral("Open");
    incident.targetArea = QStringLiteral("Student record");
    incident.detail = QStringLiteral("Review the student data footprint, communications, documents, and "
                                     "legal/operational retention needs before carrying out any deletion or "
                                     "anonymisation steps.");
    // The reporter is also the assignee; the name is worked out once and reused below.
    incident.reportedBy = actorName();
    incident.assignedToEmail = actorEmail();
    incident.assignedToName = incident.reportedBy;
    incident.createdAt = now;
    incident.lastUpdated = now;
    co_await store_->upsertIncidentAndSync(std::move(incident));
    if (self && self->stillShown())
        ui::showMessage(self, QStringLiteral("A deletion review incident has been logged."));
}

QCoro::Task<void> StudentDataOperationsDialog::deleteStudentRecord() {
    QPointer<StudentDataOperationsDialog> self = this;
    // Taken before the question is asked, so a second click can start no second deletion while the
    // confirmation is open.
    const ui::OnExit busy = ui::disableWhileBusy(delete_);
    const QString sentence =
        QStringLiteral("This will permanently remove ") + studentName_ +
        QStringLiteral(" from student records, applications, support cases, consultations, notes, chat, and "
                       "linked staff logs.");
    const QString heading = QStringLiteral("Delete student record?");
    const QString yes = QStringLiteral("Delete student");
    const QString no = QStringLiteral("Cancel");
    const bool confirmed = co_await confirmAction(this, heading, sentence, yes, no, true);
    // The order matters: self is tested before it is followed. A dialog that closed while the
    // question was open deletes nothing, even if the answer was yes.
    if (!confirmed || !self || !self->stillShown())
        co_return;
    // Must be set before the deletion starts, since the store may report the student's removal
    // while the await below is pending, and refresh would then close the dialog.
    deleting_ = true;
    // A failure leaves the dialog open over the student, who is still loaded.
    const ui::OnExit done([self] {
        if (self)
            self->deleting_ = false;
    });
    co_await store_->deleteStudentRecordAndSync(studentEmail_);
    if (!self || !self->stillShown())
        co_return;
    // The window and the sentence are taken before finish, while the dialog is still there to ask.
    // The message then goes to the window, as the dialog it is about is closing.
    QPointer<QWidget> window = self->window();
    const QString deleted = studentName_ + QStringLiteral(" was deleted from student records.");
    self->finish();
    if (window)
        ui::showMessage(window, deleted);
}
