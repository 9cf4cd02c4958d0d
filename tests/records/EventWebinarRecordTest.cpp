/*
 * Checks the map form of an event: a round trip through the stored document form, the defaults of
 * an empty document, and refused kinds. The id stays outside the map and is handed to fromMap
 * separately. Both dates default to the time of reading, so the defaults test fixes the clock
 * first.
 */
#include "records/EventWebinarRecord.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(EventWebinarRecord, RoundTripKeepsEveryFieldInKeyOrder) {
    const EventWebinarRecord event{"event-1",
                                   "Visa clinic",
                                   "Ask us anything",
                                   "Workshop",
                                   at(1'700'100'000'000),
                                   "Online",
                                   40,
                                   at(1'700'000'000'000),
                                   "Advisor One",
                                   false,
                                   "https://meet.example.com/x",
                                   "Bring questions"};
    const cloud::Map map = stored(event.toMap());
    EXPECT_EQ(keysOf(map), (QStringList{"title", "summary", "category", "startsAt", "location", "capacity",
                                        "createdAt", "hostLabel", "isPublished", "meetingUrl", "notes"}));
    // The capacity must still be an integer after storing, because the reader refuses a fraction
    // kind, even a whole one such as 50.0.
    EXPECT_EQ(map["capacity"].kind(), cloud::Value::Kind::Integer);
    EXPECT_EQ(EventWebinarRecord::fromMap(event.id, map), event);
}

TEST(EventWebinarRecord, EmptyDocumentIsAPublishedWebinarForAHundred) {
    // Must be alive before fromMap runs; otherwise startsAt and createdAt would take the real time
    // and never match fixed.now().
    FixedNow fixed;
    const EventWebinarRecord expected{"e", "",          "",        "Webinar", fixed.now(), "",
                                      100, fixed.now(), "Velmora", true,      "",          ""};
    EXPECT_EQ(EventWebinarRecord::fromMap("e", {}), expected);
}

TEST(EventWebinarRecord, WrongKindsFailTheRead) {
    // Each pair is read alone in its own map, so the two capacity rows are separate reads and
    // neither can hide the other.
    expectRefused([](const cloud::Map& data) { EventWebinarRecord::fromMap("e", data); },
                  {{"capacity", 50.0},
                   {"capacity", "50"},
                   {"startsAt", "Monday"},
                   {"isPublished", "yes"},
                   {"hostLabel", 1},
                   {"meetingUrl", cloud::Map{}}});
}
