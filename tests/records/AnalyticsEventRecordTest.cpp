#include "records/AnalyticsEventRecord.h"

#include "RecordFormChecks.h"

#include <limits>

using namespace records;
using namespace recordchecks;

TEST(AnalyticsEventRecord, RoundTripKeepsEveryFieldInKeyOrder) {
    const AnalyticsEventRecord record{"analytics-1",
                                      "consultation_booked",
                                      "Consultation",
                                      "Visa call",
                                      "ana@example.com",
                                      "student",
                                      at(1'700'000'000'002),
                                      1234,
                                      TextMap{{"studentEmail", "ana@example.com"}}};
    const cloud::Map map = stored(record.toMap());
    EXPECT_EQ(keysOf(map), (QStringList{"type", "category", "label", "actorEmail", "roleLabel", "occurredAt",
                                        "durationMs", "context"}));
    EXPECT_EQ(AnalyticsEventRecord::fromMap(record.id, map), record);
}

TEST(AnalyticsEventRecord, EmptyDocumentReadsAsDefaultsAndWritesANullDuration) {
    FixedNow fixed;
    const AnalyticsEventRecord record = AnalyticsEventRecord::fromMap("analytics-2", {});
    EXPECT_EQ(record.type, "unknown");
    EXPECT_EQ(record.category, "General");
    EXPECT_EQ(record.roleLabel, "unknown");
    EXPECT_EQ(record.label, "");
    EXPECT_EQ(record.occurredAt, fixed.now());
    EXPECT_FALSE(record.durationMs);
    EXPECT_TRUE(record.context.isEmpty());

    const cloud::Map map = record.toMap();
    ASSERT_TRUE(map.contains("durationMs"));
    EXPECT_TRUE(map["durationMs"].isNull());
}

TEST(AnalyticsEventRecord, DurationTakesAnyNumberAndDropsTheFraction) {
    const std::vector<std::pair<cloud::Value, std::optional<qint64>>> cases = {
        {1234.9, 1234}, {-7.8, -7}, {42, 42}, {0.0, 0}, {cloud::Value(), std::nullopt},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(AnalyticsEventRecord::fromMap("a", {{"durationMs", stored}}).durationMs, expected)
            << cloud::toText(stored).toStdString();
}

TEST(AnalyticsEventRecord, WrongKindsAndUnusableDurationsFailTheRead) {
    expectRefused([](const cloud::Map& data) { AnalyticsEventRecord::fromMap("a", data); },
                  {{"type", 1},
                   {"label", cloud::Map{}},
                   {"occurredAt", 17},
                   {"durationMs", "12"},
                   {"durationMs", std::numeric_limits<double>::infinity()},
                   {"durationMs", std::numeric_limits<double>::quiet_NaN()},
                   {"durationMs", 1e30},
                   {"context", cloud::List{}}});
}
