#pragma once

#include "records/EventWebinarRecord.h"
#include "staff/RecordEditorDialog.h"

#include <optional>

// The capacity an event's capacity text stands for: the trimmed text read as a whole number (a sign
// allowed), 50 when it is none (letters, a fraction, nothing, too large a number), and at least 1.
qint64 eventCapacityFromText(const QString& text);

// "Add event" (no event given) or "Manage event": title, category, start, location, capacity, host,
// summary, meeting link, notes and whether students see it. The start button asks for the day and then
// the time. Save needs a title and a summary; a blank location is saved as "Online" and a blank host as
// "Velmora Team".
class EventWebinarEditorDialog : public RecordEditorDialog {
    Q_OBJECT
public:
    explicit EventWebinarEditorDialog(std::optional<records::EventWebinarRecord> event,
                                      QWidget* parent = nullptr);

    // Shows the dialog over context's window; completes when it has closed, saved or not.
    static QCoro::Task<void> open(QWidget* context, std::optional<records::EventWebinarRecord> event);

    // "Open day", "Visa briefing", "Pre-departure", "Scholarship webinar", "Student life". A stored
    // category that is none of them opens as "Open day".
    static const QStringList& categoryOptions();

protected:
    QCoro::Task<void> upsert(VelmoraStore& store) override;

private:
    std::optional<records::EventWebinarRecord> event_;
    QDateTime startsAt_;
    QString category_;
    bool published_ = true;
    ui::TextField* title_ = nullptr;
    ui::TextField* location_ = nullptr;
    ui::TextField* capacity_ = nullptr;
    ui::TextField* host_ = nullptr;
    ui::TextArea* summary_ = nullptr;
    ui::TextField* meetingUrl_ = nullptr;
    ui::TextArea* notes_ = nullptr;
};
