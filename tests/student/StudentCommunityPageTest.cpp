#include "StudentPageFixture.h"

#include "student/CommunityFeed.h"
#include "student/StudentCommunityPage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Page.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QCheckBox>

namespace {

class StudentCommunityPageTest : public StudentPageFixture {
protected:
    StudentCommunityPage* openPage() {
        auto* page = new StudentCommunityPage(QString::fromLatin1(email));
        open(scrollingStudentPage(page));
        settle();
        return page;
    }
};

TEST_F(StudentCommunityPageTest, JoinFollowsTheNicknameAndTheBoxAndTheFieldIsOnlyPrefilledWhenEmpty) {
    student()->countryOfOrigin = QStringLiteral("Nigeria");
    StudentCommunityPage* page = openPage();
    EXPECT_EQ(page->nicknameField()->text(), "Ada");
    EXPECT_FALSE(page->joinButton()->isEnabled());
    page->acknowledgement()->setChecked(true);
    EXPECT_TRUE(page->joinButton()->isEnabled());
    page->nicknameField()->setText("   ");
    EXPECT_FALSE(page->joinButton()->isEnabled());
    // A refresh leaves typed text alone.
    page->nicknameField()->setText("Ada L");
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
    EXPECT_EQ(student()->communityNickname, "Ada");
}

} // namespace
