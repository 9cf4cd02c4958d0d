/*
 * Checks the runtime settings document: defaults, trimming of the stored key, the written map
 * form, and refused kinds. The default key is state shared by every config value, so a fixture
 * swaps in a known one before each test and puts the old one back after it. The map round trip
 * uses the plain in-memory form, without encoding.
 */
#include "records/RuntimeServiceConfig.h"

#include "RecordMapTesting.h"

using namespace cloud;
using namespace records;
using namespace recordtesting;

namespace {

// Long and uniform, so it cannot be mistaken for the short keys the tests store themselves.
const QString configuredKey = QString(87, 'K');

// Installs a configured default key for one test and restores the previous one.
class RuntimeServiceConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be read before the next line replaces it; otherwise TearDown would put the test
        // key back as the previous one and later tests would inherit it.
        previous_ = RuntimeServiceConfig::defaultPushWebVapidKey();
        RuntimeServiceConfig::setDefaultPushWebVapidKey(configuredKey);
    }
    // The test framework also runs this after a failed assertion, so the shared default is
    // restored then too.
    void TearDown() override { RuntimeServiceConfig::setDefaultPushWebVapidKey(previous_); }

private:
    QString previous_;
};

} // namespace

TEST_F(RuntimeServiceConfigTest, MissingDocumentReadsAsEverythingOffWithTheConfiguredKey) {
    const RuntimeServiceConfig config = RuntimeServiceConfig::fromMap({});
    EXPECT_FALSE(config.pushDeliveryEnabled);
    EXPECT_EQ(config.pushWebVapidKey, configuredKey);
    EXPECT_FALSE(config.staffMfaRequired);
    // The update time is optional and, unlike the dates of other records, does not fall back to
    // the time of reading.
    EXPECT_FALSE(config.updatedAt);
    // A value made in memory starts the same way.
    EXPECT_EQ(RuntimeServiceConfig{}, config);
}

TEST_F(RuntimeServiceConfigTest, StoredKeyIsTrimmedAndBlankOrMissingGivesTheDefault) {
    // Trimming comes before the blank check: three spaces shrink to empty text and give the
    // default, just as empty text and null do.
    const std::vector<std::pair<Value, QString>> cases = {
        {Value("  stored-key  "), "stored-key"},
        {Value("   "), configuredKey},
        {Value(""), configuredKey},
        {Value(), configuredKey},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(RuntimeServiceConfig::fromMap(Map{{"pushWebVapidKey", stored}}).pushWebVapidKey, expected)
            << toText(stored).toStdString();
}

TEST_F(RuntimeServiceConfigTest, MapFormKeepsKeyOrderAndWritesAMissingUpdateTimeAsNull) {
    RuntimeServiceConfig config;
    config.pushDeliveryEnabled = true;
    config.pushWebVapidKey = "own-key";
    config.staffMfaRequired = true;
    // The odd 456 milliseconds show that the time is not cut to whole seconds; the stored form is
    // the same number times 1,000, in microseconds.
    config.updatedAt = at(1'700'000'000'456);
    const RoundTrip trip = roundTrip(config);
    EXPECT_EQ(trip.keys,
              (QStringList{"pushDeliveryEnabled", "pushWebVapidKey", "staffMfaRequired", "updatedAt"}));
    EXPECT_TRUE(trip.readsBackEqual);
    EXPECT_EQ(config.toMap()["updatedAt"], Value(Timestamp{1'700'000'000'456'000}));

    config.updatedAt.reset();
    const Map withoutTime = config.toMap();
    // Stops here if the key is absent, since the next check is about a key that is present and
    // holds null.
    ASSERT_TRUE(withoutTime.contains("updatedAt"));
    EXPECT_TRUE(withoutTime["updatedAt"].isNull());
    // Null has to read back as no time, or a config without an update time would not survive its
    // own map form.
    EXPECT_EQ(RuntimeServiceConfig::fromMap(withoutTime), config);
}

TEST_F(RuntimeServiceConfigTest, PendingServerTimeReadsAsNoUpdateTime) {
    // A server time not yet filled in is accepted as an absent time, while a text in the same key
    // is refused below.
    EXPECT_FALSE(RuntimeServiceConfig::fromMap(Map{{"updatedAt", ServerTimestamp{}}}).updatedAt);
}

TEST_F(RuntimeServiceConfigTest, WrongKindsFailTheRead) {
    // One reader serves all the rows, and each row is read alone in its own map. A date written as
    // text is not parsed, and 1 does not stand for true.
    const auto read = [](const Map& data) { RuntimeServiceConfig::fromMap(data); };
    expectEveryWrongKindFails({
        {"RuntimeServiceConfig", "pushDeliveryEnabled", Value("true"), read},
        {"RuntimeServiceConfig", "pushWebVapidKey", Value(42), read},
        {"RuntimeServiceConfig", "staffMfaRequired", Value(1), read},
        {"RuntimeServiceConfig", "updatedAt", Value("2026-01-01"), read},
    });
}
