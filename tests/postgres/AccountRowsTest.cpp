#include "PostgresEngineTest.h"

#include "cloud/AuthStore.h"
#include "cloud/Clock.h"

using namespace cloud;
using postgres::PostgresTransaction;

namespace {

constexpr qint64 minute = 60LL * 1000 * 1000;

class Accounts : public PostgresEngineTest {
protected:
    AccountRecord insert(const QString& email) {
        return transact([&](PostgresTransaction& rows) { return rows.insertAccount(email, "hash", false, ""); });
    }
    std::optional<qint64> attempt(const QString& email) {
        return transact([&](PostgresTransaction& rows) {
            return rows.recordAttempt(email, AuthStore::maximumFailures, AuthStore::failureWindowMicros);
        });
    }
    // Attempts until the address reaches its limit: how many were recorded.
    int attemptsLeft(const QString& email) {
        int recorded = 0;
        while (attempt(email) && recorded <= AuthStore::maximumFailures)
            ++recorded;
        return recorded;
    }
    bool requestReset(const QString& email) {
        return transact([&](PostgresTransaction& rows) { return rows.recordResetRequest(email, minute); });
    }

    FixedClock clock{1'700'000'000'000'000};
    ScopedClock installed{clock};
    const AccountRecord ann = transact(
        [](PostgresTransaction& rows) { return rows.insertAccount("ann@example.com", "ann's hash", true, "  Ann  "); });
};

} // namespace

TEST_F(Accounts, AnAccountIsFoundByItsAddress) {
    EXPECT_EQ(ann.uid.size(), 28);
    EXPECT_EQ(ann.displayName, "Ann");
    EXPECT_TRUE(ann.staff);
    EXPECT_FALSE(ann.verified);
    transact([&](PostgresTransaction& rows) {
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
        EXPECT_FALSE(rows.findAccount("ANN@example.com"));
    });
}

TEST_F(Accounts, AnUnknownAddressFindsAndChangesNothing) {
    transact([](PostgresTransaction& rows) {
        const QString nobody = "nobody@example.com";
        EXPECT_FALSE(rows.findAccount(nobody));
        EXPECT_FALSE(rows.passwordOf(nobody));
        EXPECT_FALSE(rows.replacePassword(nobody, "hash"));
        EXPECT_FALSE(rows.markVerified(nobody));
        EXPECT_FALSE(rows.deleteAccount(nobody));
        EXPECT_FALSE(rows.findSession("no such token hash"));
        EXPECT_FALSE(rows.sessionExists("no such token hash"));
    });
    EXPECT_EQ(countRows("SELECT count(*) FROM accounts"), 1);
}

TEST_F(Accounts, AnAddressHoldsOneAccountAndARefusalLeavesTheTransactionUsable) {
    transact([](PostgresTransaction& rows) {
        EXPECT_EQ(failureCodeOf([&] { rows.insertAccount("ann@example.com", "other hash", false, "Other"); }),
                  "email-already-in-use");
        rows.insertAccount("ann.b@example.com", "hash", false, "");
        rows.insertAccount("zed@example.com", "hash", false, "");
    });
    QStringList addresses;
    for (const AccountRecord& account : transact([](PostgresTransaction& rows) { return rows.accounts(); }))
        addresses << account.email;
    // By the bytes of the address: "." before "@".
    EXPECT_EQ(addresses, (QStringList{"ann.b@example.com", "ann@example.com", "zed@example.com"}));
    EXPECT_EQ(transact([](PostgresTransaction& rows) { return rows.passwordOf("ann@example.com"); })->second,
              "ann's hash");
}

TEST_F(Accounts, SignInsNameTheirAccountAndSecondFactor) {
    transact([&](PostgresTransaction& rows) {
        rows.insertSession("token-1", ann.uid, "");
        rows.insertSession("token-2", ann.uid, "factor-1");
    });
    transact([&](PostgresTransaction& rows) {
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

TEST_F(Accounts, ANewPasswordEndsEverySignInAndForgetsTheFailures) {
    transact([&](PostgresTransaction& rows) {
        rows.insertSession("token-1", ann.uid, "");
        rows.insertSession("token-2", ann.uid, "");
    });
    EXPECT_EQ(attemptsLeft("ann@example.com"), AuthStore::maximumFailures);

    EXPECT_TRUE(transact([](PostgresTransaction& rows) { return rows.replacePassword("ann@example.com", "new hash"); }));
    transact([](PostgresTransaction& rows) {
        EXPECT_FALSE(rows.sessionExists("token-1"));
        EXPECT_FALSE(rows.findSession("token-2"));
        EXPECT_EQ(rows.passwordOf("ann@example.com")->second, "new hash");
    });
    EXPECT_EQ(attemptsLeft("ann@example.com"), AuthStore::maximumFailures);
}

TEST_F(Accounts, DeletingAnAccountTakesItsSignInsFactorsAndFailures) {
    transact([&](PostgresTransaction& rows) {
        rows.insertSession("token-1", ann.uid, "");
        rows.insertFactor(ann.uid, FactorRecord{"factor-1", "Phone", "totp", clock.nowMicros()},
                          StoredFactor{"sealed", 1});
    });
    ASSERT_TRUE(attempt("ann@example.com"));

    EXPECT_TRUE(transact([](PostgresTransaction& rows) { return rows.deleteAccount("ann@example.com"); }));
    EXPECT_EQ(countRows("SELECT count(*) FROM sessions"), 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM second_factors"), 0);
    EXPECT_EQ(countRows("SELECT count(*) FROM sign_in_failures"), 0);
    const AccountRecord again = insert("ann@example.com");
    EXPECT_NE(again.uid, ann.uid);
    EXPECT_TRUE(transact([&](PostgresTransaction& rows) { return rows.factors(again.uid); }).empty());
}

TEST_F(Accounts, FailuresAreCountedWithinTheWindowPerAddress) {
    std::vector<qint64> attempts;
    for (int i = 0; i < AuthStore::maximumFailures; ++i) {
        const auto recorded = attempt("ann@example.com");
        ASSERT_TRUE(recorded);
        attempts.push_back(*recorded);
        clock.advance(1);
    }
    EXPECT_FALSE(attempt("ann@example.com"));
    EXPECT_EQ(attemptsLeft("bo@example.com"), AuthStore::maximumFailures);

    // An attempt forgotten gives its place back.
    transact([&](PostgresTransaction& rows) { rows.forgetAttempt(attempts[2]); });
    EXPECT_TRUE(attempt("ann@example.com"));
    EXPECT_FALSE(attempt("ann@example.com"));

    // The first failure leaves the window a full window after it was made.
    clock.set(1'700'000'000'000'000 + AuthStore::failureWindowMicros - 1);
    EXPECT_FALSE(attempt("ann@example.com"));
    clock.advance(1);
    EXPECT_TRUE(attempt("ann@example.com"));
    EXPECT_FALSE(attempt("ann@example.com"));

    transact([](PostgresTransaction& rows) { rows.clearFailures("ann@example.com"); });
    EXPECT_EQ(attemptsLeft("ann@example.com"), AuthStore::maximumFailures);
}

TEST_F(Accounts, AResetIsRequestedOncePerInterval) {
    EXPECT_TRUE(requestReset("ann@example.com"));
    EXPECT_FALSE(requestReset("ann@example.com"));
    EXPECT_TRUE(requestReset("bo@example.com"));
    clock.advance(minute - 1);
    EXPECT_FALSE(requestReset("ann@example.com"));
    clock.advance(1);
    EXPECT_TRUE(requestReset("ann@example.com"));
    EXPECT_FALSE(requestReset("ann@example.com"));
}

TEST_F(Accounts, AStepIsAcceptedOnceAndOnlyAfterTheLastOne) {
    transact([&](PostgresTransaction& rows) {
        rows.insertFactor(ann.uid, FactorRecord{"factor-b", "Tablet", "totp", 200}, StoredFactor{"sealed b", 10});
        rows.insertFactor(ann.uid, FactorRecord{"factor-a", "Phone", "totp", 200}, StoredFactor{"sealed a", 10});
        rows.insertFactor(ann.uid, FactorRecord{"factor-c", "Old phone", "totp", 100}, StoredFactor{"sealed c", 10});
    });
    const std::vector<std::pair<qint64, bool>> steps = {{10, false}, {11, true}, {11, false}, {9, false}, {13, true}};
    for (const auto& [step, accepted] : steps)
        EXPECT_EQ(transact([&](PostgresTransaction& rows) { return rows.useStep("factor-a", step); }), accepted)
            << step;
    transact([&](PostgresTransaction& rows) {
        const auto stored = rows.factor(ann.uid, "factor-a");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->sealedSecret, "sealed a");
        EXPECT_EQ(stored->lastStep, 13);
        EXPECT_EQ(rows.factor(ann.uid, "factor-b")->lastStep, 10);
        EXPECT_FALSE(rows.factor("another account", "factor-a"));

        QStringList order;
        for (const FactorRecord& factor : rows.factors(ann.uid))
            order << factor.uid;
        EXPECT_EQ(order, (QStringList{"factor-c", "factor-a", "factor-b"}));
        EXPECT_FALSE(rows.removeFactor("another account", "factor-a"));
        EXPECT_TRUE(rows.removeFactor(ann.uid, "factor-a"));
        EXPECT_FALSE(rows.factor(ann.uid, "factor-a"));
    });
}
