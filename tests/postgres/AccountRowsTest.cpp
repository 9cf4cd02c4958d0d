/*
 * Holds the SQLite and the PostgreSQL implementation of AccountRows to the same expectations about
 * accounts, sign-ins, failure limits, password resets and second factors. The fixture is built
 * anew for each case and engine, stores one account and hands out rows through call(), which picks
 * the engine from the test parameter. Cases often spread their steps over several call()s, so that
 * later ones read what earlier ones left in the database. Time stands still until a case moves the
 * fixed clock, which lets the limits be tested to the microsecond.
 */
#include "PostgresEngineTest.h"

#include "cloud/Accounts.h"
#include "cloud/Clock.h"
#include "cloud/Sqlite.h"
#include "cloud/SqliteRows.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace cloud;

namespace {

// In microseconds, the unit of the clock; LL makes the product 64 bits wide from the first factor
// on.
constexpr qint64 minute = 60LL * 1000 * 1000;

// Every case runs on the account rows of the embedded engine (SQLite in a temporary folder) and on
// PostgreSQL's: both must behave as the interface says.
class AccountRowsOfBothEngines : public ::testing::TestWithParam<const char*> {
protected:
    // The members are built before this body runs, so the fixed clock is already installed when
    // the account is inserted. The SQLite tables are made for both parameters and must exist
    // before the first call().
    AccountRowsOfBothEngines() {
        DocumentStore::createSchema(sqlite_);
        SqliteRows::createSchema(sqlite_);
        ann = call([](AccountRows& rows) { return rows.insertAccount("ann@example.com", "ann's hash", true, "Ann"); });
    }

    // The work with the rows of one call of the engine under test.
    template <class Work>
    auto call(const Work& work) -> std::invoke_result_t<const Work&, AccountRows&> {
        // Comparing with a std::string compares the text; two const char pointers would compare
        // addresses.
        if (GetParam() == std::string("embedded")) {
            // The rows object lives for one call, so whatever a later call finds must have come
            // from the database.
            SqliteRows rows(sqlite_, store_);
            return work(static_cast<AccountRows&>(rows));
        }
        // The cast gives the work the same type as in the embedded branch, so a case can use only
        // what the interface offers.
        return postgres_.call([&](postgres::PostgresRows& rows) { return work(static_cast<AccountRows&>(rows)); });
    }
    AccountRecord insert(const QString& email) {
        return call([&](AccountRows& rows) { return rows.insertAccount(email, "hash", false, ""); });
    }
    // Holds the recorded attempt's number, which forgetAttempt() takes, or nothing once the
    // address is at its limit.
    std::optional<qint64> attempt(const QString& email) {
        return call([&](AccountRows& rows) {
            return rows.recordAttempt(email, Accounts::maximumFailures, Accounts::failureWindowMicros);
        });
    }
    // Attempts until the address reaches its limit: how many were recorded.
    int attemptsLeft(const QString& email) {
        int recorded = 0;
        // The attempts stay recorded, so the address is at its limit afterwards. The second
        // condition ends the loop for an engine that never refuses: it then returns
        // maximumFailures + 1, which fails the comparison instead of hanging.
        while (attempt(email) && recorded <= Accounts::maximumFailures)
            ++recorded;
        return recorded;
    }
    bool requestReset(const QString& email) {
        return call([&](AccountRows& rows) { return rows.recordResetRequest(email, minute); });
    }

