/*
 * Turns the operations console's records into rows for a record list, and picks the icon and tone
 * that mark each one's state. Every row builder except the lead one chooses a badge and hands it
 * to a shared helper with a key, a title and text lines, then adds trailing text, a note or
 * buttons to the row it gets back. Texts that match none of the known ones fall through to a
 * default badge. Contact logs kept per student are merged into one short list before they become
 * rows. Nothing is kept between calls but constant texts and lookup tables.
 */
#include "staff/OperationsRows.h"

#include "store/Formatting.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <algorithm>
#include <cmath>

namespace {

const QString dot = QStringLiteral(" · ");

RecordRowButton manageButton() {
    // The button carries its action as a plain int, so the numbers of RecordAction are what a
    // click handler compares: manage is 1, openLink 2, download 3.
    return {QStringLiteral("Manage"), ui::icons::edit, int(RecordAction::manage)};
}

// Lines come by value so that they can be filtered and moved into the row. Only a wholly empty
// line goes: one joined with separators stays even when its parts are blank.
RecordRow badged(const QString& key, RecordBadge badge, const QString& title, QStringList lines) {
    RecordRow row;
    row.key = key;
    row.icon = badge.icon;
    row.tone = badge.tone;
    row.title = title;
    // A text the record leaves empty (a task without detail) takes no line.
    lines.removeAll(QString());
    row.lines = std::move(lines);
    return row;
}

} // namespace

RecordBadge taskBadge(const QString& status, const QString& priority) {
    // The tone follows priority alone, so a completed task of priority "High" still shows the
    // alert tone, with the check icon.
    const QColor tone = priority == QLatin1String("High")     ? ui::palette::alert
                        : priority == QLatin1String("Medium") ? ui::palette::caution
                                                              : ui::palette::calm;
    return {status == QLatin1String("Completed") ? ui::icons::check_circle : ui::icons::assignment, tone};
}

RecordBadge eventBadge(const QString& category) {
    if (category == QLatin1String("Visa briefing"))
        return {ui::icons::flight, ui::palette::calm};
    if (category == QLatin1String("Pre-departure"))
        return {ui::icons::luggage, ui::palette::calm};
    return {ui::icons::event_note, ui::palette::calm};
}

RecordBadge contactBadge(const QString& channel) {
    // Built once, on the first call. The lookup below never adds to it, and an unlisted or empty
    // channel gets the notes icon.
    static const QHash<QString, ui::Icon> icons = {
        {QStringLiteral("Phone call"), ui::icons::phone},
        {QStringLiteral("WhatsApp"), ui::icons::chat},
        {QStringLiteral("Email"), ui::icons::mail},
        {QStringLiteral("Consultation"), ui::icons::event_note},
        {QStringLiteral("Portal chat"), ui::icons::forum},
    };
    return {icons.value(channel, ui::icons::notes), ui::palette::calm};
}

RecordBadge storyBadge(bool featured) {
    return featured ? RecordBadge{ui::icons::workspace_premium, ui::palette::featured}
                    : RecordBadge{ui::icons::record_voice_over, ui::palette::calm};
}

RecordBadge incidentBadge(const QString& type, const QString& status) {
    static const QHash<QString, ui::Icon> icons = {
        {QStringLiteral("Privacy"), ui::icons::privacy_tip},
        {QStringLiteral("Copyright"), ui::icons::gavel},
        {QStringLiteral("Trademark"), ui::icons::verified},
        {QStringLiteral("Security"), ui::icons::shield},
    };
    // Type picks the icon and status the tone, independently. Any status other than exactly
    // "Closed", an empty one included, keeps the alert tone.
    return {icons.value(type, ui::icons::warning),
            status == QLatin1String("Closed") ? ui::palette::calm : ui::palette::alert};
}

RecordBadge errorBadge(const QString& severity) {
    return severity == QLatin1String("Warning") ? RecordBadge{ui::icons::warning, ui::palette::caution}
                                                : RecordBadge{ui::icons::error, ui::palette::alert};
}

