#include "StudentPageFixture.h"

#include "shell/SectionCard.h"
#include "student/StudentSupportHub.h"
#include "ui/TextField.h"

namespace {

class StudentSupportHubTest : public StudentPageFixture {};

TEST(StudentSupportHubSearch, MatchesTitleCategorySummaryAndStepsOnly) {
    const struct {
        const char* search;
        QStringList titles;
    } cases[] = {
        {"",
         {"Visa readiness checklist", "Accommodation planning basics", "Student jobs and work-readiness",
          "Banking and money setup", "Arrival and settling in", "Document quality and upload guidance",
          "Scholarship and budget planning"}},
        {"  VISA ",
         {"Visa readiness checklist", "Banking and money setup", "Scholarship and budget planning"}},
        {"kb-jobs", {}},
        {"docx", {"Document quality and upload guidance"}},
        {"%$#", {}},
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const KnowledgeArticle& article :
             StudentSupportHub::matchingArticles(QString::fromUtf8(c.search)))
            titles.append(article.title);
        EXPECT_EQ(titles, c.titles) << c.search;
    }
}

TEST_F(StudentSupportHubTest, TheCommunitySectionFollowsTheWindowWidth) {
    auto* hub = open(new StudentSupportHub(QString::fromLatin1(email)));
    EXPECT_TRUE(hub->communitySection()->isVisibleTo(hub));
    resizeWindow(759, 800);
    EXPECT_FALSE(hub->communitySection()->isVisibleTo(hub));
    hub->searchField()->setText("zzzz");
    settle();
    EXPECT_NE(
        label("No guide matches that search yet. Try a broader term like visa, banking, jobs, or arrival."),
        nullptr);
}

} // namespace
