/*
 * Checks the functions that turn stored records into display rows: a badge with its icon and tone,
 * text lines, and buttons. One table compares the badge functions by exact text. A second test
 * merges contact logs kept per student into a single newest-first list with a limit. The last test
 * builds rows from records filled in step by step, so that optional lines and buttons are seen
 * both absent and present.
 */
#include "staff/OperationsRows.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include "QtPrinters.h"

namespace {

using namespace ui::icons;
namespace palette = ui::palette;

TEST(OperationsRows, BadgesCompareStoredTextsExactly) {
    // Case matters, and an unmatched text falls back instead of failing: "High" gives the alert
    // tone, while "high" ends up calm like "Low". In the same way an incident marked "closed"
    // keeps the alert tone that "Closed" would have removed.
    const struct {
        RecordBadge badge;
        RecordBadge expected;
        const char* what;
    } cases[] = {
        {taskBadge("Completed", "High"), {check_circle, palette::alert}, "completed, high"},
        {taskBadge("completed", "Medium"), {assignment, palette::caution}, "lower-case status"},
        {taskBadge("Open", "Low"), {assignment, palette::calm}, "low"},
        {taskBadge("Open", "high"), {assignment, palette::calm}, "lower-case priority"},
        {eventBadge("Visa briefing"), {flight, palette::calm}, "visa"},
        {eventBadge("Pre-departure"), {luggage, palette::calm}, "pre-departure"},
        {eventBadge("visa briefing"), {event_note, palette::calm}, "lower-case category"},
        {eventBadge("Webinar"), {event_note, palette::calm}, "other category"},
        {contactBadge("Phone call"), {phone, palette::calm}, "phone"},
        {contactBadge("WhatsApp"), {chat, palette::calm}, "WhatsApp"},
        {contactBadge("Email"), {mail, palette::calm}, "e-mail"},
        {contactBadge("Consultation"), {event_note, palette::calm}, "consultation"},
        {contactBadge("Portal chat"), {forum, palette::calm}, "portal chat"},
        {contactBadge("email"), {notes, palette::calm}, "lower-case channel"},
        {storyBadge(true), {workspace_premium, palette::featured}, "featured"},
        {storyBadge(false), {record_voice_over, palette::calm}, "not featured"},
        {incidentBadge("Privacy", "Open"), {privacy_tip, palette::alert}, "privacy"},
        {incidentBadge("Copyright", "Closed"), {gavel, palette::calm}, "copyright, closed"},
        {incidentBadge("Trademark", "closed"), {verified, palette::alert}, "lower-case closed"},
        {incidentBadge("Security", "In review"), {shield, palette::alert}, "security"},
        {incidentBadge("Safety", "Open"), {warning, palette::alert}, "other type"},
        {errorBadge("Warning"), {warning, palette::caution}, "warning"},
        {errorBadge("Error"), {error, palette::alert}, "error"},
        {reminderBadge("Deadline", "High"), {ui::icons::alarm, palette::alert}, "deadline, high"},
        {reminderBadge("Visa", "Medium"), {notification_important, palette::caution}, "other reminder"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.badge, c.expected) << c.what;
}

TEST(OperationsRows, TheContactLogIsTheNewestAcrossStudents) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'760'000'000, Qt::UTC);
    // Keyed by student e-mail. A QHash keeps no useful order, so the merged order has to come from
    // the times.
    QHash<QString, QList<records::CommunicationLogEntry>> log;
    // 45 entries over three students, interleaved in time.
    for (int i = 0; i < 45; ++i) {
        records::CommunicationLogEntry entry;
        entry.id = QStringLiteral("c%1").arg(i);
        // The remainder deals the entries out in turn, 15 to each student. The newest three, c44,
        // c43 and c42, belong to three different students, so joining whole lists cannot give the
        // right order.
        entry.studentEmail = QStringLiteral("s%1@student.example").arg(i % 3);
        // One minute apart, so no two times are equal and the strict comparison below holds.
        entry.occurredAt = start.addSecs(60 * i);
        log[entry.studentEmail].append(entry);
    }
    const QList<records::CommunicationLogEntry> newest = newestContactLog(log, 40);
    // A limit of 40 drops the five oldest, c0 to c4, and leaves c5 at the end. A limit above 45
    // returns what there is.
    ASSERT_EQ(newest.size(), 40);
    EXPECT_EQ(newest.first().id, "c44");
    EXPECT_EQ(newest.last().id, "c5");
    for (int i = 1; i < newest.size(); ++i)
        EXPECT_GT(newest[i - 1].occurredAt, newest[i].occurredAt);
    EXPECT_EQ(newestContactLog(log, 100).size(), 45);
    EXPECT_TRUE(newestContactLog({}, 40).isEmpty());
}

TEST(OperationsRows, RowsShowTheirLinesAsTheRecordsHoldThem) {
    records::LeadRecord lead;
    lead.id = "lead-1";
    lead.name = "Ana";
    lead.counselorOwnerEmail = "owner@velmora.example";
    EXPECT_EQ(leadRow(lead).lines.size(), 2) << "no interest, no notes";
    // With no owner name recorded the line falls back to the address; the name replaces it once
    // set.
    EXPECT_TRUE(leadRow(lead).lines[1].endsWith(" · Owner owner@velmora.example"));
    lead.studyInterest = "Law";
    // The markup must come back character for character, so the row does no escaping of its own.
    lead.notes = "<b>call</b>";
    lead.counselorOwnerName = "Owen";
    const RecordRow full = leadRow(lead);
    ASSERT_EQ(full.lines.size(), 4);
    EXPECT_EQ(full.lines[2], "Interest: Law");
    EXPECT_EQ(full.lines[3], "<b>call</b>");
    EXPECT_TRUE(full.lines[1].endsWith(" · Owner Owen"));

    records::EventWebinarRecord event;
    event.id = "event-1";
    event.capacity = 50;
    // Spaces count as blank for the link and for the notes. The booked count is an argument of
    // eventRow, not part of the record.
    event.meetingUrl = "   ";
    event.notes = " ";
    const RecordRow blank = eventRow(event, 2);
    EXPECT_EQ(blank.lines[2], "2/50 booked · Published");
    EXPECT_TRUE(blank.note.isEmpty());
    ASSERT_EQ(blank.buttons.size(), 1) << "no Open link for a blank link";
    EXPECT_EQ(blank.buttons[0].action, int(RecordAction::manage));
    // The row tests the link for blankness and not for its scheme, so this one gets a button too,
    // placed first.
    event.meetingUrl = "javascript:alert(1)";
    event.isPublished = false;
    const RecordRow linked = eventRow(event, 0);
    EXPECT_EQ(linked.lines[2], "0/50 booked · Draft");
    ASSERT_EQ(linked.buttons.size(), 2) << "a link that is not blank gets the button; opening it is checked";
    EXPECT_EQ(linked.buttons[0].label, "Open link");

    records::StaffTaskEntry task;
    task.assignedToName = "Lee";
    EXPECT_EQ(taskRow(task).lines.size(), 1) << "no detail, no empty line";
    task.detail = "Call the student";
    // value(1) gives an empty string when there is no second line, so a missing line fails the
    // comparison instead of reading past the list.
    EXPECT_EQ(taskRow(task).lines.value(1), "Call the student");

    records::CommunicationLogEntry contact;
    contact.summary = "Call";
    EXPECT_EQ(contactRow(contact).lines.size(), 1);
    contact.nextStep = "Send the form";
    EXPECT_EQ(contactRow(contact).lines.value(1), "Next: Send the form");

    // 100.0 / 3 is 33.33..., shown as a whole per cent.
    LeadSourceStat source{"Website", 3, 1, 100.0 / 3};
    EXPECT_EQ(sourceRow(source).lines.value(0), "3 tracked · 1 converted");
    EXPECT_EQ(sourceRow(source).trailing, "33%");

    records::AppErrorRecord failure;
    failure.source = "Feed";
    failure.roleLabel = "staff";
    EXPECT_EQ(errorRow(failure).lines.value(0), "Feed · staff") << "the role when no e-mail is recorded";
    failure.actorEmail = "lee@velmora.example";
    EXPECT_EQ(errorRow(failure).lines.value(0), "Feed · lee@velmora.example");

    // The name is what follows the last slash, or the whole text when there is none.
    EXPECT_EQ(backupFileName("backups/2026-12-15/export.json"), "export.json");
    EXPECT_EQ(backupFileName("export.json"), "export.json");
}

} // namespace
