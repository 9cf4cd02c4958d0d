/*
 * Checks the time-based one-time codes used as a second sign-in factor, from secret to accepted
 * code. Times are passed in as Unix seconds, so the results do not depend on the clock. A code is
 * computed from key and time, and matchingStep takes it back to the 30-second step it belongs to;
 * the remaining tests cover the base32 secret and the address that carries it to an authenticator
 * app.
 */
#include "cloud/Totp.h"
#include "cloud/CloudError.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace cloud;

namespace {
// The SHA-1 key of the RFC 6238 test vectors, "12345678901234567890".
const QByteArray rfcKey("12345678901234567890");
} // namespace

TEST(Totp, GivesTheRfc6238CodesForSha1) {
    struct Vector {
        qint64 time;
        const char* code;
    };
    // 1111111109 and 1111111111 lie on either side of a step border: 1111111110 / 30 = 37037037
    // exactly. The last time exceeds 32 bits. Codes are text, so "07081804" keeps its leading
    // zero.
    const Vector vectors[] = {
        {59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
        {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"},
    };
    for (const Vector& v : vectors) {
        EXPECT_EQ(Totp::code(rfcKey, v.time, 8), v.code) << v.time;
        // Six digits are the last six of the eight.
        EXPECT_EQ(Totp::code(rfcKey, v.time), QString(v.code).right(6)) << v.time;
    }
}

TEST(Totp, AcceptsOneStepOfDriftEitherWayAndNoMore) {
    const qint64 now = 1111111111;
    // The division drops the remainder: now is one second into step 37037037.
    const qint64 step = now / 30;
    for (int offset : {-1, 0, 1}) {
        const QString code = Totp::code(rfcKey, (step + offset) * 30);
        // The result is the step the code was made for, not the current one, so a late code gives
        // step - 1.
        EXPECT_EQ(Totp::matchingStep(rfcKey, code, now), step + offset) << offset;
    }
    for (int offset : {-2, 2}) {
        const QString code = Totp::code(rfcKey, (step + offset) * 30);
        // Codes of different steps can be equal by chance. Accepting such a code is correct, so
        // the check is left out then.
        const bool collides = code == Totp::code(rfcKey, now) || code == Totp::code(rfcKey, now - 30) ||
                              code == Totp::code(rfcKey, now + 30);
        if (!collides) {
            EXPECT_FALSE(Totp::matchingStep(rfcKey, code, now)) << offset;
        }
    }
    // An empty code, one digit too few, one too many, and the right length without digits.
    for (const QString& bad : {QString(), QString("12345"), QString("1234567"), QString("abcdef")})
        EXPECT_FALSE(Totp::matchingStep(rfcKey, bad, now)) << bad.toStdString();
}

TEST(Totp, SecretsAreRandomBase32KeysOfTwentyBytes) {
    const QString first = Totp::generateSecret();
    const QString second = Totp::generateSecret();
    EXPECT_NE(first, second);
    // Base32 carries 5 bits a character, so 20 bytes, or 160 bits, fill exactly 32 characters
    // without padding.
    EXPECT_EQ(first.size(), 32);
    EXPECT_EQ(Totp::decodeSecret(first).size(), 20);
    // The RFC key in base32, typed in lower case with blanks.
    EXPECT_EQ(Totp::decodeSecret("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"), rfcKey);
    try {
        Totp::decodeSecret("not base32!");
        FAIL() << "accepted";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "invalid-argument");
        // The message must not repeat the input, because what is decoded here is normally a
        // secret.
        EXPECT_FALSE(e.message().contains("base32!"));
    }
}

TEST(Totp, SetupAddressEncodesLabelAndIssuer) {
    const QString url = Totp::setupUrl("GEZDGNBV", "ann+staff@velmora.example", "Velmora Staff & Co");
    // Blanks become %20, and the & becomes %26, as a bare one would end the issuer parameter after
    // "Staff". The colon between issuer and account stays plain.
    EXPECT_EQ(url, "otpauth://totp/Velmora%20Staff%20%26%20Co:ann%2Bstaff%40velmora.example"
                   "?secret=GEZDGNBV&issuer=Velmora%20Staff%20%26%20Co");
    const QUrl parsed(url);
    EXPECT_EQ(parsed.scheme(), "otpauth");
    EXPECT_EQ(parsed.host(), "totp");
    EXPECT_EQ(QUrlQuery(parsed).queryItemValue("issuer", QUrl::FullyDecoded), "Velmora Staff & Co");
    EXPECT_EQ(QUrlQuery(parsed).queryItemValue("secret"), "GEZDGNBV");
}