    // Declared ahead of the object that installs it and of the databases, so it is built before
    // them and destroyed after them.
    FixedClock clock{1'700'000'000'000'000};
    ScopedClock installed{clock};

private:
    // Members are destroyed in reverse order, so the connection closes before its folder is
    // deleted; likewise the PostgreSQL engine goes before its test database.
    QTemporaryDir folder_;
    SqliteConnection sqlite_{folder_.filePath("accounts.db")};
    DocumentStore store_;
    PostgresTestDatabase database_;
    postgres::PostgresEngine postgres_{database_.connectionString()};

protected:
    AccountRecord ann;
};

INSTANTIATE_TEST_SUITE_P(, AccountRowsOfBothEngines, ::testing::Values("embedded", "postgres"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace

TEST_P(AccountRowsOfBothEngines, AnAccountIsFoundByItsAddress) {
    // The uid is made by the engine, not passed in, so both must agree on its form: 28 lower-case
    // hexadecimal digits.
    EXPECT_EQ(ann.uid.size(), 28);
    EXPECT_EQ(ann.displayName, "Ann");
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{28}$").match(ann.uid).hasMatch());
    EXPECT_TRUE(ann.staff);
    EXPECT_FALSE(ann.verified);
    call([&](AccountRows& rows) {
        const auto found = rows.passwordOf("ann@example.com");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->first.uid, ann.uid);
        EXPECT_EQ(found->second, "ann's hash");
        EXPECT_TRUE(rows.markVerified("ann@example.com"));
        rows.setDisplayName(ann.uid, "Ann B");
        const auto changed = rows.findAccount("ann@example.com");
        ASSERT_TRUE(changed);
        EXPECT_TRUE(changed->verified);
        EXPECT_EQ(changed->displayName, "Ann B");
        // Addresses are compared exactly; any folding of case has to happen before the rows are
        // asked.
        EXPECT_FALSE(rows.findAccount("ANN@example.com"));
    });
}

TEST_P(AccountRowsOfBothEngines, AnUnknownAddressFindsAndChangesNothing) {
    call([](AccountRows& rows) {
        const QString nobody = "nobody@example.com";
        EXPECT_FALSE(rows.findAccount(nobody));
        EXPECT_FALSE(rows.passwordOf(nobody));
        EXPECT_FALSE(rows.replacePassword(nobody, "hash"));
        EXPECT_FALSE(rows.markVerified(nobody));
        EXPECT_FALSE(rows.deleteAccount(nobody));
        EXPECT_FALSE(rows.findSession("no such token hash"));
        EXPECT_FALSE(rows.sessionExists("no such token hash"));
    });
    // Only the fixture's account is left, so none of the calls above created a row.
    EXPECT_EQ(call([](AccountRows& rows) { return rows.accounts(); }).size(), 1u);
}

TEST_P(AccountRowsOfBothEngines, AnAddressHoldsOneAccountAndAStepGoesOnAfterARefusal) {
    call([](AccountRows& rows) {
        // PostgreSQL normally refuses every further statement of a transaction after one has
        // failed. The refused insert must therefore be undone on its own, so that the two inserts
        // after it still work and are kept.
        rows.atomically([&] {
            EXPECT_EQ(failureCodeOf([&] { rows.insertAccount("ann@example.com", "other hash", false, "Other"); }),
                      "email-already-in-use");
            rows.insertAccount("ann.b@example.com", "hash", false, "");
            rows.insertAccount("zed@example.com", "hash", false, "");
        });
    });
    QStringList addresses;
    for (const AccountRecord& account : call([](AccountRows& rows) { return rows.accounts(); }))
        addresses << account.email;
    // By the bytes of the address: "." before "@".
    EXPECT_EQ(addresses, (QStringList{"ann.b@example.com", "ann@example.com", "zed@example.com"}));
    // The refused insert must not have replaced the first account's password.
    EXPECT_EQ(call([](AccountRows& rows) { return rows.passwordOf("ann@example.com"); })->second,
              "ann's hash");
}

TEST_P(AccountRowsOfBothEngines, SignInsNameTheirAccountAndSecondFactor) {
    call([&](AccountRows& rows) {
        // An empty second factor marks a sign-in made without one, and it must come back as empty
        // text.
        rows.insertSession("token-1", ann.uid, "");
        rows.insertSession("token-2", ann.uid, "factor-1");
    });
    call([&](AccountRows& rows) {
        const auto first = rows.findSession("token-1");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->account.email, "ann@example.com");
        EXPECT_EQ(first->secondFactorUid, "");
        EXPECT_EQ(rows.findSession("token-2")->secondFactorUid, "factor-1");
        rows.removeSession("token-1");
        EXPECT_FALSE(rows.sessionExists("token-1"));
        EXPECT_TRUE(rows.sessionExists("token-2"));
    });
}

TEST_P(AccountRowsOfBothEngines, ANewPasswordEndsEverySignInAndForgetsTheFailures) {
    call([&](AccountRows& rows) {
        rows.insertSession("token-1", ann.uid, "");
        rows.insertSession("token-2", ann.uid, "");
    });
    // Uses up the limit, so the full count at the end can only come from the new password clearing
    // the failures.
    EXPECT_EQ(attemptsLeft("ann@example.com"), Accounts::maximumFailures);

    EXPECT_TRUE(call([](AccountRows& rows) { return rows.replacePassword("ann@example.com", "new hash"); }));
    call([](AccountRows& rows) {
        EXPECT_FALSE(rows.sessionExists("token-1"));
        EXPECT_FALSE(rows.findSession("token-2"));
        EXPECT_EQ(rows.passwordOf("ann@example.com")->second, "new hash");
    });
    EXPECT_EQ(attemptsLeft("ann@example.com"), Accounts::maximumFailures);
}

TEST_P(AccountRowsOfBothEngines, DeletingAnAccountTakesItsSignInsFactorsAndFailures) {
    call([&](AccountRows& rows) {
        rows.insertSession("token-1", ann.uid, "");
        rows.insertFactor(ann.uid, FactorRecord{"factor-1", "Phone", "totp", clock.nowMicros()},
                          StoredFactor{"sealed", 1});
    });
    // One failure is enough: if it outlived the account, the count below would be one short.
    ASSERT_TRUE(attempt("ann@example.com"));

    EXPECT_TRUE(call([](AccountRows& rows) { return rows.deleteAccount("ann@example.com"); }));
    call([&](AccountRows& rows) {
        EXPECT_FALSE(rows.sessionExists("token-1"));
        EXPECT_FALSE(rows.factor(ann.uid, "factor-1"));
        EXPECT_FALSE(rows.findAccount("ann@example.com"));
    });
    EXPECT_EQ(attemptsLeft("ann@example.com"), Accounts::maximumFailures);
    const AccountRecord again = insert("ann@example.com");
    // Factors are looked up by uid, so a new uid keeps the next holder of the address apart from
    // anything stored for the old account.
    EXPECT_NE(again.uid, ann.uid);
    EXPECT_TRUE(call([&](AccountRows& rows) { return rows.factors(again.uid); }).empty());
}

TEST_P(AccountRowsOfBothEngines, FailuresAreCountedWithinTheWindowPerAddress) {
    std::vector<qint64> attempts;
    for (int i = 0; i < Accounts::maximumFailures; ++i) {
        const auto recorded = attempt("ann@example.com");
        ASSERT_TRUE(recorded);
        attempts.push_back(*recorded);
        // Spaces the attempts one microsecond apart, so that they leave the window one at a time.
        clock.advance(1);
    }
    EXPECT_FALSE(attempt("ann@example.com"));
    // No account exists for this address: failures are counted by address alone, and one address
    // does not use up another's limit.
    EXPECT_EQ(attemptsLeft("bo@example.com"), Accounts::maximumFailures);

    // An attempt forgotten gives its place back.
    call([&](AccountRows& rows) { rows.forgetAttempt(attempts[2]); });
    EXPECT_TRUE(attempt("ann@example.com"));
    // Just one place came free. The refused attempt further up took none, or forgetting one would
    // not have made room.
    EXPECT_FALSE(attempt("ann@example.com"));

    // The first failure leaves the window a full window after it was made.
    clock.set(1'700'000'000'000'000 + Accounts::failureWindowMicros - 1);
    // The first attempt is now one microsecond short of a full window old and still counts. At
    // exactly one window it drops out, while the second, made a microsecond later, stays; so one
    // attempt is accepted and the next refused.
    EXPECT_FALSE(attempt("ann@example.com"));
    clock.advance(1);
    EXPECT_TRUE(attempt("ann@example.com"));
    EXPECT_FALSE(attempt("ann@example.com"));

    call([](AccountRows& rows) { rows.clearFailures("ann@example.com"); });
    EXPECT_EQ(attemptsLeft("ann@example.com"), Accounts::maximumFailures);
}

TEST_P(AccountRowsOfBothEngines, AResetIsRequestedOncePerInterval) {
    EXPECT_TRUE(requestReset("ann@example.com"));
    EXPECT_FALSE(requestReset("ann@example.com"));
    // The interval runs per address, and the address needs no account.
    EXPECT_TRUE(requestReset("bo@example.com"));
    clock.advance(minute - 1);
    // Refused at 59,999,999 microseconds and accepted one later, which also shows that a refused
    // request does not start the interval again.
    EXPECT_FALSE(requestReset("ann@example.com"));
    clock.advance(1);
    EXPECT_TRUE(requestReset("ann@example.com"));
    EXPECT_FALSE(requestReset("ann@example.com"));
}

TEST_P(AccountRowsOfBothEngines, AStepIsAcceptedOnceAndOnlyAfterTheLastOne) {
    call([&](AccountRows& rows) {
        // The factors go in as b, a, c, with times 200, 200 and 100, so neither the order of
        // insertion nor the uid alone gives the order expected below.
        rows.insertFactor(ann.uid, FactorRecord{"factor-b", "Tablet", "totp", 200}, StoredFactor{"sealed b", 10});
        rows.insertFactor(ann.uid, FactorRecord{"factor-a", "Phone", "totp", 200}, StoredFactor{"sealed a", 10});
        rows.insertFactor(ann.uid, FactorRecord{"factor-c", "Old phone", "totp", 100}, StoredFactor{"sealed c", 10});
    });
    // The last step starts at 10, so 10 is refused as used. 11 is accepted and becomes the last
    // step, which refuses 11 again and the older 9. 13 is accepted although 12 was skipped.
    const std::vector<std::pair<qint64, bool>> steps = {{10, false}, {11, true}, {11, false}, {9, false}, {13, true}};
    for (const auto& [step, accepted] : steps)
        EXPECT_EQ(call([&](AccountRows& rows) { return rows.useStep("factor-a", step); }), accepted)
            << step;
    call([&](AccountRows& rows) {
        const auto stored = rows.factor(ann.uid, "factor-a");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->sealedSecret, "sealed a");
        EXPECT_EQ(stored->lastStep, 13);
        EXPECT_EQ(rows.factor(ann.uid, "factor-b")->lastStep, 10);
        EXPECT_FALSE(rows.factor("another account", "factor-a"));

        QStringList order;
        for (const FactorRecord& factor : rows.factors(ann.uid))
            order << factor.uid;
        // Ordered by time and then by uid: c is oldest, and a comes before b at the same time.
        EXPECT_EQ(order, (QStringList{"factor-c", "factor-a", "factor-b"}));
        // The uid of a factor is not enough; the account must match too, or nothing is removed.
        EXPECT_FALSE(rows.removeFactor("another account", "factor-a"));
        EXPECT_TRUE(rows.removeFactor(ann.uid, "factor-a"));
        EXPECT_FALSE(rows.factor(ann.uid, "factor-a"));
    });
}
