/*
 * Runs the student community page against the fixture's store and backend, from the invitation
 * through joining, posting and reporting to leaving. Posts are seeded straight into the backend,
 * the page is opened, and the tests wait for the store's load before they read the feed. Joining,
 * posting and loading finish later than the press that starts them, so most checks follow a
 * waitUntil() or settle(). The last tests make loading fail by signing the backend out, then check
 * who sees the failure and when another load may start.
 */
#include "StudentPageFixture.h"

#include "cloud/Clock.h"
#include "student/CommunityFeed.h"
#include "student/StudentCommunityPage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Form.h"
#include "ui/Page.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QCheckBox>

namespace {

const QString postBlocked =
    QStringLiteral("Post blocked. Community is group-only and personal contact details are not allowed.");

class StudentCommunityPageTest : public StudentPageFixture {
protected:
    // Read once per test, so seeded posts are offsets from one instant and their order does not
    // depend on how fast the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    StudentCommunityPage* openPage() {
        auto* page = new StudentCommunityPage(QString::fromLatin1(email));
        open(scrollingStudentPage(page));
        settle();
        return page;
    }

    // A member of the group of students from Nigeria.
    void joinNigeriaGroup() {
        // The group comes from this country. Without it the student would be a member with no
        // group to post in, the case AStudentWithoutGroupsCanStillLeave covers.
        student()->countryOfOrigin = QStringLiteral("Nigeria");
        await(store->updateCommunityPreferenceAndSync(true, QStringLiteral("Ada"), email));
    }
    // A post another student wrote in that group, stored as the backend holds it.
    void seedPost(const QString& id, const QString& text, QDateTime createdAt, bool pinned = false,
                  bool hidden = false) {
        records::CommunityPost post;
        post.id = id;
        // Has to equal the id the page selects for a student from Nigeria, or the post would
        // belong to some other group's feed.
        post.groupId = QStringLiteral("origin-nigeria");
        post.groupLabel = QStringLiteral("Nigeria students");
        post.authorEmail = QStringLiteral("tunde@student.example");
        post.authorLabel = QStringLiteral("Tunde");
        post.text = text;
        post.createdAt = createdAt;
        post.isPinned = pinned;
        post.isHidden = hidden;
        // This goes to the backend and not through the store, so a test must seed before the load
        // that is meant to bring the post in.
        seed(cloud::Path{"communityPosts", id}, post.toMap());
    }
    // Returns the rows in feed order, so one comparison checks the sorting and the left-out posts
    // together.
    static QStringList feedTexts(const StudentCommunityPage* page) {
        QStringList texts;
        for (const records::CommunityPost& post : page->feed()->feed()->rows())
            texts.append(post.text);
        return texts;
    }
    // The report control is an area the delegate places within a card, not a button to look up.
    // Its rectangle is worked out from the row's card, and the click goes to the viewport, whose
    // coordinates the view uses. The row must already be in the feed.
    void clickReport(StudentCommunityPage* page, int row) {
        CommunityFeedView* view = page->feed();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          CommunityFeedDelegate::reportRect(view->cardRect(row)).center());
        settle();
    }
};

TEST_F(StudentCommunityPageTest, JoinFollowsTheNicknameAndTheBoxAndTheFieldIsOnlyPrefilledWhenEmpty) {
    student()->countryOfOrigin = QStringLiteral("Nigeria");
    StudentCommunityPage* page = openPage();
    EXPECT_EQ(page->nicknameField()->text(), "Ada");
    EXPECT_FALSE(page->joinButton()->isEnabled());
    page->acknowledgement()->setChecked(true);
    EXPECT_TRUE(page->joinButton()->isEnabled());
    // A nickname of nothing but spaces counts as empty, even with the box ticked.
    page->nicknameField()->setText("   ");
    EXPECT_FALSE(page->joinButton()->isEnabled());
    // A refresh leaves typed text alone.
    page->nicknameField()->setText("Ada L");
    // An unrelated change to the student's record makes the page refresh while there is typed text
    // in the field.
    await(store->addStudentLiveUpdateAndSync({email, "Unrelated", "Detail"}));
    settle();
    EXPECT_EQ(page->nicknameField()->text(), "Ada L");
    page->acknowledgement()->setChecked(false);
    EXPECT_FALSE(page->joinButton()->isEnabled());
    page->acknowledgement()->setChecked(true);
    click(page->joinButton());
    ASSERT_TRUE(waitUntil([&] { return student()->communityOptIn; }));
    EXPECT_EQ(student()->communityNickname, "Ada L");
    settle();
    EXPECT_TRUE(page->leaveButton()->isVisibleTo(page));
}

