/*
 * Checks the CBOR form in which values cross the wire. encodeValue and decodeValue handle a whole
 * buffer, while writeValue and readValue handle one value inside a larger message. Valid values
 * must come back exactly, a table pins the bytes, and malformed input must be refused as
 * "invalid-argument" with a message naming the reason. Depth is limited on the wire separately
 * from documents, and a caller can have the server-time placeholder refused while decoding.
 */
#include "cloud/Wire.h"
#include "cloud/CloudError.h"
#include "cloud/Documents.h"
#include "cloud/Value.h"

#include "SameExactly.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cloud;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// The refusal's message, after checking its code; "decoded" when the bytes were accepted.
QString refusal(const QByteArray& bytes, Placeholder placeholder = Placeholder::Allowed) {
    try {
        decodeValue(bytes, placeholder);
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "invalid-argument");
        return e.message();
    }
    // None of the expected message fragments occurs in this word, so bytes that were wrongly
    // accepted fail the comparison.
    return "decoded";
}

// 0x81 is the CBOR header of a list with one item, so each level costs one byte: three levels
// around the default integer 0 are 81 81 81 00.
QByteArray nestedLists(int levels, const QByteArray& inner = hex("00")) {
    return QByteArray(levels, '\x81') + inner;
}

// Built from the inside out, this is the value that nestedLists describes in bytes for the same
// number of levels.
Value nestedValue(int levels, Value inner = 0) {
    for (int i = 0; i < levels; ++i)
        inner = List{std::move(inner)};
    return inner;
}

// A map of more than a few keys, so the reader's duplicate check meets the large-map path.
QByteArray largeMapRepeating(const QString& repeated) {
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    // The announced size must match what follows: the 20 keys k0 to k19 and the repeated one.
    writer.startMap(21);
    for (int i = 0; i < 20; ++i) {
        writer.append(QStringLiteral("k%1").arg(i));
        writer.append(qint64(i));
    }
    writer.append(repeated);
    writer.append(true);
    writer.endMap();
    return bytes;
}

} // namespace

TEST(Wire, EveryValueComesBackWithItsKindsAndKeyOrder) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    Map large;
    // The numbers in the keys fall while i rises, so sorting would show, and every ninth key
    // begins with "$". Odd i give integers and even i give doubles such as 0.5, so the kinds
    // alternate.
    for (int i = 0; i < 100; ++i)
        large.set((i % 9 == 0 ? "$k" : "k") + QString::number(99 - i), i % 2 ? Value(i) : Value(i + 0.5));

    // The integer sizes sit on the borders where CBOR needs a longer header: 23 fits into the
    // first byte, 24 takes one more, 256 takes two and 65536 four. Negative numbers are stored as
    // -1 - n, so -24 still fits into one byte and -25 does not.
    const std::vector<std::pair<const char*, Value>> cases = {
        {"null", Value()},
        {"true", true},
        {"false", false},
        {"integer one", 1},
        {"double one", 1.0},
        {"one and one point zero", List{1, 1.0, Map{{"i", 1}, {"d", 1.0}}}},
        {"beyond double precision", qint64(9007199254740993)},
        {"int64 min", std::numeric_limits<qint64>::min()},
        {"int64 max", std::numeric_limits<qint64>::max()},
        {"integer sizes", List{0, 23, 24, 255, 256, 65535, 65536, qint64(4294967296), -1, -24, -25, -257}},
        {"1e16", 1e16},
        {"fraction", 0.1},
        {"negative zero", -0.0},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"infinities", List{infinity, -infinity}},
        {"smallest and largest doubles",
         List{std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()}},
        {"empty text", QString()},
        {"non-ASCII text", QString::fromUtf8("Zoë ✓ 日本 😀")},
        {"text with a NUL", QString::fromUtf8("a\0b", 3)},
        {"timestamp", Timestamp{1765800000123456}},
        {"timestamps at the edges",
         List{Timestamp{-1}, Timestamp{0}, Timestamp{std::numeric_limits<qint64>::min()}}},
        {"placeholder", ServerTimestamp{}},
        {"null is not a missing key", Map{{"present", Value()}}},
        {"dollar keys", Map{{"$timestamp", 5}, {"$$x", "y"}, {"$", true}, {"$serverTimestamp", Map{}}}},
        {"key order", Map{{"zeta", 1}, {"alpha", 2}, {"mid", 3}}},
        {"large map order", large},
        {"empty containers", List{List{}, Map{}}},
        {"nested", List{1, "two", List{List{}},
                        Map{{"k", List{Timestamp{7}, ServerTimestamp{}, Map{{"x", Value()}}}}}}},
    };
    for (const auto& [name, value] : cases) {
        const Value back = decodeValue(encodeValue(value));
        // Plain equality would not do: it treats 1 and 1.0 as equal, and -0.0 and 0.0, while NaN
        // differs from itself.
        EXPECT_TRUE(sameExactly(back, value)) << name << ": " << toText(back).toStdString();
    }
}

