#include "StudentPageFixture.h"

#include "shell/SectionCard.h"
#include "student/StudentProfilePage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/CardStrip.h"
#include "ui/Page.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QCheckBox>

namespace {

class StudentProfilePageTest : public StudentPageFixture {
protected:
    StudentProfilePage* openPage() {
        auto* page = new StudentProfilePage(QString::fromLatin1(email));
        open(scrollingStudentPage(page));
        return page;
    }
    static records::StudentApplicationCase applicationCase(const QString& universityId,
                                                           const QString& courseSlug, int daysToDeadline) {
        records::StudentApplicationCase c;
        c.id = QStringLiteral("case-") + universityId + courseSlug;
        c.universityId = universityId;
        c.universityName = QStringLiteral("University ") + universityId;
        c.courseSlug = courseSlug;
        c.courseName = QStringLiteral("Course ") + courseSlug;
        c.deadline = QDateTime::currentDateTimeUtc().addDays(daysToDeadline);
        return c;
    }
};

TEST_F(StudentProfilePageTest, SectionsStandInThePageOrder) {
    StudentProfilePage* page = openPage();
    EXPECT_EQ(
        page->sectionTitles(),
        (QStringList{"Application journey", "Applications hub", "Automated reminders",
                     "Scholarship and budget planner", "Compare your university and course options", "",
                     "Privacy and data controls", "Account security and preferences",
                     "Privacy request tracker", "Arrival and settlement checklist", "Booked consultations",
                     "Saved university and course choices", "Workspace access"}));
}

TEST_F(StudentProfilePageTest, ComparisonLinksFollowWhatTheCatalogueKnows) {
    records::University university;
    university.id = "north";
    university.name = "Northbridge University";
    university.city = "Leeds";
    records::Course official;
    official.name = "MSc Data Science";
    official.sourceUrl = "https://www.northbridge.example/courses/data-science";
    records::Course guided;
    guided.name = "MSc Robotics";
    guided.sourceUrl = "https://www.topuniversities.com/robotics";
    university.courses = {official, guided};
    const QList<records::University> catalogue{university};

    auto link = [&](const records::StudentApplicationCase& c) {
        const auto card = StudentProfilePage::comparisonCard(c, catalogue);
        return card.linkLabel + " " + QUrl(card.linkAddress).scheme();
    };
    EXPECT_EQ(link(applicationCase("north", official.slug(), 10)), "Open official course page https");
    const auto search =
        StudentProfilePage::comparisonCard(applicationCase("north", guided.slug(), 10), catalogue);
    EXPECT_EQ(search.linkLabel, "Find official course page");
    const QString decoded = QUrl::fromPercentEncoding(search.linkAddress.toUtf8()).replace(u'+', u' ');
    EXPECT_TRUE(decoded.contains("\"MSc Robotics\" \"Northbridge University\" official course"))
        << decoded.toStdString();
    EXPECT_EQ(StudentProfilePage::comparisonCard(applicationCase("north", "gone", 10), catalogue).linkLabel,
              "Find official university website");
    const auto missing = StudentProfilePage::comparisonCard(applicationCase("gone", "gone", 10), catalogue);
    EXPECT_TRUE(missing.linkAddress.isEmpty());
    EXPECT_EQ(missing.lines[0], "City: Verify on official page");
    EXPECT_EQ(missing.lines[4], "Placement: Speak with Velmora for placement guidance");
}

TEST_F(StudentProfilePageTest, TheFormIsRefilledOnlyWhenTheStoredValuesChange) {
    student()->phone = "0100";
    StudentProfilePage* page = openPage();
    ui::TextField* phone = page->profileFields()[2];
    EXPECT_EQ(phone->text(), "0100");
    EXPECT_FALSE(page->profileFields()[1]->isEnabled());
    phone->setText("0200");
    // An unrelated change (an alert switch) keeps what is being typed.
    click(static_cast<QAbstractButton*>(page->alertSwitches()[3]->control()));
    ASSERT_TRUE(waitUntil([&] { return !student()->notificationPreferences.documentAlerts; }));
    settle();
    EXPECT_EQ(phone->text(), "0200");
    ASSERT_TRUE(waitUntil([&] { return message() == "Document alert preference updated."; }));
    click(page->saveProfileButton());
    ASSERT_TRUE(waitUntil([&] { return student()->phone == "0200"; }));
}

} // namespace
