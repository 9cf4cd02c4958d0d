/*
 * Checks the helpers that take typed values out of a document map. They share one rule: a missing
 * or null key gives the default, and a value of another kind throws RecordTypeError. coerceDouble
 * is the lenient exception, turning whatever it is given into a number, with 0 when nothing usable
 * is left.
 */
#include "records/MapReader.h"

#include "cloud/Clock.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace cloud;
using namespace records;

TEST(MapReader, MissingAndNullTakeTheDefaultAndWrongKindsFail) {
    const Map map{{"name", "Ana"}, {"none", Value()}, {"flag", true}, {"count", 3.7}, {"when", Timestamp{5000}},
                  {"later", ServerTimestamp{}}};
    EXPECT_EQ(readText(map, "name"), "Ana");
    EXPECT_EQ(readText(map, "none", "fallback"), "fallback");
    EXPECT_EQ(readText(map, "missing", "fallback"), "fallback");
    EXPECT_TRUE(readBool(map, "flag", false));
    // An integer read accepts a fractional number and cuts it, so 3.7 gives 3.
    EXPECT_EQ(readInteger(map, "count", 0), 3);
    // Timestamps count microseconds and QDateTime milliseconds, so 5000 becomes 5.
    EXPECT_EQ(readOptionalDate(map, "when")->toMSecsSinceEpoch(), 5);
    // A server time still to be filled in is not a wrong kind; it reads as no date.
    EXPECT_FALSE(readOptionalDate(map, "later"));

    FixedClock fixed(1'700'000'000'000'000);
    // Declared after the clock it installs, so it is destroyed first and never outlives that
    // clock.
    ScopedClock installed(fixed);
    EXPECT_EQ(readDate(map, "missing").toMSecsSinceEpoch(), 1'700'000'000'000);

    const std::vector<std::pair<const char*, std::function<void()>>> wrong = {
        {"text from bool", [&] { readText(map, "flag"); }},
        {"bool from text", [&] { readBool(map, "name", false); }},
        {"number from text", [&] { readNumber(map, "name", 0); }},
        {"date from number", [&] { readDate(map, "count"); }},
        {"list from text", [&] { readList(map, "name"); }},
        {"map from bool", [&] { readMap(map, "flag"); }},
    };
    for (const auto& [name, read] : wrong)
        EXPECT_THROW(read(), RecordTypeError) << name;
}

TEST(MapReader, TextListsAreCheckedWhenReadAndMapEntriesSkipOthers) {
    const Map map{{"tags", List{"a", "b"}}, {"mixed", List{"a", 1}}, {"entries", List{Map{{"k", 1}}, "x", 2}}};
    EXPECT_EQ(readTextList(map, "tags"), (QStringList{"a", "b"}));
    EXPECT_THROW(readTextList(map, "mixed"), RecordTypeError);
    // Only the one map in the list is kept; the text and the number are passed over without an
    // error, unlike in a text list.
    EXPECT_EQ(readMapEntries(map, "entries").size(), 1u);
}

TEST(MapReader, CoerceDoubleKeepsOnlyDigitsAndPoints) {
    // The minus sign is dropped, so "-40" gives 40, and the comma too, so " 1,250.50 " gives
    // 1250.5. "1.2.3" keeps both points, is no number and gives 0. The digits of a list run
    // together: 1 and 2 give 12.
    const std::vector<std::pair<Value, double>> cases = {
        {Value(12), 12},          {Value(2.5), 2.5},       {Value(" 1,250.50 "), 1250.5}, {Value("GBP 900"), 900},
        {Value("-40"), 40},       {Value("abc"), 0},       {Value("1.2.3"), 0},          {Value(true), 0},
        {Value(), 0},             {Value(""), 0},          {Value(cloud::List{1, 2}), 12},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_DOUBLE_EQ(coerceDouble(input), expected) << toText(input).toStdString();
}
