/*
 * Checks how a backup entry is read from a map alone, with no id: the kept fields, the defaults of
 * an empty document, the conversion of the size, and refused kinds. A document may also hold a
 * summary, whose kind is checked although the record does not keep it.
 */
#include "records/PlatformBackupRecord.h"

#include "RecordFormChecks.h"

#include <limits>

using namespace records;
using namespace recordchecks;

TEST(PlatformBackupRecord, ReadsEveryKeptField) {
    const cloud::Map data{{"filePath", "backups/2025/full.json"},
                          {"status", "Completed"},
                          {"generatedAt", cloud::Timestamp{4'000}},
                          {"sizeBytes", 2048},
                          {"summary", cloud::Map{{"students", 12}, {"ok", true}}}};
    // The timestamp of 4,000 microseconds becomes 4 milliseconds, and the summary has no place
    // among the four values.
    const PlatformBackupRecord expected{"backups/2025/full.json", "Completed", at(4), 2048};
    EXPECT_EQ(PlatformBackupRecord::fromMap(data), expected);
}

TEST(PlatformBackupRecord, EmptyDocumentHasUnknownStatusAndNoSize) {
    FixedNow fixed;
    EXPECT_EQ(PlatformBackupRecord::fromMap({}), (PlatformBackupRecord{"", "Unknown", fixed.now(), 0}));
}

TEST(PlatformBackupRecord, SizeTakesAnyNumberAndDropsTheFraction) {
    // The fraction is cut, not rounded: 2048.7 gives 2048 and 0.4 gives 0. Null takes the default,
    // also 0.
    const std::vector<std::pair<cloud::Value, qint64>> cases = {
        {2048.7, 2048},
        {2048, 2048},
        {0.4, 0},
        {cloud::Value(), 0},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(PlatformBackupRecord::fromMap({{"sizeBytes", size}}).sizeBytes, expected)
            << cloud::toText(size).toStdString();
}

TEST(PlatformBackupRecord, WrongKindsFailTheRead) {
    // Infinity is a number by kind but has no whole value to convert to, so it has to fail like
    // the text "2048".
    expectRefused([](const cloud::Map& data) { PlatformBackupRecord::fromMap(data); },
                  {{"sizeBytes", "2048"},
                   {"sizeBytes", std::numeric_limits<double>::infinity()},
                   {"summary", cloud::List{}},
                   {"status", 1},
                   {"generatedAt", "now"}});
}
