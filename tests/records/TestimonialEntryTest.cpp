/*
 * Checks the map form of a student's success story, its defaults and its refusal of wrong kinds.
 * The id is given to the reader separately and is not among the keys.
 */
#include "records/TestimonialEntry.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(TestimonialEntry, RoundTripKeepsEveryFieldInKeyOrder) {
    // Both flags are the opposite of their defaults, so a flag that is not stored or not read
    // would fall back and break equality.
    const TestimonialEntry entry{
        "story-1", "Ana A.",  "Offer from Leeds", "It worked",           "University of Leeds",
        "LLB Law", "Nigeria", "September 2025",   at(1'700'000'000'000), true,
        false};
    const cloud::Map map = stored(entry.toMap());
    EXPECT_EQ(keysOf(map),
              (QStringList{"studentLabel", "outcomeTitle", "story", "universityName", "courseName", "country",
                           "intake", "createdAt", "featured", "isPublished"}));
    EXPECT_EQ(TestimonialEntry::fromMap(entry.id, map), entry);
}

TEST(TestimonialEntry, EmptyDocumentIsAPublishedUnfeaturedStory) {
    FixedNow fixed;
    // A story without flags is visible but not featured, so hiding one takes a stored false.
    const TestimonialEntry expected{"s", "Velmora Student", "", "", "", "", "", "", fixed.now(), false, true};
    EXPECT_EQ(TestimonialEntry::fromMap("s", {}), expected);
}

TEST(TestimonialEntry, WrongKindsFailTheRead) {
    // The flags accept real booleans only: 1 is refused for isPublished, as is the word "no" for
    // featured.
    expectRefused([](const cloud::Map& data) { TestimonialEntry::fromMap("s", data); },
                  {{"studentLabel", 1}, {"featured", "no"}, {"isPublished", 1}, {"createdAt", "x"}});
}
