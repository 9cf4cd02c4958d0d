/*
 * Drives the dialog that adds or edits an advisor, from the button press in the team tab to the
 * stored document. Each test opens the dialog through the tab, types into it, saves or cancels,
 * and then compares up to three places: the messages shown, the store's list and the backend's
 * staff document. Saves are answered later, so tests wait for a message, a recorded error or the
 * document before they compare. Refusals are expected to leave the dialog open and the stored
 * record as it was.
 */
#include "TeamFixture.h"

#include "store/Formatting.h"
#include "ui/Choice.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

class AdvisorAdminDialogTest : public TeamFixture {
protected:
    StaffTeamTab* tab = nullptr;

    // Bea is stored and marked online before the tab opens. She is the one advisor at the start,
    // which is why later checks expect a list of 1 after a refusal and 2 after an addition. Her
    // specialty is deliberately none of the dialog's own options.
    void SetUp() override {
        TeamFixture::SetUp();
        addAdvisor("bea@velmora.example", "Bea Stone", "Career coaching", true);
        markOnline("bea@velmora.example");
        tab = openTab();
    }

    // Hands on whatever dialog is open after the press, so callers assert that it is not null
    // before they use it.
    AdvisorAdminDialog* adding() {
        click(tab->addButton());
        return openedDialog();
    }
    AdvisorAdminDialog* editing(const QString& email) {
        clickManage(tab, email);
        return openedDialog();
    }
    // Reads the backend's document rather than the store's list, because the two can differ while
    // a save is running or after it was refused.
    records::StaffAdvisor storedAdvisor(const QString& email) {
        return records::StaffAdvisor::fromMap(email, stored(cloud::Path{"staff", email}).data);
    }
    // Clears first because key clicks add to the text already there; an edited field would
    // otherwise end up with the old and the new name together.
    void type(ui::TextField* field, const QString& text) {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }
    void save(AdvisorAdminDialog* dialog) { click(dialog->saveButton()); }
};

TEST_F(AdvisorAdminDialogTest, AddingSavesTheAddressTrimmedAndLowerCasedAndMakesNoAccount) {
    AdvisorAdminDialog* dialog = adding();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Add Advisor");
    EXPECT_EQ(dialog->nameField()->text(), "");
    EXPECT_EQ(dialog->emailField()->text(), "");
    EXPECT_TRUE(dialog->emailField()->isEnabled());
    EXPECT_EQ(dialog->emailField()->lineEdit()->placeholderText(), "name@velmora.example");
    EXPECT_EQ(dialog->specialtyChoice()->value(), "Admissions");
    EXPECT_EQ(dialog->specialtyChoice()->options().size(), 5);
    EXPECT_TRUE(dialog->availableSwitch()->control()->isChecked());
    EXPECT_EQ(dialog->presenceLabel(), nullptr);
    EXPECT_EQ(dialog->nameField()->lineEdit(), QApplication::focusWidget());

    type(dialog->nameField(), "  Nia Patel ");
    type(dialog->emailField(), "  Nia.Patel@VELMORA.Example ");
    QComboBox* specialty = dialog->specialtyChoice()->comboBox();
    // QComboBox sends activated for a user's choice and not for setCurrentIndex, so the test sends
    // the signal itself to stand for the pick.
    specialty->setCurrentIndex(specialty->findText("Visa"));
    Q_EMIT specialty->activated(specialty->currentIndex());
    QTest::mouseClick(dialog->availableSwitch()->control(), Qt::LeftButton);
    save(dialog);
    // The save is answered later: the message marks its success, and settling afterwards lets the
    // dialog finish closing before it is looked for.
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Advisor added to the team."); }));
    settle();

    EXPECT_EQ(openedDialog(), nullptr);
    const records::StaffAdvisor saved = storedAdvisor("nia.patel@velmora.example");
    EXPECT_EQ(saved.email, "nia.patel@velmora.example");
    EXPECT_EQ(saved.name, "Nia Patel");
    EXPECT_EQ(saved.specialty, "Visa");
    EXPECT_FALSE(saved.isAvailable);
    EXPECT_FALSE(saved.isOnline);
    // An advisor record is not a sign-in: accounts come from velmora-admin.
    EXPECT_FALSE(hasAccount("nia.patel@velmora.example"));
    EXPECT_EQ(tab->advisorList()->advisors()->rows().size(), 2);
}