TEST(Wire, EncodingsArePinnedToTheBytes) {
    // 1000 is the header 19 and then 03e8. The smallest int64 is stored as -1 - n = 2^63 - 1,
    // hence 3b7fffffffffffffff. 1.0 keeps all eight bytes instead of a shorter float. Timestamps
    // and the placeholder are tagged values, one holding an integer and the other null. The last
    // map shows that "b" stays before "$a" and that "$" is not escaped.
    const std::vector<std::pair<Value, const char*>> cases = {
        {1, "01"},
        {-1, "20"},
        {1000, "1903e8"},
        {std::numeric_limits<qint64>::max(), "1b7fffffffffffffff"},
        {std::numeric_limits<qint64>::min(), "3b7fffffffffffffff"},
        {1.0, "fb3ff0000000000000"},
        {-0.0, "fb8000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "fb7ff8000000000000"},
        {-std::numeric_limits<double>::infinity(), "fbfff0000000000000"},
        {Value(), "f6"},
        {true, "f5"},
        {false, "f4"},
        {QString::fromUtf8("é"), "62c3a9"},
        {Timestamp{1}, "da56454c0101"},
        {Timestamp{-2}, "da56454c0121"},
        {ServerTimestamp{}, "da56454c02f6"},
        {List{1, "a"}, "82016161"},
        {List{}, "80"},
        {Map{}, "a0"},
        {Map{{"b", 1}, {"$a", 2}}, "a261620162246102"},
    };
    for (const auto& [value, expected] : cases) {
        const QByteArray bytes = hex(expected);
        EXPECT_EQ(encodeValue(value).toHex(), bytes.toHex()) << toText(value).toStdString();
        // The same table is read backwards, so the decoder is tied to these bytes too and not just
        // to its own encoder.
        EXPECT_TRUE(sameExactly(decodeValue(bytes), value)) << expected;
    }
}

TEST(Wire, HostileBytesAreRefusedAsInvalidArguments) {
    // Sizes are judged against the bytes that are left: 830000 announces three items with two
    // bytes remaining, and an item takes at least one. The count 2^32 would look like 0 if cut to
    // 32 bits. 3b8000000000000000 stands for -1 - 2^63, one below the smallest int64. The lists
    // and maps of 100,000 levels must meet the depth limit before recursion can use up the stack.
    const std::vector<std::tuple<const char*, QByteArray, const char*>> cases = {
        {"empty", QByteArray(), "cut short"},
        {"reserved header", hex("1c"), "not a valid"},
        {"lone break", hex("ff"), "not a valid"},
        {"truncated double", hex("fb3ff0"), "cut short"},
        {"list missing an item", hex("826161"), "cut short"},
        {"map missing a value", hex("a16161"), "cut short"},
        {"list cut after an integer", hex("821805"), "cut short"},
        {"tag without content", hex("da56454c01"), "cut short"},
        {"trailing byte", hex("0100"), "more than one"},
        {"trailing garbage", hex("80ff"), "more than one"},
        {"invalid byte", hex("61ff"), "UTF-8"},
        {"overlong form", hex("62c0af"), "UTF-8"},
        {"surrogate", hex("63eda080"), "UTF-8"},
        {"cut sequence", hex("62e282"), "UTF-8"},
        {"key not UTF-8", hex("a161ff01"), "UTF-8"},
        {"integer 2^63", hex("1b8000000000000000"), "64 bits"},
        {"integer -2^63-1", hex("3b8000000000000000"), "64 bits"},
        {"integer -2^64", hex("3bffffffffffffffff"), "64 bits"},
        {"timestamp beyond 64 bits", hex("da56454c011bffffffffffffffff"), "64 bits"},
        {"integer key", hex("a10101"), "key must be text"},
        {"null key", hex("a1f601"), "key must be text"},
        {"list key", hex("a1810001"), "key must be text"},
        {"repeated key", hex("a2616101616102"), "repeats"},
        {"repeated key in a large map", largeMapRepeating("k3"), "repeats"},
        {"indefinite list", hex("9f01ff"), "indefinite"},
        {"indefinite map", hex("bf616101ff"), "indefinite"},
        {"indefinite text", hex("7f6161ff"), "indefinite"},
        {"indefinite key", hex("a17f6161ff01"), "indefinite"},
        {"half float", hex("f93c00"), "64-bit float"},
        {"single float", hex("fa3f800000"), "64-bit float"},
        {"byte string", hex("4161"), "unsupported"},
        {"empty byte string", hex("40"), "unsupported"},
        {"undefined", hex("f7"), "unsupported"},
        {"simple value 16", hex("f0"), "unsupported"},
        {"simple value 255", hex("f8ff"), "unsupported"},
        {"date text tag", hex("c06161"), "unknown tag"},
        {"epoch tag", hex("c101"), "unknown tag"},
        {"tag below ours", hex("da56454c0001"), "unknown tag"},
        {"tag above ours", hex("da56454c03f6"), "unknown tag"},
        {"timestamp of text", hex("da56454c016161"), "must hold an integer"},
        {"timestamp of a double", hex("da56454c01fb3ff0000000000000"), "must hold an integer"},
        {"timestamp of a timestamp", hex("da56454c01da56454c0101"), "must hold an integer"},
        {"placeholder of true", hex("da56454c02f5"), "must hold null"},
        {"list claiming 2^60 items", hex("9b100000000000000000"), "claims more"},
        {"list claiming 2^32 items", hex("9b000000010000000000"), "claims more"},
        {"list claiming one item too many", hex("830000"), "claims more"},
        {"map claiming 2^60 entries", hex("bb10000000000000006161"), "claims more"},
        {"text claiming 2^60 bytes", hex("7b100000000000000061"), "claims more"},
        {"deep list", nestedLists(100'000), "levels deep"},
        {"deep list never closed", QByteArray(100'000, '\x81'), "levels deep"},
        {"deep map", hex("a16161").repeated(100'000) + hex("00"), "levels deep"},
        {"one level too deep", nestedLists(maximumWireDepth + 1), "levels deep"},
    };
    // Comparing the message matters because every refusal carries the same code; a case refused
    // for the wrong reason fails here.
    for (const auto& [name, bytes, fragment] : cases)
        EXPECT_TRUE(refusal(bytes).contains(fragment)) << name << ": " << refusal(bytes).toStdString();
}

TEST(Wire, NestingStopsAtTheWireDepthAndLeavesDocumentsToTheirOwnCheck) {
    // The document below is a map around maximumDocumentDepth + 1 lists, so it has
    // maximumDocumentDepth + 2 levels. The wire must allow at least that many, or its own limit
    // would refuse the value first.
    static_assert(maximumWireDepth > maximumDocumentDepth + 1);
    // The limit is inclusive, and the encoder keeps to the same one, so what it writes can be read
    // back.
    EXPECT_TRUE(sameExactly(decodeValue(nestedLists(maximumWireDepth)), nestedValue(maximumWireDepth)));
    EXPECT_TRUE(
        sameExactly(decodeValue(encodeValue(nestedValue(maximumWireDepth))), nestedValue(maximumWireDepth)));
    try {
        encodeValue(nestedValue(maximumWireDepth + 1));
        ADD_FAILURE() << "encoded a value deeper than the wire allows";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "invalid-argument");
    }

    // One level deeper than a document may hold still crosses the wire; the document check refuses it.
    const Value document = Map{{"data", nestedValue(maximumDocumentDepth + 1)}};
    const Value back = decodeValue(encodeValue(document));
    ASSERT_TRUE(sameExactly(back, document));
    try {
        checkDocumentDepth(*back.get<Map>());
        ADD_FAILURE() << "a document too deep passed its check";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "invalid-argument");
        // Both depth checks give the same code; the word "document" shows that it was the
        // document's check that refused.
        EXPECT_TRUE(e.message().contains("document")) << e.message().toStdString();
    }
}

TEST(Wire, ThePlaceholderIsRefusedWhereOnlyRealValuesBelong) {
    // The placeholder sits in a map inside a list, so a check of the outermost value alone would
    // miss it.
    const Value nested = List{1, Map{{"at", ServerTimestamp{}}}};
    for (const Value& value : {Value(ServerTimestamp{}), nested}) {
        // Encoding accepts the placeholder; it is the reader's argument that decides whether it
        // may appear.
        const QByteArray bytes = encodeValue(value);
        EXPECT_TRUE(refusal(bytes, Placeholder::Refused).contains("placeholder"))
            << toText(value).toStdString();
        EXPECT_TRUE(sameExactly(decodeValue(bytes, Placeholder::Allowed), value));
    }
    // A key that is merely spelled "$serverTimestamp" is ordinary data, since the real placeholder
    // is marked by a tag and not by a key.
    const Value real = List{Timestamp{5}, Value(), Map{{"$serverTimestamp", true}}};
    EXPECT_TRUE(sameExactly(decodeValue(encodeValue(real), Placeholder::Refused), real));
}

TEST(Wire, ValuesTravelInsideLargerMessages) {
    const Value value = Map{{"where", List{"a", 2.0}}, {"at", Timestamp{42}}};
    QByteArray message;
    {
        QCborStreamWriter writer(&message);
        // The value written by writeValue counts as one of the three announced items, however much
        // it holds.
        writer.startArray(3);
        writer.append(QStringLiteral("query"));
        writeValue(writer, value);
        writer.append(qint64(7));
        writer.endArray();
    }
    QCborStreamReader reader(message);
    ASSERT_TRUE(reader.isArray());
    ASSERT_TRUE(reader.enterContainer());
    ASSERT_TRUE(reader.isString());
    EXPECT_EQ(reader.readString().data, "query");
    // QCborStreamReader hands out text in chunks. This second call meets the end of the string and
    // moves the reader on to the next item; without it readValue would start in the wrong place.
    reader.readString();
    EXPECT_TRUE(sameExactly(readValue(reader, message.size()), value));
    // The reader is left on the next item of the message.
    ASSERT_TRUE(reader.isUnsignedInteger());
    EXPECT_EQ(reader.toInteger(), 7);
    reader.next();
    EXPECT_FALSE(reader.hasNext());
    EXPECT_TRUE(reader.leaveContainer());

    // A value cut off inside its message is refused like a whole buffer.
    QCborStreamReader cut(message.left(message.size() - 4));
    // The message ends with the timestamp da 56 45 4c 01 18 2a and the integer 07. Dropping four
    // bytes cuts it after 4c, in the middle of the timestamp's tag, so the text before the value
    // still reads normally.
    cut.enterContainer();
    cut.readString();
    cut.readString();
    // The size passed along is that of the shortened buffer, not of the full message.
    EXPECT_THROW(readValue(cut, message.size() - 4), CloudError);
}
