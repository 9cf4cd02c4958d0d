/*
 * Builds the form for one event and turns it back into a record for the store. The constructor
 * fills the controls from the given event or from defaults; upsert later reads the text fields
 * from their widgets, but the start, category and published state from members. Whether event_
 * holds a value decides between editing and adding throughout: it picks the title, the starting
 * values, and whether the id and creation time are kept or made anew.
 */
#include "staff/EventWebinarEditorDialog.h"

#include "cloud/Clock.h"
#include "store/Formatting.h"
#include "store/VelmoraStore.h"
#include "ui/IconCodepoints.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// Seven days of 86,400 seconds: a new event is proposed for the same time a week from now.
constexpr qint64 startsAfterSeconds = 604'800;
constexpr qint64 defaultCapacity = 50;

} // namespace

// Base 10 is fixed, so "010" reads as 10 and "0x20" is no number and gives 50. The lower bound
// comes last and also catches numbers that were read: "0" and "-3" both give 1.
qint64 eventCapacityFromText(const QString& text) {
    bool whole = false;
    const qint64 read = text.trimmed().toLongLong(&whole, 10);
    return std::max<qint64>(whole ? read : defaultCapacity, 1);
}

// Built once, on the first call, so the returned reference stays valid for later callers.
const QStringList& EventWebinarEditorDialog::categoryOptions() {
    static const QStringList options = {
        QStringLiteral("Open day"), QStringLiteral("Visa briefing"), QStringLiteral("Pre-departure"),
        QStringLiteral("Scholarship webinar"), QStringLiteral("Student life")};
    return options;
}

// The base comes first and still sees the event argument; after the move only event_ may be read.
// The members below depend on event_ being declared before them in the class. A category is
// matched exactly, letter case included, and saving an event that fell back on "Open day" stores
// that in place of the old category.
EventWebinarEditorDialog::EventWebinarEditorDialog(std::optional<records::EventWebinarRecord> event,
                                                   QWidget* parent)
    : RecordEditorDialog(event ? QStringLiteral("Manage event") : QStringLiteral("Add event"), 680, 32,
                         parent)
    , event_(std::move(event))
    , startsAt_(event_ ? event_->startsAt : cloud::Clock::dateTime().addSecs(startsAfterSeconds))
    , category_(event_ && categoryOptions().contains(event_->category) ? event_->category
                                                                       : QStringLiteral("Open day"))
    , published_(event_ ? event_->isPublished : true) {
    constexpr FieldWidth half{318, 220};
    title_ = addText(QStringLiteral("Event title"), event_ ? event_->title : QString(), fullWidth,
                     ui::icons::event);
    addChoice(QStringLiteral("Category"), categoryOptions(), category_, half);
    addDateButton(
        ui::icons::schedule,
        [](const QDateTime& start) {
            return formatCalendarDate(start) + QStringLiteral(" · ") + formatClockTime(start);
        },
        startsAt_, QDate(2025, 1, 1), QDate(2032, 1, 1), true, half);
    location_ = addText(QStringLiteral("Location"), event_ ? event_->location : QStringLiteral("Online"),
                        half, ui::icons::place);
    capacity_ =
        addText(QStringLiteral("Capacity"),
                event_ ? QString::number(event_->capacity) : QString::number(defaultCapacity), {150, 130, 3});
    // Only a hint to on-screen keyboards; letters can still be typed, which is why upsert reads
    // the text through eventCapacityFromText.
    capacity_->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    host_ = addText(QStringLiteral("Host label"), event_ ? event_->hostLabel : QStringLiteral("Velmora Team"),
                    {180, 150, 3});
    summary_ = addLines(QStringLiteral("Summary"), 3, event_ ? event_->summary : QString(),
                        QStringLiteral("Explain who this event is for and what students will get from it."));
    meetingUrl_ = addText(QStringLiteral("Meeting or registration link"),
                          event_ ? event_->meetingUrl : QString(), fullWidth, ui::icons::link);
    notes_ = addLines(
        QStringLiteral("Extra notes"), 3, event_ ? event_->notes : QString(),
        QStringLiteral(
            "Add booking notes, preparation guidance, or what the team should mention in reminders."));
    addSwitch(QStringLiteral("Published for students"), published_, half);
    require(title_);
    require(summary_);
    finishForm();
}

QCoro::Task<void> EventWebinarEditorDialog::open(QWidget* context,
                                                 std::optional<records::EventWebinarRecord> event) {
    auto* dialog = new EventWebinarEditorDialog(std::move(event), context->window());
    co_await ui::showDialog(context, dialog);
}

// The record is built from nothing rather than copied from event_, so a field added to
// EventWebinarRecord has to be set here too, or an edit would save its default. There is no
// co_await: all the widgets are read before the store's task is returned.
QCoro::Task<void> EventWebinarEditorDialog::upsert(VelmoraStore& store) {
    records::EventWebinarRecord event;
    event.id = event_ ? event_->id : newRecordId(QStringLiteral("event"));
    event.title = title_->text().trimmed();
    event.summary = summary_->text().trimmed();
    event.category = category_;
    event.startsAt = startsAt_;
    const QString location = location_->text().trimmed();
    event.location = location.isEmpty() ? QStringLiteral("Online") : location;
    event.capacity = eventCapacityFromText(capacity_->text());
    event.createdAt = event_ ? event_->createdAt : cloud::Clock::dateTime();
    const QString host = host_->text().trimmed();
    event.hostLabel = host.isEmpty() ? QStringLiteral("Velmora Team") : host;
    event.isPublished = published_;
    event.meetingUrl = meetingUrl_->text().trimmed();
    event.notes = notes_->text().trimmed();
    return store.upsertEventAndSync(std::move(event));
}