TEST_F(AdvisorAdminDialogTest, AddressesOutsideTheStaffDomainAreRefusedWithTheDialogOpen) {
    AdvisorAdminDialog* dialog = adding();
    ASSERT_NE(dialog, nullptr);
    type(dialog->nameField(), "Nia Patel");
    // Another domain, the staff domain as a mere prefix of a longer one, a hyphen in place of the
    // dot, nothing at all, and blanks only.
    const char* refused[] = {"nia@example.com", "nia@velmora.example.org", "nia@velmora-example", "", "   "};
    for (const char* email : refused) {
        SCOPED_TRACE(email);
        type(dialog->emailField(), QString::fromUtf8(email));
        const qsizetype before = messages().size();
        save(dialog);
        // No wait here: the refusal must be shown by the time the click returns, and exactly one
        // message per press.
        ASSERT_EQ(messages().size(), before + 1);
        EXPECT_EQ(messages().last(), "Advisor email must use the @velmora.example domain.");
        EXPECT_EQ(openedDialog(), dialog);
    }
    EXPECT_FALSE(stored(cloud::Path{"staff", "nia@example.com"}).exists);
    EXPECT_EQ(store->staffAdvisors().size(), 1);
}

TEST_F(AdvisorAdminDialogTest, ABlankNameSavesTheLocalPartAndEnterSaves) {
    AdvisorAdminDialog* dialog = adding();
    ASSERT_NE(dialog, nullptr);
    type(dialog->nameField(), "   ");
    type(dialog->emailField(), "grace.hopper@velmora.example");
    // Return in the address field takes the place of the Save button, which this test does not
    // press.
    QTest::keyClick(dialog->emailField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Advisor added to the team."); }));
    // Blanks count as no name, so the part before the @ is stored: "grace.hopper".
    EXPECT_EQ(storedAdvisor("grace.hopper@velmora.example").name, "grace.hopper");
    EXPECT_EQ(storedAdvisor("grace.hopper@velmora.example").specialty, "Admissions");
}

TEST_F(AdvisorAdminDialogTest, EditingKeepsTheAddressTheStoredSpecialtyAndThePresence) {
    AdvisorAdminDialog* dialog = editing("bea@velmora.example");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Manage Advisor");
    EXPECT_FALSE(dialog->isAdding());
    EXPECT_EQ(dialog->nameField()->text(), "Bea Stone");
    EXPECT_EQ(dialog->emailField()->text(), "bea@velmora.example");
    EXPECT_FALSE(dialog->emailField()->isEnabled());
    // A specialty that none of the five options names is kept and shown.
    EXPECT_EQ(dialog->specialtyChoice()->value(), "Career coaching");
    EXPECT_EQ(dialog->specialtyChoice()->comboBox()->currentText(), "Career coaching");
    ASSERT_NE(dialog->presenceLabel(), nullptr);
    // The expected text is formatted from the clock's present time. Bea was marked online moments
    // ago in SetUp, so both times should read alike.
    EXPECT_EQ(dialog->presenceLabel()->text(),
              "Presence: Online · Last active " + formatLastSeen(cloud::Clock::dateTime()));
    const records::StaffAdvisor before = storedAdvisor("bea@velmora.example");

    type(dialog->nameField(), "Beatrice Stone");
    dialog->availableSwitch()->control()->click();
    save(dialog);
    ASSERT_TRUE(waitUntil([&] { return messages().contains("Advisor record updated."); }));
    settle();
    EXPECT_EQ(openedDialog(), nullptr);
    const records::StaffAdvisor after = storedAdvisor("bea@velmora.example");
    EXPECT_EQ(after.name, "Beatrice Stone");
    EXPECT_EQ(after.specialty, "Career coaching");
    EXPECT_FALSE(after.isAvailable);
    // Presence is not the editor's to change: both values must equal those read before the save.
    EXPECT_EQ(after.isOnline, before.isOnline);
    EXPECT_EQ(after.lastSeenAt, before.lastSeenAt);
    ASSERT_EQ(store->staffAdvisors().size(), 1);
    EXPECT_EQ(tab->advisorList()->advisors()->rows().first().advisor.name, "Beatrice Stone");
}

TEST_F(AdvisorAdminDialogTest, EscapeAndAClickOutsideCancelWithoutWriting) {
    const records::StaffAdvisor before = storedAdvisor("bea@velmora.example");
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "outside");
        AdvisorAdminDialog* dialog = editing("bea@velmora.example");
        ASSERT_NE(dialog, nullptr);
        type(dialog->nameField(), "Someone Else");
        // Escape goes to the name field, which holds the keyboard. The other pass clicks the
        // dialog's parent at (5, 5), near its corner and clear of the card.
        if (escape)
            QTest::keyClick(dialog->nameField()->lineEdit(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        settle();
        EXPECT_EQ(openedDialog(), nullptr);
    }
    EXPECT_EQ(storedAdvisor("bea@velmora.example"), before);
    EXPECT_EQ(store->staffAdvisors().first().name, "Bea Stone");
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AdvisorAdminDialogTest, AnAddressThatIsNoPathEndsInItsCapturedErrorWithTheDialogOpen) {
    AdvisorAdminDialog* dialog = adding();
    ASSERT_NE(dialog, nullptr);
    type(dialog->nameField(), "Slash");
    // This address ends in the staff domain and so passes the domain check; the slash is what the
    // backend's path rejects.
    type(dialog->emailField(), "a/b@velmora.example");
    // Counted before the save, because the wait below looks for growth and not for a certain
    // number.
    const qsizetype errors = store->appErrors().size();
    save(dialog);
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_TRUE(store->appErrors().last().detail.contains("path segment")) << store->appErrors().last().detail.toStdString();
    EXPECT_EQ(openedDialog(), dialog);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AdvisorAdminDialogTest, AStaffSessionMayNotAdministerAnotherAdvisor) {
    const records::StaffAdvisor before = storedAdvisor("bea@velmora.example");
    // The session changes while the tab stays open, so the same screen is now used without the
    // right to change Bea.
    await(backend->auth().signOut());
    signIn(lee);
    AdvisorAdminDialog* dialog = editing("bea@velmora.example");
    ASSERT_NE(dialog, nullptr);
    type(dialog->nameField(), "Renamed By Lee");
    const qsizetype errors = store->appErrors().size();
    save(dialog);
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_TRUE(store->appErrors().last().detail.contains("permission-denied"))
        << store->appErrors().last().detail.toStdString();
    // The store changed its list first; the stored document is as it was.
    EXPECT_EQ(storedAdvisor("bea@velmora.example"), before);
    EXPECT_EQ(openedDialog(), dialog);
    EXPECT_TRUE(messages().isEmpty());

    // Adding someone new is refused the same way, and nothing is stored for them.
    dialog->finish();
    settle();
    dialog = adding();
    ASSERT_NE(dialog, nullptr);
    type(dialog->emailField(), "new.hire@velmora.example");
    save(dialog);
    // The first refusal already added one error. Starting from 0, the list held 1 after it, so
    // only a count above 1 proves the second refusal.
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors + 1; }));
    EXPECT_FALSE(stored(cloud::Path{"staff", "new.hire@velmora.example"}).exists);
}

