/*
 * Checks how a consultation is built from a document id and a map: a complete booking, a null
 * status, and values of the wrong kind. Expected records are filled by position, so the order of
 * their values has to follow the record's field order.
 */
#include "records/ConsultationRecord.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(ConsultationRecord, ReadsABookingDocument) {
    // createdAt has no value in the expected record below, so the read has to accept the key
    // without keeping it.
    const cloud::Map data{{"studentEmail", "ana@example.com"},
                          {"studentName", "Ana"},
                          {"topic", "Visa"},
                          {"timeSlot", "Monday, 10:00 AM · Advisor One"},
                          {"notes", "Bring passport"},
                          {"status", "Cancelled"},
                          {"createdAt", cloud::Timestamp{1}}};
    const ConsultationRecord expected{
        "consultation-1", "ana@example.com", "Ana", "Visa", "Monday, 10:00 AM · Advisor One",
        "Bring passport", "Cancelled"};
    EXPECT_EQ(ConsultationRecord::fromMap("consultation-1", data), expected);
}

TEST(ConsultationRecord, MissingStatusIsScheduled) {
    // A null status counts as a missing one and takes the default, while the absent text fields
    // read as empty text.
    const ConsultationRecord record = ConsultationRecord::fromMap("c", {{"status", nullptr}});
    EXPECT_EQ(record, (ConsultationRecord{"c", "", "", "", "", "", "Scheduled"}));
}

TEST(ConsultationRecord, WrongKindsFailTheRead) {
    // Zero is a value of the wrong kind here, not a blank, so it must not fall back to
    // "Scheduled".
    expectRefused([](const cloud::Map& data) { ConsultationRecord::fromMap("c", data); },
                  {{"studentEmail", 1}, {"topic", true}, {"timeSlot", cloud::List{}}, {"status", 0}});
}