TEST_F(StudentCommunityPageTest, AStudentWithoutGroupsCanStillLeave) {
    StudentCommunityPage* page = openPage();
    // The hint depends on membership: before joining it promises suggestions, and once the student
    // is a member it speaks of unlocking groups.
    EXPECT_NE(
        label("Add your university choices or place of origin in your profile first, and we will suggest the "
              "right groups for you here."),
        nullptr);
    await(store->updateCommunityPreferenceAndSync(true, "Ada", email));
    settle();
    EXPECT_NE(
        label("Add your university choices or place of origin in your profile to unlock relevant community "
              "groups."),
        nullptr);
    ASSERT_TRUE(page->leaveButton()->isVisibleTo(page));
    click(page->leaveButton());
    ASSERT_TRUE(waitUntil([&] { return !student()->communityOptIn; }));
    ASSERT_TRUE(waitUntil([&] { return message() == "You left the student community."; }));
    // Leaving clears the opt-in but keeps the nickname.
    EXPECT_EQ(student()->communityNickname, "Ada");
}

TEST_F(StudentCommunityPageTest, AMemberPostsIntoTheGroupPinnedFirstAndContactDetailsAreRefused) {
    joinNigeriaGroup();
    // The pinned post is the oldest of the three and the hidden one the newest, so sorting by time
    // alone or ignoring the hidden flag would give a different list.
    seedPost("pinned", "Welcome! Read the arrival guide first.", now.addDays(-3), true);
    seedPost("newer", "Which bank did you open an account with?", now.addSecs(-3600));
    seedPost("hidden", "Removed by staff", now.addSecs(-60), false, true);
    StudentCommunityPage* page = openPage();
    ASSERT_TRUE(waitUntil([&] { return store->communityLoaded(); }));
    settle();
    EXPECT_EQ(page->selectedGroupId(), "origin-nigeria");
    EXPECT_EQ(feedTexts(page), (QStringList{"Welcome! Read the arrival guide first.",
                                            "Which bank did you open an account with?"}));
    // Three posts are stored but the count is 2, because the hidden one is not counted.
    EXPECT_EQ(statsOf(page->header()).at(1), "Posts=2");

    // The spaces at both ends must be gone from the stored post, as the feed comparison below
    // shows.
    page->composer()->setText("  Is anyone flying from Lagos in September?  ");
    ui::bringIntoView(page->postButton());
    // Pressed directly because the button is disabled just until the post is stored, so its state
    // has to be read before any waiting.
    QTest::mouseClick(page->postButton(), Qt::LeftButton);
    EXPECT_FALSE(page->postButton()->isEnabled()) << "disabled while the post is stored";
    ASSERT_TRUE(waitUntil([&] { return page->composer()->text().isEmpty(); }));
    settle();
    EXPECT_EQ(feedTexts(page), (QStringList{"Welcome! Read the arrival guide first.",
                                            "Is anyone flying from Lagos in September?",
                                            "Which bank did you open an account with?"}))
        << "the new post under the pinned one";
    EXPECT_EQ(statsOf(page->header()).at(1), "Posts=3");
    // Row 1 is the new post, under the pinned one, and it carries the nickname given in
    // joinNigeriaGroup().
    EXPECT_EQ(page->feed()->feed()->rows().at(1).authorLabel, "Ada");

    // The refused texts hold a phone number, two messenger names (one in capitals), an email
    // address and a web address. The last text has the digits 7 and 2 and must pass, so digits
    // alone are no reason to refuse.
    const struct {
        const char* text;
        bool posted;
    } posts[] = {
        {"Call me on 07700900123 after class", false},
        {"Message me on WhatsApp", false},
        {"Add me on TELEGRAM", false},
        {"Write to ada.l@example.com", false},
        {"Notes at www.example.com", false},
        {"Any tips for the level 7 course? It runs 2 years.", true},
    };
    for (const auto& c : posts) {
        SCOPED_TRACE(c.text);
        const QStringList before = messages();
        const qsizetype shown = feedTexts(page).size();
        page->composer()->setText(QString::fromUtf8(c.text));
        click(page->postButton());
        if (c.posted) {
            ASSERT_TRUE(waitUntil([&] { return page->composer()->text().isEmpty(); }));
            settle();
            EXPECT_EQ(feedTexts(page).size(), shown + 1);
            EXPECT_EQ(messages(), before);
        } else {
            // Waits for the number of messages to grow, since the refusals share one sentence and
            // the one from the row before would satisfy a check on the text alone.
            ASSERT_TRUE(waitUntil([&] { return messages().size() > before.size(); }));
            EXPECT_EQ(messages().last(), postBlocked);
            EXPECT_EQ(page->composer()->text(), QString::fromUtf8(c.text)) << "the text stays to be edited";
            EXPECT_EQ(feedTexts(page).size(), shown);
        }
        // Holds after both outcomes. A stored post leaves the composer empty, so empty text does
        // not disable the button.
        EXPECT_TRUE(page->postButton()->isEnabled());
    }
}