TEST_F(AdvisorAdminDialogTest, ASaveFinishingAfterTheDialogClosedShowsNothing) {
    AdvisorAdminDialog* dialog = adding();
    ASSERT_NE(dialog, nullptr);
    type(dialog->emailField(), "late@velmora.example");
    // Closed before the backend's worker answers the save.
    dialog->saveButton()->click();
    dialog->finish();
    // The document's arrival proves that closing the dialog did not stop the save; only its
    // message is held back.
    ASSERT_TRUE(waitUntil([&] { return stored(cloud::Path{"staff", "late@velmora.example"}).exists; }));
    settle();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(AdvisorAdminDialogTest, TheCardFollowsTheWindowsWidthWhileOpenAndFitsItsContentAgain) {
    AdvisorAdminDialog* dialog = editing("bea@velmora.example");
    ASSERT_NE(dialog, nullptr);
    // The expected width is worked out from the window's size and cut to whole pixels, and is
    // worked out again after the resize, so the card must follow the window and not keep its
    // opening width.
    EXPECT_EQ(dialog->width(), int(responsiveDialogWidth(QSizeF(1280, 720), 540)));
    resizeWindow(390, 844);
    ui::settleLayouts();
    settle();
    EXPECT_EQ(dialog->width(), int(responsiveDialogWidth(QSizeF(390, 844), 540)));
    EXPECT_GE(dialog->geometry().left(), 0);
    EXPECT_LE(dialog->geometry().right(), dialog->parentWidget()->width());
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->widget()->width(), dialog->width() - 48);
    // The texts wrap onto more lines at the narrow width; the window is tall enough to show them all.
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
}

} // namespace
