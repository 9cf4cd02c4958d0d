#include "StaffPageFixture.h"

#include "store/SupportCases.h"

namespace {

class StaffShellTest : public StaffPageFixture {
protected:
    cloud::FixedClock clock{1'760'000'000'000'000};
    cloud::ScopedClock useClock{clock};
};

TEST_F(StaffShellTest, theConsultancyFillsEveryStaffSection) {
    signInToConsultancy();
    QStringList stages;
    for (const auto& student : store->students())
        stages.append(student->applicationStage);
    stages.sort();
    EXPECT_EQ(stages, (QStringList{"Enrolled", "Planning", "Ready to travel", "Submitted"}));
    EXPECT_EQ(store->staffTasks().size(), 5);
    EXPECT_EQ(store->broadcasts().size(), 2);
    EXPECT_EQ(store->consultations().size(), 2);
    int privacy = 0, shared = 0, closed = 0;
    for (const records::SupportCase& c : store->supportCases()) {
        privacy += isPrivacySupportCase(c);
        shared += isSharedStaffChatCase(c);
        closed += isClosedSupportStatus(c.status);
    }
    EXPECT_EQ(privacy, 1);
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(store->supportCases().size(), 5);
    QStringList online;
    for (const records::StaffAdvisor& advisor : store->staffAdvisors())
        if (advisor.isOnline)
            online.append(advisor.email);
    online.sort();
    EXPECT_EQ(online, (QStringList{consultancy::onlineAdvisor, consultancy::staff}));
    await(store->ensureCommunityLoaded());
    int hidden = 0, pinned = 0, reported = 0;
    for (const records::CommunityPost& post : store->communityPosts()) {
        hidden += post.isHidden;
        pinned += post.isPinned;
        reported += post.reportCount > 0;
    }
    EXPECT_EQ(store->communityPosts().size(), 4);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(reported, 1);
}

} // namespace
