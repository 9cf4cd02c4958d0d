#include "records/AuditTrailEntry.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(AuditTrailEntry, RoundTripKeepsEveryFieldInKeyOrder) {
    const AuditTrailEntry entry{
        "audit-1-x", "staff@velmora.test", "Staff One",          "Updated case", "Student",
        "Ana",       "Stage set",          at(1'700'000'123'456)};
    const cloud::Map map = stored(entry.toMap());
    EXPECT_EQ(keysOf(map), (QStringList{"actorEmail", "actorLabel", "action", "targetType", "targetLabel",
                                        "detail", "createdAt"}));
    EXPECT_EQ(AuditTrailEntry::fromMap(entry.id, map), entry);
}

TEST(AuditTrailEntry, MissingCreatedAtIsTheTimeOfEachRead) {
    FixedNow fixed;
    const AuditTrailEntry first = AuditTrailEntry::fromMap("a", {{"createdAt", cloud::Value()}});
    fixed.clock.advance(5'000);
    const AuditTrailEntry second = AuditTrailEntry::fromMap("a", {});
    EXPECT_EQ(first.createdAt, at(nowMillis));
    EXPECT_EQ(second.createdAt, at(nowMillis + 5));
    EXPECT_EQ(second.id, "a");
    EXPECT_EQ(second.action, "");
}

TEST(AuditTrailEntry, WrongKindsFailTheRead) {
    expectRefused(
        [](const cloud::Map& data) { AuditTrailEntry::fromMap("a", data); },
        {{"actorEmail", true}, {"action", 3}, {"detail", cloud::List{}}, {"createdAt", "2024-01-01"}});
}