RecordBadge reminderBadge(const QString& category, const QString& priority) {
    // No reminder is calm: every priority but "High", even an empty one, gets the caution tone.
    return {category == QLatin1String("Deadline") ? ui::icons::alarm : ui::icons::notification_important,
            priority == QLatin1String("High") ? ui::palette::alert : ui::palette::caution};
}

QList<records::CommunicationLogEntry>
newestContactLog(const QHash<QString, QList<records::CommunicationLogEntry>>& logByStudent, int count) {
    // Pointers into the caller's lists spare copying whole logs just to sort them. They hold only
    // while logByStudent stays unchanged, which is why the result is copied out before returning.
    QList<const records::CommunicationLogEntry*> all;
    for (const QList<records::CommunicationLogEntry>& log : logByStudent)
        for (const records::CommunicationLogEntry& entry : log)
            all.append(&entry);
    // Newest first; entries of one time keep the order they were joined in.
    const auto newer = [](const records::CommunicationLogEntry* a, const records::CommunicationLogEntry* b) {
        return a->occurredAt > b->occurredAt;
    };
    // Caps the count at what exists: 8 asked for with 3 entries gives 3, and an empty log gives 0,
    // so the sort's middle never passes the end.
    const qsizetype shown = std::min<qsizetype>(count, all.size());
    // Only the first shown places are put in order; the rest stay unsorted and are never read.
    std::partial_sort(all.begin(), all.begin() + shown, all.end(),
                      [&](auto* a, auto* b) { return newer(a, b) || (!newer(b, a) && a < b); });
    QList<records::CommunicationLogEntry> newest;
    newest.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i)
        newest.append(*all[i]);
    return newest;
}

QString backupFileName(const QString& filePath) {
    // For "backups/daily/a.zip" the last slash is at 13, so the name starts at 14: "a.zip".
    // Without a slash lastIndexOf gives -1, the start becomes 0 and the whole path is kept.
    return filePath.mid(filePath.lastIndexOf(u'/') + 1);
}

RecordRow leadRow(const records::LeadRecord& lead) {
    RecordRow row;
    row.key = lead.id;
    row.title = lead.name;
    row.strongTitle = true;
    row.lines = {
        lead.source + dot + lead.status + QStringLiteral(" · Follow-up ") +
            formatCalendarDate(lead.followUpDate),
        lead.email + dot + lead.phone + QStringLiteral(" · Owner ") +
            (lead.counselorOwnerName.isEmpty() ? lead.counselorOwnerEmail : lead.counselorOwnerName)};
    // Tested before the prefix is added, since "Interest: " alone would make a line that is not
    // empty.
    if (!lead.studyInterest.isEmpty())
        row.lines.append(QStringLiteral("Interest: ") + lead.studyInterest);
    if (!lead.notes.isEmpty())
        row.lines.append(lead.notes);
    row.buttons = {manageButton()};
    return row;
}

RecordRow eventRow(const records::EventWebinarRecord& event, int bookedStudents) {
    // The caller counts the bookings; 12 of a capacity of 40 reads "12/40 booked". An empty
    // summary drops out in the helper.
    RecordRow row = badged(
        event.id, eventBadge(event.category), event.title,
        {event.category + dot + formatCalendarDate(event.startsAt) + dot + formatClockTime(event.startsAt),
         event.location + QStringLiteral(" · Host ") + event.hostLabel,
         QString::number(bookedStudents) + u'/' + QString::number(event.capacity) +
             QStringLiteral(" booked · ") +
             (event.isPublished ? QStringLiteral("Published") : QStringLiteral("Draft")),
         event.summary});
    row.strongTitle = true;
    // Blank text counts as no note, but a real note is shown untrimmed, as stored.
    if (!event.notes.trimmed().isEmpty())
        row.note = event.notes;
    // Appended first, so "Open link" stands before "Manage" when the event has a link.
    if (!event.meetingUrl.trimmed().isEmpty())
        row.buttons.append(
            {QStringLiteral("Open link"), ui::icons::open_in_new, int(RecordAction::openLink)});
    row.buttons.append(manageButton());
    return row;
}

