/*
 * Edits one student's case on top of the form that RecordEditorDialog supplies: the counselor, the
 * application stage and three support statuses. The stage and statuses are copied from the record
 * when the dialog is made, and the counselor's name comes from the store and follows its changes.
 * upsert() gathers these values into one draft and hands it to the store.
 */
#include "staff/StudentCaseDialog.h"

#include "staff/AdminField.h"
#include "store/VelmoraScope.h"
#include "store/VelmoraStore.h"
#include "ui/Choice.h"
#include "ui/Theme.h"

#include <QLabel>

namespace {

// The content's width on a wide window, and what the explanatory line leaves of it.
constexpr double contentWidth = 620;
constexpr double noteInset = 40;

} // namespace

// Built on the first call and kept from then on, so the returned reference stays valid; the dialog
// offers the stages in this order.
const QStringList& StudentCaseDialog::stageOptions() {
    static const QStringList options = {QStringLiteral("Discovery"),
                                        QStringLiteral("Counselling"),
                                        QStringLiteral("Application planning"),
                                        QStringLiteral("Applications in progress"),
                                        QStringLiteral("Offer received"),
                                        QStringLiteral("CAS and visa"),
                                        QStringLiteral("Ready to travel")};
    return options;
}

// One list serves the visa, accommodation and job support choices alike.
const QStringList& StudentCaseDialog::statusOptions() {
    static const QStringList options = {QStringLiteral("Not started"), QStringLiteral("In progress"),
                                        QStringLiteral("Awaiting student"), QStringLiteral("Completed")};
    return options;
}

// The student must not be null. The base is initialised first, so the name is read before the
// pointer is moved into student_. The values after it are read through student_, which therefore
// has to be declared ahead of them in the class.
StudentCaseDialog::StudentCaseDialog(std::shared_ptr<const records::StudentRecord> student,
                                     bool mayAssignCounselor, QWidget* parent)
    : RecordEditorDialog(QStringLiteral("Update ") + student->name, contentWidth, noteInset, parent)
    , student_(std::move(student))
    , mayAssignCounselor_(mayAssignCounselor)
    , applicationStage_(student_->applicationStage)
    , visaStatus_(student_->visaStatus)
    , accommodationStatus_(student_->accommodationStatus)
    , jobSupportStatus_(student_->jobSupportStatus) {
    // Starts empty; refillCounselor() puts the name in at the end of construction. Someone who may
    // not assign still sees the name, but in a disabled field.
    counselor_ = addAdminField(QStringLiteral("Assigned counselor"), QString(), 290);
    counselor_->setEnabled(mayAssignCounselor_);
    if (!mayAssignCounselor_)
        addWidget(ui::textLabel(
                      QStringLiteral(
                          "Only the main admin account can assign or reassign a counselor for a student."),
                      ui::TextStyle::bodyMedium, 400, ui::palette::mutedInk),
                  QString(), fullWidth);
    constexpr FieldWidth half{280, 220};
    // Pointers to the members rather than copies of their values, so each choice is given the very
    // member that upsert() reads.
    const std::pair<QString, QString*> statuses[] = {
        {QStringLiteral("Visa status"), &visaStatus_},
        {QStringLiteral("Accommodation status"), &accommodationStatus_},
        {QStringLiteral("Job support status"), &jobSupportStatus_},
    };
    // A stored stage outside the list, such as "Enrolled", appears as no selection instead of as
    // an extra option.
    addChoice(QStringLiteral("Application stage"), stageOptions(), applicationStage_, half)
        ->setOutsideValueShown(false);
    for (const auto& [label, value] : statuses)
        addChoice(label, statusOptions(), *value, half)->setOutsideValueShown(false);
    // Comes after counselor_ is made, since the refill writes to that field. The direct call below
    // does the first fill, and repeated calls with the same name change nothing.
    VelmoraScope::of(this, [this] { refillCounselor(); });
    refillCounselor();
    finishForm();
}

QCoro::Task<void> StudentCaseDialog::open(QWidget* context,
                                          std::shared_ptr<const records::StudentRecord> student,
                                          bool mayAssignCounselor) {
    auto* dialog = new StudentCaseDialog(std::move(student), mayAssignCounselor, context->window());
    co_await ui::showDialog(context, dialog);
}

// Prefers the record the store has loaded now and falls back to the one the dialog was opened
// with.
const records::StudentRecord& StudentCaseDialog::current(const VelmoraStore& store) const {
    const std::shared_ptr<const records::StudentRecord> loaded = store.loadedStudent(student_->email);
    return loaded ? *loaded : *student_;
}

void StudentCaseDialog::refillCounselor() {
    const VelmoraStore& store = VelmoraScope::store();
    // Only a changed name replaces the field: a notification about anything else keeps what is typed.
    const QString name = store.assignedCounselorName(current(store));
    if (name == filledCounselor_)
        return;
    // Remembers the store's last name, not the typed text. With "A" filled in and "B" typed, a
    // notification that still gives "A" leaves "B" alone, while one that gives "C" replaces it.
    filledCounselor_ = name;
    counselor_->setText(name);
}

QCoro::Task<void> StudentCaseDialog::upsert(VelmoraStore& store) {
    // Every field is sent, changed or not.
    VelmoraStore::StudentCaseDraft update{
        .studentEmail = student_->email,
        .applicationStage = applicationStage_,
        // The field shows a name for any stored counsellor, so one who may not assign sends back the stored
        // value itself: a counsellor stored as a name or an unknown address stays as it is.
        .counselor = mayAssignCounselor_ ? store.normalizeCounselorAssignment(counselor_->text())
                                         : current(store).assignedCounselor,
        .visaStatus = visaStatus_,
        .accommodationStatus = accommodationStatus_,
        .jobSupportStatus = jobSupportStatus_,
    };
    return store.updateStudentCaseAndSync(std::move(update));
}