TEST_F(StudentCommunityPageTest, AReportCountsOncePerStudentAndEachPressSaysWhatHappened) {
    joinNigeriaGroup();
    seedPost("tip", "Get a railcard before your first trip.", now.addSecs(-600));
    StudentCommunityPage* page = openPage();
    // clickReport() needs row 0 to exist, so the wait is on the feed and not just on the store.
    ASSERT_TRUE(waitUntil([&] { return feedTexts(page).size() == 1; }));
    settle();

    const QString said[] = {"Reported to Velmora staff for review.",
                            QString::fromUtf8(VelmoraStore::alreadyReportedSentence)};
    // Both rounds press the same post. The first brings its count to 1; the second must answer
    // with the other sentence and leave it at 1.
    for (const QString& sentence : said) {
        const QStringList before = messages();
        clickReport(page, 0);
        ASSERT_TRUE(waitUntil([&] { return messages().size() > before.size(); }));
        EXPECT_EQ(messages().last(), sentence);
        // Read from the backend document, so the count is what was stored and not just what the
        // page holds.
        EXPECT_EQ(records::CommunityPost::fromMap("tip", stored(cloud::Path{"communityPosts", "tip"}).data)
                      .reportCount,
                  1);
    }
    EXPECT_EQ(feedTexts(page), QStringList{"Get a railcard before your first trip."}) << "nothing is hidden";
}

TEST_F(StudentCommunityPageTest, DecliningOnlySaysSo) {
    StudentCommunityPage* page = openPage();
    click(button(QStringLiteral("Not now"), page));
    EXPECT_EQ(message(), "No problem. You can join the Velmora community later whenever you are ready.");
    // Leaves time for an unwanted change to show up before the checks that nothing happened.
    settle();
    EXPECT_FALSE(student()->communityOptIn);
    EXPECT_TRUE(student()->liveUpdates.isEmpty());
    // No student document exists at all, so declining wrote nothing to the backend.
    EXPECT_FALSE(stored(cloud::Path{"students", email}).exists);
    EXPECT_TRUE(page->joinButton()->isVisibleTo(page));
}

TEST_F(StudentCommunityPageTest, TheAcknowledgementWrapsOnAPhoneAndItsSentenceTicksTheBox) {
    const QString sentence = QStringLiteral(
        "I understand this is optional, staff-moderated, and does not allow personal contact sharing or "
        "private student-to-student messaging.");
    // Resized before the page is opened, so its first layout is already at phone width.
    resizeWindow(390, 844);
    StudentCommunityPage* page = openPage();
    QLabel* text = label(sentence, page);
    ASSERT_NE(text, nullptr);
    ui::settleLayouts();
    // Maps the label's right edge into the window: a label starting at x 60 and 300 wide ends at
    // 360, inside the 390.
    EXPECT_LE(text->mapTo(&window, QPoint(text->width(), 0)).x(), 390) << "within the window";
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line shown";
    // A single line is about one font height tall, so more than two can come only from wrapping.
    EXPECT_GT(text->height(), 2 * text->fontMetrics().height()) << "wrapped";

    ui::bringIntoView(text);
    QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
    EXPECT_TRUE(page->acknowledgement()->isChecked());
    // The nickname is prefilled, so the tick was the one thing still missing.
    EXPECT_TRUE(page->joinButton()->isEnabled());
    QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
    EXPECT_FALSE(page->acknowledgement()->isChecked());
    // The box itself ticks once.
    QTest::mouseClick(page->acknowledgement(), Qt::LeftButton);
    EXPECT_TRUE(page->acknowledgement()->isChecked());
}

TEST_F(StudentCommunityPageTest, AFailedLoadIsShownToMembersOnly) {
    student()->countryOfOrigin = QStringLiteral("Nigeria");
    // With nobody signed in the backend refuses the read, so the load that opening the page starts
    // will fail.
    await(backend->auth().signOut());
    StudentCommunityPage* page = openPage();
    ASSERT_TRUE(waitUntil([&] { return !store->communityLoading(); }));
    settle();
    // Makes sure the load really failed; otherwise the hidden failure notice below would prove
    // nothing.
    ASSERT_FALSE(store->communityLoaded());
    EXPECT_FALSE(page->loadFailure()->isVisibleTo(page)) << "the invitation has no feed to wait for";

    signInBackend(email);
    // Joining needs the backend session restored first. The earlier failure still stands, and it
    // comes into view once the student is a member.
    await(store->updateCommunityPreferenceAndSync(true, QStringLiteral("Ada"), email));
    settle();
    EXPECT_TRUE(page->loadFailure()->isVisibleTo(page));
    EXPECT_NE(button(QStringLiteral("Try again"), page), nullptr);
}

