/*
 * Exercises a support case through its map form, its defaults, its handling of optional dates and
 * the copy that records an outcome. The creation time is always present and falls back to the
 * clock, while the response target and the update time may be absent and are then left out of the
 * map. Tests that rely on the fallback fix the clock before reading.
 */
#include "records/SupportCase.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

namespace {

// Sets both optional dates, so the round trip covers the longest form of the map. The values
// follow the order of the members, in which the resolution note comes last.
SupportCase fullCase() {
    return {"ana-example-com-1",
            "ana@example.com",
            "Ana",
            "Visa",
            "CAS letter missing",
            "Advisor One",
            "advisor.one@velmora.test",
            "In progress",
            at(1'700'000'000'000),
            at(1'700'000'360'000),
            at(1'700'000'100'000),
            "Chased the university"};
}

} // namespace

TEST(SupportCase, RoundTripKeepsEveryFieldInKeyOrder) {
    const SupportCase supportCase = fullCase();
    const cloud::Map map = stored(supportCase.toMap());
    // The key order differs from the member order: the note is written before the two optional
    // dates, which therefore drop off the end when they are absent.
    EXPECT_EQ(keysOf(map), (QStringList{"studentEmail", "studentName", "category", "summary",
                                        "assignedStaffName", "assignedStaffEmail", "status", "createdAt",
                                        "resolutionNote", "targetResponseAt", "updatedAt"}));
    EXPECT_EQ(SupportCase::fromMap(supportCase.id, map), supportCase);
}

TEST(SupportCase, EmptyDocumentReadsAsDefaultsWithoutOptionalDates) {
    FixedNow fixed;
    const SupportCase supportCase = SupportCase::fromMap("s", {});
    // The two empty braces are the optional dates. They must stay empty, not become the current
    // time as createdAt does.
    const SupportCase expected{"s", "", "", "Admissions", "", "", "", "Open", fixed.now(), {}, {}, ""};
    EXPECT_EQ(supportCase, expected);

    const cloud::Map map = supportCase.toMap();
    EXPECT_FALSE(map.contains("targetResponseAt"));
    EXPECT_FALSE(map.contains("updatedAt"));
    // Eleven keys in the full form minus the two optional dates leaves 9. Empty texts such as the
    // note are still written.
    EXPECT_EQ(keysOf(map).size(), 9);
}

TEST(SupportCase, UnstampedServerTimesReadAsMissing) {
    FixedNow fixed;
    // The same placeholder has two outcomes: a required date takes the time of reading, an
    // optional one stays empty.
    const cloud::Map data{{"createdAt", cloud::ServerTimestamp{}}, {"updatedAt", cloud::ServerTimestamp{}}};
    const SupportCase supportCase = SupportCase::fromMap("s", data);
    EXPECT_EQ(supportCase.createdAt, fixed.now());
    EXPECT_FALSE(supportCase.updatedAt);
}

TEST(SupportCase, CopyWithReplacesOnlyTheOutcome) {
    const SupportCase original = fullCase();
    // The note comes before the status. Both are texts, so swapping them would compile; the
    // different values here make such a mix-up fail.
    const SupportCase copy = original.copyWith("Resolved by phone", "Resolved", at(1'700'000'900'000));
    SupportCase expected = original;
    expected.resolutionNote = "Resolved by phone";
    expected.status = "Resolved";
    expected.updatedAt = at(1'700'000'900'000);
    EXPECT_EQ(copy, expected);
}

TEST(SupportCase, WrongKindsFailTheRead) {
    // Optional does not mean lenient. A target of 1.5 or a map as update time is refused, not
    // treated as missing.
    expectRefused([](const cloud::Map& data) { SupportCase::fromMap("s", data); },
                  {{"summary", 7},
                   {"status", false},
                   {"createdAt", "now"},
                   {"targetResponseAt", 1.5},
                   {"updatedAt", cloud::Map{}},
                   {"resolutionNote", cloud::List{}}});
}
