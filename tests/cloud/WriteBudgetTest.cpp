/*
 * Spends the write limits of the embedded backend with real writes against a temporary data folder
 * and checks the outcome of each. The writer coroutines each add one document, failureCode awaits
 * them and turns a refusal into its code, and the fixture repeats them for a signed-in account.
 * Time comes from a fixed clock that moves only when a test advances it, so a test decides exactly
 * which earlier writes still count.
 */
#include "TempDataDir.h"

#include "cloud/Clock.h"
#include "cloud/CloudError.h"
#include "cloud/EmbeddedOwner.h"
#include "cloud/WriteBudget.h"

#include <functional>

using namespace cloud;

namespace {

const QString password = "budget-password";
const qint64 startMicros = 1'750'000'000'000'000;
const QString exhaustedSentence =
    QStringLiteral("You are sending faster than Velmora allows. Please wait a minute and try again.");

// Gives "ok" or the code of the CloudError thrown; other exceptions pass through and fail the
// test. The task must be awaited here, within the caller's full expression, because the writer
// coroutines keep only a reference to the email, often a temporary made from a literal.
template <class T> QString failureCode(QCoro::Task<T>&& task) {
    try {
        await(std::move(task));
    } catch (const CloudError& e) {
        if (e.code() == "resource-exhausted") {
            EXPECT_EQ(e.message(), exhaustedSentence);
        }
        return e.code();
    }
    return "ok";
}

// One write of each kind the budget tells apart, by the signed-in account of the backend.
using Writer = std::function<QCoro::Task<QString>(EmbeddedBackend&, const QString& email)>;

QCoro::Task<QString> directMessage(EmbeddedBackend& backend, const QString& email) {
    const Path messages{"students", email, "directMessages"};
    const Map message{{"senderEmail", email}, {"fromStaff", false}, {"text", "Hello"}};
    co_return co_await backend.database().add(messages, message);
}

QCoro::Task<QString> post(EmbeddedBackend& backend, const QString& email) {
    const Path posts{"communityPosts"};
    // As posting makes it; a student without a stored document posts as "Student".
    const Map data{{"authorEmail", email},
                   {"authorLabel", "Student"},
                   {"text", "Hello"},
                   {"createdAt", ServerTimestamp{}}};
    co_return co_await backend.database().add(posts, data);
}

QCoro::Task<QString> logEntry(EmbeddedBackend& backend, const QString& email) {
    const Path log{"students", email, "communicationLog"};
    const Map entry{{"studentEmail", email}, {"text", "Called"}};
    co_return co_await backend.database().add(log, entry);
}

class WriteBudgetTest : public ::testing::Test {
protected:
    // The order matters: the clock is in place before the backend opens, and as members are
    // destroyed in reverse, the backend goes before its folder and the clock.
    FixedClock clock{startMicros};
    ScopedClock scoped{clock};
    TempDataDir folder;
    std::unique_ptr<EmbeddedBackend> backend = folder.openChecked();

    void signIn(EmbeddedBackend& window, const QString& email, bool staff = false) {
        EmbeddedOwner owner(window);
        if (!owner.findAccount(email))
            owner.createAccount(email, password, staff, QString());
        await(window.auth().signInWithEmailAndPassword(email, password));
    }
    // The outcomes of that many writes in a row.
    QStringList write(EmbeddedBackend& window, const Writer& writer, const QString& email, int times) {
        // Goes on after a refusal, so there is one outcome per attempt and last() belongs to the
        // final one.
        QStringList outcomes;
        for (int i = 0; i < times; ++i)
            outcomes << failureCode(writer(window, email));
        return outcomes;
    }
    static QStringList okTimes(int n) { return QStringList(n, QStringLiteral("ok")); }
};

} // namespace

TEST_F(WriteBudgetTest, EachLimitRefusesTheWritePastIt) {
    struct Case {
        const char* name;
        Writer writer;
        int limit;
    };
    const Case cases[] = {
        {"direct messages", directMessage, WriteBudget::student.messages},
        {"community posts", post, WriteBudget::student.posts},
        {"writes in all", logEntry, WriteBudget::student.writes},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new account per case, student1 to student3, keeps the cases out of each other's
        // counts, since the clock stands still throughout.
        const QString email = QString("student%1@example.com").arg(++n);
        signIn(*backend, email);
        EXPECT_EQ(write(*backend, c.writer, email, c.limit), okTimes(c.limit));
        EXPECT_EQ(failureCode(c.writer(*backend, email)), "resource-exhausted");
        // What is within another limit still goes through, except once all writes are spent.
        if (c.limit < WriteBudget::student.writes) {
            // Shows that the narrower limit caused the refusal: the account has used fewer writes
            // than its total allows.
            EXPECT_EQ(failureCode(logEntry(*backend, email)), "ok");
        }
    }
}

