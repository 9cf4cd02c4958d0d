/*
 * Checks the map form of an incident: the round trip through the stored document form, the
 * defaults of an empty document, and refused kinds. The two dates fall back to the time of
 * reading, which is why the defaults are read under a fixed clock.
 */
#include "records/IncidentRecord.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(IncidentRecord, RoundTripKeepsEveryFieldInKeyOrder) {
    const IncidentRecord incident{"incident-1",          "Upload outage",      "Technical",
                                  "Investigating",       "Documents",          "Uploads time out",
                                  "Advisor One",         "admin@velmora.test", "Admin",
                                  at(1'700'000'000'000), at(1'700'000'100'000)};
    const cloud::Map map = stored(incident.toMap());
    // Eleven values go into the record but ten keys come out: the id is not written, so the read
    // below has to be given it.
    EXPECT_EQ(keysOf(map), (QStringList{"title", "type", "status", "targetArea", "detail", "reportedBy",
                                        "assignedToEmail", "assignedToName", "createdAt", "lastUpdated"}));
    EXPECT_EQ(IncidentRecord::fromMap(incident.id, map), incident);
}

TEST(IncidentRecord, EmptyDocumentReadsAsDefaults) {
    FixedNow fixed;
    // Only type and status have a non-empty default text; both dates equal the fixed time.
    const IncidentRecord expected{"i", "", "Other", "Open", "", "", "", "", "", fixed.now(), fixed.now()};
    EXPECT_EQ(IncidentRecord::fromMap("i", {}), expected);
}

TEST(IncidentRecord, WrongKindsFailTheRead) {
    expectRefused([](const cloud::Map& data) { IncidentRecord::fromMap("i", data); },
                  {{"type", 1}, {"reportedBy", true}, {"createdAt", "now"}, {"targetArea", cloud::List{}}});
}
