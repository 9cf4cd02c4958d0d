/*
 * Drives the staff settings page in a real window, store and backend, and compares what it shows
 * with the stored staff document. The fixture only provisions the account and signs it in on the
 * backend, so a test that needs an advisor record first saves one through the store. Tests then
 * work the page's own controls and wait for a message or a changed store, because saves and
 * sign-outs end later than the click. Saves made beside the page tell which store changes may
 * replace typed input.
 */
#include "HeroStats.h"
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "shell/HeroSummary.h"
#include "staff/StaffProfilePage.h"
#include "ui/Choice.h"
#include "ui/ElidedLabel.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

const QString lee = QStringLiteral("lee@velmora.example");
constexpr qint64 startSeconds = 1'760'000'000;

// A window over a real data folder with staff member Lee signed in on the backend. Without the store's
// sign-in nothing is loaded, so Lee has no advisor record until one is saved.
class StaffProfilePageTest : public WindowFixture {
protected:
    ScopedTheme theme;
    // The clock takes microseconds, hence the factor: 1'760'000'000 seconds become
    // 1'760'000'000'000'000. It is declared before useClock, which refers to it, so it is
    // destroyed after it.
    cloud::FixedClock clock{startSeconds * 1'000'000};
    cloud::ScopedClock useClock{clock};

    void SetUp() override {
        WindowFixture::SetUp();
        // The name given here does not reach the page: without an advisor record the first test
        // still finds "lee" in the name field.
        provision(lee, true, QStringLiteral("Lee Chen"));
        signIn(lee);
    }
    // Over a page of its own, so that it can be closed.
    StaffProfilePage* openPage() {
        open(new QWidget);
        return open(new StaffProfilePage(lee));
    }
    // The stored staff document as "name|specialty|available".
    QString storedAdvisor() {
        const cloud::DocumentSnapshot document = stored(cloud::Path{"staff", lee});
        if (!document.exists)
            return {};
        // A field that is missing or not a string reads as "?", so it cannot pass for a stored
        // empty text.
        const auto text = [&](const char* key) {
            const QString* value = document.data[key].get<QString>();
            return value ? *value : QStringLiteral("?");
        };
        return text("name") + "|" + text("specialty") + "|" +
               (document.data["isAvailable"] == cloud::Value(true) ? "yes" : "no");
    }
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand. An unknown text gives index -1 and stops before the box is touched.
    void choose(ui::Choice* choice, const QString& text) {
        QComboBox* box = choice->comboBox();
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        settle();
    }
    // The member's own save, as another of their windows would make it.
    void saveElsewhere(const QString& name, const QString& specialty, bool available) {
        // Goes through the same store the page listens to, so an open page is notified as well. It
        // also creates the record where there is none, which the tests use as their starting
        // state.
        VelmoraStore::StaffProfileDraft draft;
        draft.email = lee;
        draft.name = name;
        draft.specialty = specialty;
        draft.isAvailable = available;
        await(store->updateStaffProfileAndSync(std::move(draft)));
        settle();
    }
};

TEST_F(StaffProfilePageTest, WithoutAnAdvisorRecordTheDefaultsShowAndSavingCreatesTheRecord) {
    StaffProfilePage* page = openPage();
    EXPECT_NE(label("Staff Settings"), nullptr);
    EXPECT_EQ(page->nameField()->text(), "lee");
    EXPECT_EQ(page->emailField()->text(), lee);
    EXPECT_FALSE(page->emailField()->isEnabled());
    EXPECT_EQ(page->specialtyChoice()->value(), "Admissions");
    EXPECT_EQ(page->specialtyChoice()->comboBox()->count(), StaffProfilePage::specialtyOptions.size());
    EXPECT_TRUE(page->availabilitySwitch()->control()->isChecked());
    EXPECT_EQ(statsOf(page->header()),
              QStringList({"Availability=Available", "Specialty=Admissions", "Source=Velmora backend"}));

    click(page->saveButton());
    ASSERT_TRUE(waitUntil([&] { return message() == "Staff profile updated."; }));
    EXPECT_EQ(storedAdvisor(), "lee|Admissions|yes");
    // The new record has to arrive in the store's own advisors too, not only in the backend
    // document.
    ASSERT_TRUE(store->staffAdvisorByEmail(lee).has_value());
}

TEST_F(StaffProfilePageTest, TheChoicesShowInTheHeaderAndABlankNameSavesTheLocalPart) {
    saveElsewhere("Lee Chen", "Admissions", true);
    StaffProfilePage* page = openPage();
    EXPECT_EQ(page->nameField()->text(), "Lee Chen");
    page->nameField()->setText("   ");
    choose(page->specialtyChoice(), "Visa");
    // The saved record was available, so one click turns the switch off. The header follows the
    // inputs at once, before anything is saved.
    click(page->availabilitySwitch()->control());
    EXPECT_EQ(statsOf(page->header()),
              QStringList({"Availability=Offline", "Specialty=Visa", "Source=Velmora backend"}));

    // Enter in the name saves, as the button does.
    QTest::keyClick(page->nameField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return message() == "Staff profile updated."; }));
    EXPECT_EQ(storedAdvisor(), "lee|Visa|no");
    EXPECT_EQ(page->nameField()->text(), "lee") << "the stored values changed, so the inputs show them";
}