TEST_F(WriteBudgetTest, EachAccountHasItsOwnBudgetInEveryWindowAndStaffALargerOne) {
    signIn(*backend, "ann@example.com");
    EXPECT_EQ(write(*backend, post, "ann@example.com", WriteBudget::student.posts + 1).last(),
              "resource-exhausted");
    // A second window on the folder draws on the same budget of the same account.
    auto second = folder.openChecked();
    // The new window must start out signed in, since the post below is made as ann without another
    // sign-in.
    ASSERT_TRUE(second->auth().currentUser());
    EXPECT_EQ(failureCode(post(*second, "ann@example.com")), "resource-exhausted");
    // Another account's budget is whole.
    signIn(*second, "bob@example.com");
    EXPECT_EQ(failureCode(post(*second, "bob@example.com")), "ok");
    EXPECT_EQ(failureCode(post(*backend, "ann@example.com")), "resource-exhausted");

    signIn(*second, "advisor@velmora.example", true);
    EXPECT_EQ(write(*second, post, "advisor@velmora.example", WriteBudget::staff.posts),
              okTimes(WriteBudget::staff.posts));
    EXPECT_EQ(failureCode(post(*second, "advisor@velmora.example")), "resource-exhausted");
    EXPECT_GT(WriteBudget::staff.messages, WriteBudget::student.messages);
    EXPECT_GT(WriteBudget::staff.writes, WriteBudget::student.writes);
}

TEST_F(WriteBudgetTest, TheMinuteSlidesAndARefusedBatchIsNeitherWrittenNorCharged) {
    const QString email = "ann@example.com";
    signIn(*backend, email);
    // Five and five must fill the student limit for posts, so these numbers go with a limit of 10.
    // Counted from the start, the posts fall at 0 s and 30 s, and the refusal at 59 s.
    EXPECT_EQ(write(*backend, post, email, 5), okTimes(5));
    clock.advance(30'000'000);
    EXPECT_EQ(write(*backend, post, email, 5), okTimes(5));
    clock.advance(29'000'000);
    EXPECT_EQ(failureCode(post(*backend, email)), "resource-exhausted");
    // A minute after the first five, those five are free again; the later five are not yet.
    clock.advance(1'000'001);
    // At 60.000001 s the five from 30 s still count, so five more make 10 and the sixth is
    // refused.
    EXPECT_EQ(write(*backend, post, email, 6), (okTimes(5) << "resource-exhausted"));
    // At 90.000001 s the five from 30 s have left the window too, and only those from 60.000001 s
    // count.
    clock.advance(30'000'000);
    EXPECT_EQ(failureCode(post(*backend, email)), "ok");

    // Each document of a batch counts; a batch past the limit writes none and spends nothing.
    clock.advance(WriteBudget::windowMicros);
    // The size is part of each id, so the refused and the accepted batch never name the same
    // document.
    const auto batchOf = [&](int size) {
        WriteBatch batch;
        for (int i = 0; i < size; ++i)
            batch.set(Path{"students", email, "communicationLog", QString("entry-%1-%2").arg(size).arg(i)},
                      Map{{"studentEmail", email}});
        return backend->database().commit(std::move(batch));
    };
    EXPECT_EQ(failureCode(batchOf(WriteBudget::student.writes + 1)), "resource-exhausted");
    const Path first{"students", email, "communicationLog",
                     QString("entry-%1-0").arg(WriteBudget::student.writes + 1)};
    EXPECT_FALSE(await(backend->database().get(first)).exists);
    // A full batch fits only if the refused one was not charged and the last post, now exactly
    // windowMicros old, no longer counts.
    EXPECT_EQ(failureCode(batchOf(WriteBudget::student.writes)), "ok");
    EXPECT_EQ(failureCode(logEntry(*backend, email)), "resource-exhausted");
}
