/*
 * Sets up a form with one required text field and turns its text into a note draft for the store,
 * using the form handling of RecordEditorDialog.
 */
#include "staff/StaffNoteDialog.h"

#include "cloud/Settings.h"
#include "store/VelmoraStore.h"
#include "ui/TextArea.h"

StaffNoteDialog::StaffNoteDialog(QString studentEmail, QWidget* parent)
    : RecordEditorDialog(QStringLiteral("Add internal staff note"), 520, 0, parent)
    , studentEmail_(std::move(studentEmail)) {
    note_ =
        addLines(QStringLiteral("Internal note"), 5, QString(),
                 QStringLiteral("Add internal guidance for the team, follow-up reminders, or case concerns. "
                                "Students cannot see this note."));
    // The field has to exist before it can be required, and finishForm() comes after both.
    require(note_);
    finishForm();
}

QCoro::Task<void> StaffNoteDialog::open(QWidget* context, QString studentEmail) {
    auto* dialog = new StaffNoteDialog(std::move(studentEmail), context->window());
    co_await ui::showDialog(context, dialog);
}

QCoro::Task<void> StaffNoteDialog::upsert(VelmoraStore& store) {
    // Nobody signed in falls back on the placeholder address, though the access rules refuse such a
    // write anyway.
    const QString author = store.currentEmail().value_or(
        cloud::Settings::current().value(QStringLiteral("staff/placeholder_email")));
    // The name is looked up from the signed-in address itself, not from the fallback above, with a
    // general staff name to fall back on.
    VelmoraStore::StaffNoteDraft note{
        .studentEmail = studentEmail_,
        .authorEmail = author,
        .authorName = store.visibleStaffName(store.currentEmail(),
                                             QString::fromLatin1(VelmoraStore::staffNameFallback)),
        .note = note_->text().trimmed(),
    };
    // Passes the store's task straight on, so the caller awaits the write itself.
    return store.addStaffNoteAndSync(std::move(note));
}