TEST_F(StaffProfilePageTest, AStoredSpecialtyOutsideTheOptionsIsKeptUntilAnotherIsChosen) {
    // The saved specialty is not one of the fixed options; saving without touching the choice must
    // write it back and not the default.
    saveElsewhere("Lee Chen", "Scholarships", true);
    StaffProfilePage* page = openPage();
    EXPECT_EQ(page->specialtyChoice()->value(), "Scholarships");
    EXPECT_EQ(page->specialtyChoice()->comboBox()->currentText(), "Scholarships");
    EXPECT_EQ(statsOf(page->header())[1], "Specialty=Scholarships");
    click(page->saveButton());
    ASSERT_TRUE(waitUntil([&] { return message() == "Staff profile updated."; }));
    EXPECT_EQ(storedAdvisor(), "Lee Chen|Scholarships|yes");
}

TEST_F(StaffProfilePageTest, TypingSurvivesNotificationsThatLeaveTheStoredValuesAsTheyWere) {
    saveElsewhere("Lee Chen", "Visa", true);
    StaffProfilePage* page = openPage();
    page->nameField()->setText("Lee C.");
    page->nameField()->lineEdit()->setFocus();
    // Position 3 lies inside the six characters of "Lee C."; filling the field again with setText
    // would move the cursor to the end, so the position shows whether that happened.
    page->nameField()->lineEdit()->setCursorPosition(3);
    choose(page->specialtyChoice(), "Jobs");

    // Unrelated data changes, and so does the advisor's presence, which the page does not show.
    records::StaffTaskEntry task;
    task.id = QStringLiteral("task-1");
    task.title = QStringLiteral("Call Ada");
    task.assignedToEmail = lee;
    task.deadline = cloud::Clock::dateTime().addDays(2);
    await(store->upsertStaffTaskAndSync(task));
    await(store->markStaffPresence(lee, false));
    settle();
    EXPECT_EQ(page->nameField()->text(), "Lee C.");
    EXPECT_EQ(page->nameField()->lineEdit()->cursorPosition(), 3);
    EXPECT_EQ(page->specialtyChoice()->value(), "Jobs");
    EXPECT_EQ(statsOf(page->header())[1], "Specialty=Jobs");

    // A change of the stored values fills the inputs with them.
    saveElsewhere("Lee Chen", "Documents", false);
    // Only the specialty and the availability changed in the store, yet the typed "Lee C." goes
    // too: one changed value refills all the inputs together.
    EXPECT_EQ(page->nameField()->text(), "Lee Chen");
    EXPECT_EQ(page->specialtyChoice()->value(), "Documents");
    EXPECT_FALSE(page->availabilitySwitch()->control()->isChecked());
    EXPECT_EQ(statsOf(page->header())[0], "Availability=Offline");
}

TEST_F(StaffProfilePageTest, AFailedSaveShowsNothingAndReachesTheErrorCapture) {
    StaffProfilePage* page = openPage();
    // Counted before the save, so that errors captured earlier are not taken for this one.
    const qsizetype errors = store->appErrors().size();
    // Armed once the page is open, so that the write that fails is the save's own.
    owner().failNthWrite(1);
    click(page->saveButton());
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    // The button must come back after a failure, or the member could not try again.
    EXPECT_TRUE(waitUntil([&] { return page->saveButton()->isEnabled(); }));
    settle();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(storedAdvisor(), "");
}

TEST_F(StaffProfilePageTest, SignOutHandsTheWindowOverOnlyWhileThePageIsShown) {
    StaffProfilePage* page = openPage();
    click(page->signOutButton());
    ASSERT_TRUE(waitUntil([&] { return handedOverToFreshRouter(); }));
    EXPECT_FALSE(store->currentEmail().has_value());

    signIn(lee);
    page = openPage();
    // A bare mouse click with no settling after it, so that the page is popped while the sign-out
    // is still running. The session must end all the same.
    QTest::mouseClick(page->signOutButton(), Qt::LeftButton, {}, page->signOutButton()->rect().center());
    stack->pop();
    ASSERT_TRUE(waitUntil([&] { return !store->currentEmail().has_value(); }));
    settle();
    EXPECT_FALSE(handedOverToFreshRouter());
    // openPage added two pages and the pop took one, so 2 means the page from before and the blank
    // one are both still there.
    EXPECT_EQ(stack->depth(), 2);
}

TEST_F(StaffProfilePageTest, StoredTextsAreShownAsWritten) {
    saveElsewhere("<b>Lee</b>", "<i>Visa</i> &amp;", true);
    StaffProfilePage* page = openPage();
    EXPECT_EQ(page->nameField()->text(), "<b>Lee</b>");
    EXPECT_EQ(page->specialtyChoice()->comboBox()->currentText(), "<i>Visa</i> &amp;");
    ui::ElidedLabel* specialty = nullptr;
    for (auto* shown : page->header()->findChildren<ui::ElidedLabel*>())
        if (shown->text() == "<i>Visa</i> &amp;")
            specialty = shown;
    ASSERT_NE(specialty, nullptr);
    // With Qt's automatic text format the tags would be rendered as italics instead of being
    // shown.
    EXPECT_EQ(specialty->textFormat(), Qt::PlainText);
}

} // namespace
