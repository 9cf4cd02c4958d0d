/*
 * Checks the map form of a lead: a round trip through the stored document form, the defaults of an
 * empty document, and refused kinds. An absent follow-up date is worked out from the clock at
 * reading, so one test moves a fixed clock to show that the date, once written, no longer shifts.
 */
#include "records/LeadRecord.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(LeadRecord, RoundTripKeepsEveryFieldInKeyOrder) {
    const LeadRecord lead{"lead-1",
                          "Ana",
                          "ana@example.com",
                          "+44 7000",
                          "Fair",
                          "Contacted",
                          at(1'700'000'500'000),
                          "advisor.one@velmora.test",
                          "Advisor One",
                          "Law",
                          "Call back",
                          at(1'700'000'000'000),
                          at(1'700'000'100'000)};
    const cloud::Map map = stored(lead.toMap());
    EXPECT_EQ(keysOf(map), (QStringList{"name", "email", "phone", "source", "status", "followUpDate",
                                        "counselorOwnerEmail", "counselorOwnerName", "studyInterest", "notes",
                                        "createdAt", "lastUpdated"}));
    EXPECT_EQ(LeadRecord::fromMap(lead.id, map), lead);
}

TEST(LeadRecord, EmptyDocumentFollowsUpTwoDaysAfterReadingAndKeepsThatDate) {
    FixedNow fixed;
    const LeadRecord lead = LeadRecord::fromMap("lead-2", {});
    // 172,800 seconds are two days, counted from the fixed time of reading; createdAt and
    // lastUpdated take that time itself.
    const LeadRecord expected{"lead-2", "", "", "", "Website",   "New",      fixed.now().addSecs(172'800),
                              "",       "", "", "", fixed.now(), fixed.now()};
    EXPECT_EQ(lead, expected);

    // The clock moves on one hour, given in microseconds. toMap has written the first date, so the
    // second read must return it: the new now plus 172,800 less 3,600 seconds is the old now plus
    // two days. A date worked out afresh would land an hour later.
    fixed.clock.advance(3'600'000'000);
    EXPECT_EQ(LeadRecord::fromMap(lead.id, lead.toMap()).followUpDate, fixed.now().addSecs(172'800 - 3'600));
}

TEST(LeadRecord, WrongKindsFailTheRead) {
    expectRefused([](const cloud::Map& data) { LeadRecord::fromMap("l", data); },
                  {{"source", 1},
                   {"name", true},
                   {"followUpDate", "tomorrow"},
                   {"createdAt", 5},
                   {"notes", cloud::List{}}});
}
