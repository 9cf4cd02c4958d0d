#include "records/BroadcastMessage.h"

#include "RecordFormChecks.h"

using namespace records;
using namespace recordchecks;

TEST(BroadcastMessage, ReadsEveryKeptField) {
    const cloud::Map data{{"title", "Visa deadline"},
                          {"detail", "Apply now"},
                          {"createdAt", cloud::Timestamp{3'000}},
                          {"authorEmail", "admin@velmora.test"},
                          {"stageFilter", "Offer"},
                          {"countryFilter", "Nigeria"},
                          {"intakeFilter", "September 2025"},
                          {"pinned", true}};
    const BroadcastMessage expected{"Visa deadline", "Apply now",      at(3), "Offer",
                                    "Nigeria",       "September 2025", true};
    EXPECT_EQ(BroadcastMessage::fromMap(data), expected);
}

TEST(BroadcastMessage, WithoutFiltersItTargetsEveryoneUnpinned) {
    FixedNow fixed;
    EXPECT_EQ(BroadcastMessage::fromMap({}),
              (BroadcastMessage{"", "", fixed.now(), "All", "All", "All", false}));
}

TEST(BroadcastMessage, WrongKindsFailTheReadEvenInKeysItDoesNotKeep) {
    expectRefused([](const cloud::Map& data) { BroadcastMessage::fromMap(data); },
                  {{"authorEmail", 1}, {"pinned", "true"}, {"stageFilter", cloud::List{}}, {"createdAt", 2}});
}
