/*
 * Covers the records kept under a student: contact log, staff notes, shared documents and two
 * kinds of message. For the first three the document id stays outside the map and is handed to
 * fromMap separately, whereas the messages are read from the map alone and carry no id. Missing
 * values become defaults and wrong kinds throw. Tests that expect the current time install a fixed
 * clock first, since the records are compared exactly.
 */
#include "records/ChatMessage.h"
#include "records/CommunicationLogEntry.h"
#include "records/DirectMessage.h"
#include "records/SharedDocument.h"
#include "records/StaffNoteEntry.h"

#include "RecordMapTesting.h"

using namespace cloud;
using namespace records;
using namespace recordtesting;

TEST(StudentSubCollectionRecords, MapFormsLeaveTheIdOutKeepKeyOrderAndReadBack) {
    // Every text and date differs from the reader's defaults, so a key that is lost on the way out
    // or ignored on the way in cannot go unnoticed.
    const CommunicationLogEntry log{"comm-1",
                                    "Email",
                                    "Outbound",
                                    "Sent the offer letter",
                                    "sam@velmora.example",
                                    "Sam",
                                    at(1'700'000'000'001),
                                    "ana@example.com",
                                    "Ana Silva",
                                    "lead-7",
                                    "Call on Friday"};
    const StaffNoteEntry note{"note-1", "sam@velmora.example", "Sam", "Prefers evening calls",
                              at(1'700'000'000'002)};
    const SharedDocument document{"staff-doc-1", "Offer letter", "offer.pdf", "Sam", at(1'700'000'000'003)};

    struct Case {
        const char* record;
        RoundTrip trip;
        QStringList keys;
    };
    // The expected keys contain no id. The round trip has to hand the record's own id back to the
    // reader, otherwise the result would not be equal.
    const std::vector<Case> cases = {
        {"CommunicationLogEntry",
         roundTripWithId(log),
         {"channel", "direction", "summary", "staffEmail", "staffName", "occurredAt", "studentEmail",
          "studentName", "leadId", "nextStep"}},
        {"StaffNoteEntry", roundTripWithId(note), {"authorEmail", "authorName", "note", "createdAt"}},
        {"SharedDocument", roundTripWithId(document), {"title", "fileName", "uploadedBy", "uploadedAt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.trip.keys, c.keys) << c.record;
        EXPECT_TRUE(c.trip.readsBackEqual) << c.record;
    }
    // Milliseconds in the record become microseconds in the map: 1'700'000'000'002 turns into
    // 1'700'000'000'002'000.
    EXPECT_EQ(note.toMap()["createdAt"], Value(Timestamp{1'700'000'000'002'000}));
}

TEST(StudentSubCollectionRecords, MissingValuesReadAsTheDefaults) {
    FixedClock fixed(nowMicros);
    ScopedClock installed(fixed);

    // One stored key beside many missing ones shows that defaults are chosen key by key. Channel
    // and direction fall back to "Portal" and "Internal", while the other missing texts stay
    // empty.
    EXPECT_EQ(
        CommunicationLogEntry::fromMap("comm-9", Map{{"summary", "Called"}}),
        (CommunicationLogEntry{"comm-9", "Portal", "Internal", "Called", "", "", now(), "", "", "", ""}));
    EXPECT_EQ(StaffNoteEntry::fromMap("note-9", {}),
              (StaffNoteEntry{"note-9", "", "Velmora Staff", "", now()}));
    EXPECT_EQ(SharedDocument::fromMap("doc-9", {}), (SharedDocument{"doc-9", "Document", "", "", now()}));
    // A message without the staff flag counts as written by the student side, and having no
    // attachment is shown by two empty texts.
    EXPECT_EQ(DirectMessage::fromMap({}), (DirectMessage{"", "", "", now(), false, "", ""}));
    EXPECT_EQ(ChatMessage::fromMap({}), (ChatMessage{"", "", now()}));
    // Texts are kept as stored, blanks and case included.
    EXPECT_EQ(StaffNoteEntry::fromMap("n", Map{{"authorName", "  "}, {"authorEmail", " Sam@X "}}).authorEmail,
              " Sam@X ");
}

TEST(StudentSubCollectionRecords, DirectMessageWithPendingServerTimeReadsAsTheTimeOfReading) {
    FixedClock fixed(nowMicros);
    ScopedClock installed(fixed);
    // Models a message that was written but has no time from the server yet. Its createdAt holds a
    // placeholder instead of a timestamp, and the reader must accept that one special value where
    // other wrong kinds throw.
    Map written{{"senderEmail", "ana@example.com"},
                {"senderName", "Ana"},
                {"text", "Hello"},
                {"fromStaff", true},
                {"attachmentName", "CV"},
                {"attachmentFileName", "1-cv.pdf"},
                {"createdAt", ServerTimestamp{}}};
    EXPECT_EQ(DirectMessage::fromMap(written),
              (DirectMessage{"ana@example.com", "Ana", "Hello", now(), true, "CV", "1-cv.pdf"}));
    // Replaces the placeholder with a real time, as after the server has filled it in. The stored
    // time must now win over the clock, which still shows its fixed time.
    written.set("createdAt", Timestamp{1'700'000'000'000'000});
    EXPECT_EQ(DirectMessage::fromMap(written).createdAt, at(1'700'000'000'000));
}

TEST(StudentSubCollectionRecords, WrongKindsFailTheRead) {
    // The id is fixed because it takes no part in these checks; only the value in the map decides
    // whether the read fails.
    const auto log = [](const Map& m) { CommunicationLogEntry::fromMap("id", m); };
    const auto note = [](const Map& m) { StaffNoteEntry::fromMap("id", m); };
    const auto document = [](const Map& m) { SharedDocument::fromMap("id", m); };
    const auto direct = [](const Map& m) { DirectMessage::fromMap(m); };
    const auto chat = [](const Map& m) { ChatMessage::fromMap(m); };
    // Each row spoils a single key. A number of seconds, a word such as "today" and a date text
    // are all refused as times, and "true" is refused as a flag, so a writer has to store the
    // proper kinds.
    expectEveryWrongKindFails({
        {"CommunicationLogEntry", "summary", Value(3), log},
        {"CommunicationLogEntry", "channel", Value(true), log},
        {"CommunicationLogEntry", "occurredAt", Value("today"), log},
        {"CommunicationLogEntry", "nextStep", Value(List{}), log},
        {"StaffNoteEntry", "note", Value(Map{}), note},
        {"StaffNoteEntry", "createdAt", Value(1'700'000'000), note},
        {"SharedDocument", "title", Value(1.5), document},
        {"SharedDocument", "uploadedAt", Value("2026-01-01"), document},
        {"DirectMessage", "fromStaff", Value("true"), direct},
        {"DirectMessage", "createdAt", Value("now"), direct},
        {"DirectMessage", "attachmentFileName", Value(0), direct},
        {"ChatMessage", "sender", Value(1), chat},
        {"ChatMessage", "createdAt", Value(false), chat},
    });
}