TEST_F(StudentCommunityPageTest, AFailedLoadOffersTryAgainAndNeverRetriesOnItsOwnWithinThePause) {
    joinNigeriaGroup();
    int attempts = 0;
    bool wasLoading = false;
    // Serves as the connection's context. It is declared after the two variables the lambda
    // captures, so it is destroyed first and the connection ends before they go.
    const QObject counting;
    QObject::connect(store.get(), &VelmoraStore::changed, &counting, [&] {
        // The store's signal also fires for other changes, so a load is counted just where loading
        // turns from false to true: false, true, true, false makes one attempt.
        if (store->communityLoading() && !wasLoading)
            ++attempts;
        wasLoading = store->communityLoading();
    });
    // Signed out underneath, the backend refuses to read the posts.
    await(backend->auth().signOut());
    // Opened after the counter is connected, so the page's first load is counted too.
    StudentCommunityPage* page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->loadFailure()->isVisibleTo(page); }));
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(store->communityLoaded());

    // Refreshes and a little time with the page open start nothing.
    for (int i = 0; i < 10; ++i) {
        // Ten announcements with 30 ms between them keep the page refreshing for about 300 ms, and
        // none of them may start a load.
        store->notifyListeners();
        QTest::qWait(30);
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(page->loadFailure()->isVisibleTo(page));
    EXPECT_EQ(label("Loading community posts...", page), nullptr);

    // Shown again inside the pause: still nothing.
    stack->push(new QWidget);
    // Settling while another widget covers the page lets it notice being hidden, so that the pop
    // really shows it again.
    settle();
    stack->pop();
    settle();
    EXPECT_EQ(attempts, 1);

    // "Try again" is the student's own choice and loads at once.
    signInBackend(email);
    // The session and the post must both be in place before the press, or the retry would fail
    // again or load an empty feed.
    seedPost("tip", "Get a railcard before your first trip.", now.addSecs(-600));
    QAbstractButton* retry = button(QStringLiteral("Try again"), page);
    ASSERT_NE(retry, nullptr);
    // Pressed directly, as with posting, to catch the button while its load is still running.
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_FALSE(retry->isEnabled()) << "disabled while its load runs";
    ASSERT_TRUE(waitUntil([&] { return store->communityLoaded(); }));
    settle();
    // The press is the second attempt, which shows that the pause does not hold back a retry the
    // student asks for.
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(page->loadFailure()->isVisibleTo(page));
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_EQ(feedTexts(page), QStringList{"Get a railcard before your first trip."});
}

TEST_F(StudentCommunityPageTest, AfterThePauseShowingThePageAgainLoads) {
    // Stops time at the present moment before the page opens, so the pause is measured on a clock
    // the test moves by hand. The clock is declared first so that it outlives the scope using it.
    cloud::FixedClock clock{cloud::Clock::micros()};
    const cloud::ScopedClock stopped{clock};
    joinNigeriaGroup();
    await(backend->auth().signOut());
    StudentCommunityPage* page = openPage();
    ASSERT_TRUE(waitUntil([&] { return page->loadFailure()->isVisibleTo(page); }));
    signInBackend(email);
    // Dated from the stopped clock, the one the rest of this test runs on.
    seedPost("tip", "Get a railcard before your first trip.", cloud::Clock::dateTime().addSecs(-600));

    const auto showAgain = [&] {
        stack->push(new QWidget);
        settle();
        stack->pop();
        settle();
    };
    // The clock counts in microseconds. With a pause of 30 s this would move to 29 s after the
    // failure, and the 2 s added later would make it 31, so the two showings fall on either side
    // of the limit.
    clock.advance((VelmoraStore::communityRetryPauseSeconds - 1) * 1'000'000LL);
    showAgain();
    // Loading is checked as well as loaded, since a load that had just started would not be loaded
    // yet and would slip past the second check.
    EXPECT_FALSE(store->communityLoading());
    EXPECT_FALSE(store->communityLoaded()) << "still within the pause";

    clock.advance(2'000'000);
    showAgain();
    ASSERT_TRUE(waitUntil([&] { return store->communityLoaded(); }));
    settle();
    EXPECT_FALSE(page->loadFailure()->isVisibleTo(page));
    EXPECT_EQ(feedTexts(page), QStringList{"Get a railcard before your first trip."});
}

} // namespace
