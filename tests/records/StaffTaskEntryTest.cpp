/*
 * Checks that a staff task survives the trip into a cloud map and back, that an empty document
 * yields a usable task, and that values of the wrong kind are refused. The id travels beside the
 * map as the first argument of fromMap, and records are compared whole with ==. Default dates
 * depend on the current time, so the second test holds the clock still.
 */
#include "records/StaffTaskEntry.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(StaffTaskEntry, RoundTripKeepsEveryFieldInKeyOrder) {
    // No two texts and no two dates here are equal, so a field written or read under another
    // field's key breaks the final comparison.
    const StaffTaskEntry task{"task-1",
                              "Chase CAS",
                              "Email the university",
                              "advisor.one@velmora.test",
                              "Advisor One",
                              at(1'700'000'900'000),
                              "Waiting",
                              "High",
                              "lead@velmora.test",
                              "Lead",
                              at(1'700'000'000'000),
                              at(1'700'000'100'000),
                              "ana@example.com",
                              "Ana",
                              "lead-9",
                              true};
    const cloud::Map map = stored(task.toMap());
    EXPECT_EQ(keysOf(map),
              (QStringList{"title", "detail", "assignedToEmail", "assignedToName", "deadline", "status",
                           "priority", "createdByEmail", "createdByName", "createdAt", "lastUpdated",
                           "studentEmail", "studentName", "leadId", "automated"}));
    EXPECT_EQ(StaffTaskEntry::fromMap(task.id, map), task);
}

TEST(StaffTaskEntry, EmptyDocumentIsAnOpenMediumManualTaskDueInTwoDays) {
    // Must stand before the first use of now, because the dates are compared exactly. The default
    // deadline adds 172'800 seconds, which is 2 x 86'400 or two days.
    FixedNow fixed;
    const StaffTaskEntry expected{"t",    "",       "", "",   "",          fixed.now().addSecs(172'800),
                                  "Open", "Medium", "", "",   fixed.now(), fixed.now(),
                                  "",     "",       "", false};
    EXPECT_EQ(StaffTaskEntry::fromMap("t", {}), expected);
}

TEST(StaffTaskEntry, WrongKindsFailTheRead) {
    expectRefused([](const cloud::Map& data) { StaffTaskEntry::fromMap("t", data); },
                  {{"automated", "true"},
                   {"deadline", 1},
                   {"priority", 2},
                   {"leadId", false},
                   {"lastUpdated", cloud::Map{}}});
}
