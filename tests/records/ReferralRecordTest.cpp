/*
 * Checks how a referral is read from a map alone: the kept fields, the defaults of an empty
 * document, and refused kinds. Some keys are checked for their kind and then dropped, so a bad
 * value in them still fails the whole read.
 */
#include "records/ReferralRecord.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(ReferralRecord, ReadsEveryKeptField) {
    const cloud::Map data{{"referrerEmail", "ana@example.com"},
                          {"referrerName", "Ana"},
                          {"friendName", "Bo"},
                          {"friendEmail", "bo@example.com"},
                          {"friendPhone", "+44 1"},
                          {"studyInterest", "Law"},
                          {"status", "Converted"},
                          {"createdAt", cloud::Timestamp{7'000}},
                          {"lastUpdated", cloud::Timestamp{8'000}},
                          {"notes", "Met at fair"},
                          {"convertedLeadId", "lead-3"}};
    // referrerName and lastUpdated are in the data but not among these nine values. The createdAt
    // of 7,000 microseconds becomes 7 milliseconds.
    const ReferralRecord expected{"ana@example.com", "Bo",  "bo@example.com", "+44 1", "Law",
                                  "Converted",       at(7), "Met at fair",    "lead-3"};
    EXPECT_EQ(ReferralRecord::fromMap(data), expected);
}

TEST(ReferralRecord, EmptyDocumentIsANewReferral) {
    FixedNow fixed;
    // The status starts as "New" and createdAt takes the time of reading, so the fixed clock must
    // already be installed.
    EXPECT_EQ(ReferralRecord::fromMap({}), (ReferralRecord{"", "", "", "", "", "New", fixed.now(), "", ""}));
}

TEST(ReferralRecord, WrongKindsFailTheReadEvenInKeysItDoesNotKeep) {
    expectRefused([](const cloud::Map& data) { ReferralRecord::fromMap(data); },
                  {{"referrerName", 5}, {"lastUpdated", "today"}, {"friendEmail", true}, {"createdAt", 1}});
}