RecordRow taskRow(const records::StaffTaskEntry& task) {
    RecordRow row = badged(task.id, taskBadge(task.status, task.priority), task.title,
                           {task.assignedToName + dot + task.status + QStringLiteral(" · Due ") +
                                formatCalendarDate(task.deadline),
                            task.detail});
    row.buttons = {manageButton()};
    return row;
}

RecordRow contactRow(const records::CommunicationLogEntry& entry) {
    RecordRow row =
        badged(entry.studentEmail + u'/' + entry.id, contactBadge(entry.channel), entry.summary,
               {entry.studentName + dot + entry.channel + dot + entry.direction + dot + entry.staffName});
    // Added after the helper has filtered its lines, so it needs its own test for empty text.
    if (!entry.nextStep.isEmpty())
        row.lines.append(QStringLiteral("Next: ") + entry.nextStep);
    row.trailing = formatLastSeen(entry.occurredAt);
    return row;
}

RecordRow auditRow(const records::AuditTrailEntry& entry) {
    RecordRow row =
        badged(entry.id, {ui::icons::history, ui::palette::caution}, entry.action,
               {entry.targetType + dot + entry.targetLabel, entry.actorLabel + dot + entry.detail});
    row.trailing = formatLastSeen(entry.createdAt);
    return row;
}

RecordRow storyRow(const records::TestimonialEntry& story) {
    RecordRow row = badged(story.id, storyBadge(story.featured), story.outcomeTitle,
                           {story.studentLabel + dot + story.universityName + dot + story.courseName,
                            story.isPublished ? QStringLiteral("Published") : QStringLiteral("Draft")});
    row.buttons = {manageButton()};
    return row;
}

RecordRow incidentRow(const records::IncidentRecord& incident) {
    RecordRow row = badged(
        incident.id, incidentBadge(incident.type, incident.status), incident.title,
        {incident.type + dot + incident.status + dot + incident.targetArea,
         QStringLiteral("Assigned to ") +
             (incident.assignedToName.isEmpty() ? incident.assignedToEmail : incident.assignedToName)});
    row.buttons = {manageButton()};
    return row;
}

RecordRow sourceRow(const LeadSourceStat& source) {
    RecordRow row = badged(source.source, {ui::icons::insights, ui::palette::calm}, source.source,
                           {QString::number(source.total) + QStringLiteral(" tracked · ") +
                            QString::number(source.converted) + QStringLiteral(" converted")});
    // The rate is printed without scaling, so it has to be a percentage already: 66.7 shows as
    // "67%", while 0.667 would show as "1%".
    row.trailing = QString::number(std::lround(source.conversionRate)) + u'%';
    return row;
}

RecordRow errorRow(const records::AppErrorRecord& error) {
    RecordRow row =
        badged(error.id, errorBadge(error.severity), error.title,
               {error.source + dot + (error.actorEmail.isEmpty() ? error.roleLabel : error.actorEmail),
                error.detail});
    row.trailing = formatLastSeen(error.occurredAt);
    return row;
}

RecordRow reminderRow(const AutomationReminder& reminder, int index) {
    // The key is the reminder's place, so it changes when the reminder moves in the list.
    RecordRow row = badged(QString::number(index), reminderBadge(reminder.category, reminder.priority),
                           reminder.title, {reminder.studentName + dot + reminder.detail});
    row.trailing = formatCalendarDate(reminder.dueAt);
    return row;
}

RecordRow backupRow(const records::PlatformBackupRecord& backup, int index) {
    // A key of "2" means the backup at index 2 of the list the rows were made from, so a download
    // has to be looked up in that same list and order.
    RecordRow row = badged(QString::number(index), {ui::icons::backup, ui::palette::calm},
                           backupFileName(backup.filePath),
                           {backup.status + dot + formatCalendarDate(backup.generatedAt) + dot +
                            formatFileSize(backup.sizeBytes)});
    row.buttons = {{QStringLiteral("Download"), ui::icons::download, int(RecordAction::download)}};
    return row;
}
