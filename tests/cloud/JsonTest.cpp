/*
 * Checks how the parser treats nesting depth, text that is not one JSON value, repeated keys and
 * number kinds. Refused text goes through a helper that turns the thrown JsonError into its
 * reason, so the cases compare reasons. Accepted text is checked on the parsed value and on what
 * it dumps back to.
 */
#include "cloud/Json.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <string>

using namespace cloud;

namespace {

// Repeats open and close depth times around inner: nested(2, "[", "]") gives "[[1]]".
std::string nested(int depth, const char* open, const char* close, const std::string& inner = "1") {
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

// A text that parses records a failure here, so the Malformed returned afterwards cannot make an
// expectation of Malformed pass unnoticed.
JsonError::Reason refusal(const std::string& text) {
    try {
        parseJson(QByteArrayView(text.data(), qsizetype(text.size())));
    } catch (const JsonError& e) {
        return e.reason();
    }
    ADD_FAILURE() << "parsed " << text.substr(0, 40);
    return JsonError::Reason::Malformed;
}

} // namespace

TEST(Json, NestingDeeperThanTheLimitStopsTheParse) {
    // The number in the middle is no level of its own: exactly maximumJsonDepth containers still
    // parse, one more does not.
    EXPECT_TRUE(parseJson(QByteArray::fromStdString(nested(maximumJsonDepth, "[", "]"))).is_array());
    EXPECT_TRUE(parseJson(QByteArray::fromStdString(nested(maximumJsonDepth, "{\"a\":", "}"))).is_object());
    EXPECT_EQ(refusal(nested(maximumJsonDepth + 1, "[", "]")), JsonError::Reason::TooDeep);
    // Far deeper than a stack could take, under an accepted key and followed by more members.
    EXPECT_EQ(refusal("{\"data\":" + nested(100'000, "[", "]") + ",\"x\":1}"), JsonError::Reason::TooDeep);
    // Each repetition opens an object and a list, so this is 200,000 levels of mixed kinds.
    EXPECT_EQ(refusal(nested(100'000, "{\"a\":[", "]}")), JsonError::Reason::TooDeep);
    // Unclosed nesting is too deep before it is malformed.
    EXPECT_EQ(refusal(std::string(200'000, '[')), JsonError::Reason::TooDeep);
}

TEST(Json, TextThatIsNotOneJsonValueIsMalformed) {
    for (const char* text : {"", "not json", "{\"a\":}", "[1, 2", "{} {}", "[1] x", "{\"a\" 1}"})
        EXPECT_EQ(refusal(text), JsonError::Reason::Malformed) << text;
}

TEST(Json, KeepsKeyOrderAndLetsARepeatedKeyWinInThePlaceOfTheFirst) {
    const auto small = parseJson(R"({"b": 1, "a": {"x": [true, null, 2.5]}, "b": "two"})");
    EXPECT_EQ(small.dump(), R"({"b":"two","a":{"x":[true,null,2.5]}})");

    // Large objects find repeated keys through a hash; the result is the same.
    std::string text = "{";
    // Every round leaves a trailing comma, which the two repeated keys appended below need.
    for (int i = 0; i < 40; ++i)
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k3\":\"again\",\"k39\":\"last\"}";
    const auto large = parseJson(QByteArray::fromStdString(text));
    // 42 members were written, and the two repeats replaced earlier ones.
    ASSERT_EQ(large.size(), 40u);
    EXPECT_EQ(large.begin().key(), "k0");
    EXPECT_EQ(large["k3"], "again");
    EXPECT_EQ(large["k39"], "last");
    EXPECT_EQ(std::next(large.begin(), 3).key(), "k3");
    // The first and last finds agree only when the key was written out once.
    EXPECT_EQ(large.dump().find("\"k3\""), large.dump().rfind("\"k3\""));
}

TEST(Json, NumbersKeepTheirKinds) {
    // The third number is 2^64 - 1, which no signed 64-bit integer holds.
    const auto value = parseJson(R"([1, -2, 18446744073709551615, 1.0])");
    EXPECT_TRUE(value[0].is_number_unsigned());
    EXPECT_TRUE(value[1].is_number_integer());
    EXPECT_TRUE(value[2].is_number_unsigned());
    EXPECT_TRUE(value[3].is_number_float());
    EXPECT_EQ(value.dump(), "[1,-2,18446744073709551615,1.0]");
}
