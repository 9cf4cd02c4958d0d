/*
 * Checks Value and Map and the JSON text in which they are stored. Values go through toJson and
 * fromJson, whole documents through encodeDocument and decodeDocument, and must return with the
 * same kind, content and key order. Kinds that JSON lacks are stored as objects with a "$" tag, so
 * ordinary keys that begin with "$" must survive as well. Text that is no valid value or document
 * must end in a CloudError.
 */
#include "cloud/CloudError.h"
#include "cloud/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cloud;

namespace {

// The kind is listed beside the value because integers and doubles compare equal: a 2.0 that came
// back as 2 would pass the value check alone.
struct RoundTrip {
    const char* name;
    Value value;
    Value::Kind kind;
};

} // namespace

TEST(Value, EveryKindSurvivesTheStoredForm) {
    // -9007199254740993 is -(2^53 + 1), which a double cannot hold, so a detour through double
    // would change it. The last map has a real key named "$timestamp" and must not come back as a
    // timestamp.
    const std::vector<RoundTrip> cases = {
        {"null", Value(), Value::Kind::Null},
        {"true", true, Value::Kind::Bool},
        {"false", false, Value::Kind::Bool},
        {"integer", qint64(-9007199254740993), Value::Kind::Integer},
        {"int64 max", std::numeric_limits<qint64>::max(), Value::Kind::Integer},
        {"whole double", 2.0, Value::Kind::Double},
        {"fraction", 0.1, Value::Kind::Double},
        {"infinity", std::numeric_limits<double>::infinity(), Value::Kind::Double},
        {"text", QString::fromUtf8("Zoë \"quoted\" \n ✓"), Value::Kind::Text},
        {"empty text", QString(), Value::Kind::Text},
        {"timestamp", Timestamp{1765800000123456}, Value::Kind::Timestamp},
        {"negative timestamp", Timestamp{-1}, Value::Kind::Timestamp},
        {"placeholder", ServerTimestamp{}, Value::Kind::ServerTimestamp},
        {"list", List{1, "two", 3.0, List{}}, Value::Kind::List},
        {"map", Map{{"b", 1}, {"a", Map{{"$timestamp", "not a tag"}}}, {"$$x", true}}, Value::Kind::Map},
    };
    for (const auto& c : cases) {
        // Going through dump and parse tests the written text too, not just the JSON object in
        // memory.
        const Value back = fromJson(nlohmann::ordered_json::parse(toJson(c.value).dump()));
        EXPECT_EQ(back.kind(), c.kind) << c.name;
        EXPECT_EQ(back, c.value) << c.name;
    }
}

TEST(Value, NaNStaysADouble) {
    const Value back = fromJson(toJson(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_EQ(back.kind(), Value::Kind::Double);
    // NaN is unequal to itself, so a comparison with the original value would fail even when the
    // result is right.
    EXPECT_TRUE(std::isnan(*back.get<double>()));
}

TEST(Value, IntegerAndDoubleAreDistinctKindsWithEqualValues) {
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value(2).kind(), Value(2.0).kind());
    // The decimal point is what keeps the two kinds apart in the stored text.
    EXPECT_EQ(toJson(Value(2.0)).dump(), "2.0");
    EXPECT_EQ(toJson(Value(2)).dump(), "2");
    EXPECT_FALSE(Value(true) == Value(1));
    EXPECT_FALSE(Value("1") == Value(1));
}

TEST(Value, MapKeepsInsertionOrderAndNullIsNotMissing) {
    Map map{{"zeta", 1}, {"alpha", Value()}};
    map.set("mid", 2);
    // Setting an existing key changes its value in place, so "zeta" stays first while the new key
    // "mid" goes last.
    map.set("zeta", 3);
    QStringList keys;
    for (const auto& [key, value] : map)
        keys << key;
    EXPECT_EQ(keys, (QStringList{"zeta", "alpha", "mid"}));
    EXPECT_TRUE(map.contains("alpha"));
    EXPECT_TRUE(map["alpha"].isNull());
    EXPECT_FALSE(map.contains("missing"));
    EXPECT_EQ(encodeDocument(map), R"({"zeta":3,"alpha":null,"mid":2})");
    EXPECT_EQ(decodeDocument(encodeDocument(map)), map);
}

TEST(Value, StoredTextThatIsNotAValueIsRefused) {
    // An object with a tag must hold that tag alone and content of the fitting type. The number is
    // 2^64 - 1, beyond a signed 64-bit integer.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"unknown tag", R"({"$blob": "AAAA"})"},
        {"timestamp of text", R"({"$timestamp": "yesterday"})"},
        {"tag among keys", R"({"$timestamp": 1, "other": 2})"},
        {"too large", "18446744073709551615"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_THROW(fromJson(nlohmann::ordered_json::parse(text)), CloudError) << name;
    EXPECT_THROW(decodeDocument("not json"), CloudError);
    EXPECT_THROW(decodeDocument("[1, 2]"), CloudError);
}

TEST(Value, AStoredDocumentTooDeepOrNotAMapIsDataLossNotACrash) {
    // 200,000 nested lists could exhaust the call stack of a reader that recurses without a limit.
    // The other text is a valid value, a timestamp, but a document has to be a map.
    std::string deep = R"({"list":)";
    deep += std::string(200'000, '[') + std::string(200'000, ']') + "}";
    for (const QByteArray& text : {QByteArray::fromStdString(deep), QByteArray(R"({"$timestamp": 5})")}) {
        try {
            decodeDocument(text);
            ADD_FAILURE() << "decoded " << text.left(30).toStdString();
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), "data-loss");
        }
    }
}

TEST(Value, LargeMapsKeepTheirOrderThroughTheStoredForm) {
    Map map;
    // The numbers in the keys fall as i rises, from "$k999" and "k998" onwards, so a map that
    // sorted its keys would show. Every seventh key starts with "$".
    for (int i = 0; i < 1000; ++i)
        map.set((i % 7 == 0 ? "$k" : "k") + QString::number(999 - i), i);
    const Map back = decodeDocument(encodeDocument(map));
    // This must be an ASSERT: the loop below advances the second iterator without checking for its
    // end.
    ASSERT_EQ(back.size(), 1000);
    auto theirs = back.begin();
    for (const auto& [key, value] : map) {
        EXPECT_EQ(theirs->first, key);
        EXPECT_EQ(theirs->second, value);
        ++theirs;
    }
    // For a repeated key the last value wins but the first position stays.
    EXPECT_EQ(Map::fromEntries({{"a", 1}, {"b", 2}, {"a", 3}}), (Map{{"a", 3}, {"b", 2}}));
}
