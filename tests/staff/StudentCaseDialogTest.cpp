/*
 * Checks the dialog in which a student's case is edited, from its widgets down to the stored
 * document. A test signs in, opens the dialog through openCase, types or picks values, saves or
 * dismisses, and waits in closed() before it reads the results. Results come from two places, the
 * store's loaded record and the backend's document through storedField, so a change held in memory
 * cannot pass for a saved one. setCaseElsewhere plays a second window on the same data folder. The
 * first two tests try the width-limited AdminField without signing in.
 */
#include "RecordEditorInput.h"
#include "StaffPageFixture.h"

#include "records/MapReader.h"
#include "staff/AdminField.h"
#include "staff/StudentCaseDialog.h"
#include "store/Formatting.h"
#include "ui/Choice.h"
#include "ui/Form.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using record_editor_input::pick;

namespace {

// Must match the dialog's wording exactly: the tests look for this text among the dialog's labels,
// and the width test finds the label itself by it.
const QString explanation =
    QStringLiteral("Only the main admin account can assign or reassign a counselor for a student.");

// The consultancy's window, signed in as the main administrator or as staff member Lee, with a page to
// open the dialog from. Ada's counsellor is Grace, Ben's is Lee, Dev's is Alan; Ben's stage ("Planning")
// is none of the dialog's stages.
class StudentCaseDialogTest : public StaffPageFixture {
protected:
    ScopedTheme theme;
    QWidget* page = nullptr;

    // The fixture is set up first because the page is opened in its window; openCase then opens
    // the dialogs over this page.
    void SetUp() override {
        StaffPageFixture::SetUp();
        page = open(new QWidget);
    }

    // The dialog's task is started detached, so the test goes on while the dialog is open, and
    // settle() gives it time to appear. The result is null when no dialog of this type is on top,
    // which is why callers assert it first. mayAssign comes from the test and not from the
    // signed-in account, so the two can be made to disagree.
    StudentCaseDialog* openCase(const QString& email, bool mayAssign) {
        store->startDetached(StudentCaseDialog::open(page, store->loadedStudent(email), mayAssign),
                             QStringLiteral("StudentCaseDialogTest"), QStringLiteral("Case"));
        settle();
        return qobject_cast<StudentCaseDialog*>(ui::openDialog(&window));
    }
    // Waits, as a save closes the dialog only once the store has answered. Call it before the next
    // openCase, which takes whichever dialog is on top and could otherwise return the old one.
    bool closed() {
        return waitUntil([this] { return !qobject_cast<StudentCaseDialog*>(ui::openDialog(&window)); });
    }

    static QLineEdit* counselorEdit(StudentCaseDialog* dialog) {
        return dialog->counselorField()->lineField()->lineEdit();
    }
    // The field opens holding the present counsellor's name, so it is cleared first; the text then
    // arrives as key presses, the way a user's would.
    static void typeCounselor(StudentCaseDialog* dialog, const QString& text) {
        counselorEdit(dialog)->clear();
        QTest::keyClicks(counselorEdit(dialog), text);
    }
    void save(StudentCaseDialog* dialog) { click(dialog->saveButton()); }

    // The student's document as the backend holds it.
    QString storedField(const QString& email, const char* key) {
        // Reads the backend's copy and not the store's record, which shows whether a save got as
        // far as the document.
        return records::readText(stored(cloud::Path{"students", email}).data, key);
    }

    // The main administrator, in another window, sets the student's counsellor and visa status; this
    // window then loads the students again.
    void setCaseElsewhere(const QString& email, const QString& counselor, const QString& visa) {
        // A second window on the same folder shares the backend but has its own store, so this
        // window learns nothing of the change until it loads the students again.
        consultancy::Window office(folder);
        await(office->signInStaff(adminEmail, password));
        await(office->loadStudentsFromCloud());
        const std::shared_ptr<const records::StudentRecord> student = office->loadedStudent(email);
        // A fatal assertion needs a function returning void, and it leaves this helper only: the
        // calling test carries on after it.
        ASSERT_NE(student, nullptr);
        // The draft holds the whole case, so the three fields that are not to change are copied
        // from the record as loaded.
        VelmoraStore::StudentCaseDraft update{.studentEmail = email,
                                              .applicationStage = student->applicationStage,
                                              .counselor = counselor,
                                              .visaStatus = visa,
                                              .accommodationStatus = student->accommodationStatus,
                                              .jobSupportStatus = student->jobSupportStatus};
        await(office->updateStudentCaseAndSync(std::move(update)));
        await(office->signOut());
        await(store->loadStudentsFromCloud());
    }
    // The student's case as this window holds it: the five fields and the number of live updates.
    QStringList heldCase(const QString& email) const {
        // The student must be loaded, as the pointer is used unchecked. The live updates are
        // counted too because a save adds one, so a save that wrote the same five values again
        // would still show.
        const std::shared_ptr<const records::StudentRecord> student = store->loadedStudent(email);
        return {student->assignedCounselor, student->applicationStage,
                student->visaStatus,        student->accommodationStatus,
                student->jobSupportStatus,  QString::number(student->liveUpdates.size())};
    }
    // Counts by action, so entries of other kinds do not disturb a comparison of the number before
    // and after a step.
    qsizetype caseAudits() const {
        return std::count_if(store->auditTrail().cbegin(), store->auditTrail().cend(),
                             [](const records::AuditTrailEntry& entry) {
                                 return entry.action == QLatin1String("Updated student case");
                             });
    }
};

} // namespace

TEST_F(StudentCaseDialogTest, AFieldIsItsPreferredWidthWhereTheWindowHasRoom) {
    // The expected widths follow min(preferred, max(180, window - 96)). For 290 in 300 that is 300
    // - 96 = 204; in 200 the remaining 104 is raised to 180; 386 is the narrowest window that
    // gives the full 290, and 385 gives 289. A preferred width below 180 stays as it is, so 150 in
    // 200 is 150.
    const struct {
        double preferred;
        int window;
        int width;
    } cases[] = {
        {290, 300, 204}, {290, 200, 180}, {600, 1000, 600}, {290, 1280, 290},
        {290, 386, 290}, {290, 385, 289}, {290, 276, 180},  {150, 200, 150},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdminField::widthFor(c.preferred, c.window), c.width) << c.preferred << " in " << c.window;
}

TEST_F(StudentCaseDialogTest, AFieldFollowsItsWindowAndTakesItsLines) {
    auto* line = new AdminField(QStringLiteral("Name"), 290);
    // With 4 as its third argument the field holds the multi-line editor, so lineField() is null
    // and linesField() is not. The last argument, false, disables it.
    auto* lines = new AdminField(QStringLiteral("Summary"), 600, 4, false);
    auto* column = new QVBoxLayout(page);
    // Adding the fields to the page's layout makes the page their parent, so it also deletes them.
    column->addWidget(line);
    column->addWidget(lines);
    settle();
    EXPECT_EQ(line->width(), 290);
    EXPECT_EQ(lines->width(), 600);
    ASSERT_NE(line->lineField(), nullptr);
    EXPECT_EQ(line->linesField(), nullptr);
    EXPECT_EQ(line->lineField()->label(), "Name");
    ASSERT_NE(lines->linesField(), nullptr);
    EXPECT_EQ(lines->lineField(), nullptr);
    EXPECT_EQ(lines->linesField()->label(), "Summary");

    // Both preferred widths exceed the room left, 300 - 96 = 204, so the two fields end up equally
    // wide.
    resizeWindow(300, 700);
    EXPECT_EQ(line->width(), 204);
    EXPECT_EQ(lines->width(), 204);
    // Widening again shows that the width is worked out from the preferred one, not from the width
    // the field last had.
    resizeWindow(1280, 720);
    EXPECT_EQ(line->width(), 290);

    // Disabled: shown, but typing changes nothing.
    lines->setText(QStringLiteral("Kept as it is"));
    QTest::keyClicks(lines->linesField()->editor(), QStringLiteral("more"));
    EXPECT_FALSE(lines->linesField()->editor()->isEnabled());
    EXPECT_EQ(lines->text(), "Kept as it is");
    // The counterpart to the disabled field: the same kind of key presses do reach an enabled one,
    // so the unchanged text above comes from the disabling.
    QTest::keyClicks(line->lineField()->lineEdit(), QStringLiteral("Typed"));
    EXPECT_EQ(line->text(), "Typed");
}

TEST_F(StudentCaseDialogTest, ItOpensOnTheStudentsCaseWithTheOptionsInOrder) {
    signInToConsultancy(adminEmail);
    StudentCaseDialog* dialog = openCase(consultancy::ada, true);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Update Ada Lovelace");
    EXPECT_EQ(dialog->counselorField()->lineField()->label(), "Assigned counselor");
    EXPECT_EQ(dialog->counselorField()->text(), "Grace Hopper");
    EXPECT_TRUE(dialog->counselorField()->isEnabled());
    // The reason belongs to the disabled field, so it must be absent for someone who may assign a
    // counsellor.
    EXPECT_FALSE(texts(dialog).contains(explanation));
    EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog->saveButton()->text(), "Save");
    EXPECT_EQ(dialog->primaryAction(), dialog->saveButton());

    const QStringList statuses = {"Not started", "In progress", "Awaiting student", "Completed"};
    const struct {
        const char* label;
        QStringList options;
    } choices[] = {
        {"Application stage",
         {"Discovery", "Counselling", "Application planning", "Applications in progress", "Offer received",
          "CAS and visa", "Ready to travel"}},
        {"Visa status", statuses},
        {"Accommodation status", statuses},
        {"Job support status", statuses},
    };
    // Built up in the order of the table, with the counsellor first, so the comparison with
    // fields() below checks the order as well as the contents.
    QList<QWidget*> expectedFields{dialog->counselorField()};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.label);
        ui::Choice* choice = dialog->choice(QString::fromUtf8(c.label));
        ASSERT_NE(choice, nullptr);
        expectedFields.append(choice);
        QStringList texts;
        // The entries are read by index, so an option in the wrong place fails just as a missing
        // one does.
        for (int i = 0; i < choice->comboBox()->count(); ++i)
            texts.append(choice->comboBox()->itemText(i));
        EXPECT_EQ(texts, c.options);
    }
    EXPECT_EQ(dialog->fields(), expectedFields);
    // Ada's stage is one the seven do not name; her statuses are.
    EXPECT_EQ(dialog->choice("Application stage")->comboBox()->currentIndex(), -1);
    EXPECT_EQ(dialog->choice("Visa status")->comboBox()->currentText(), "Not started");
    dialog->finish();
    ASSERT_TRUE(closed());
}

// The main administrator's text becomes an advisor's address by name (any case, spaces around) or by
// address, else "Unassigned"; of two advisors with one name, the first in the store's list.
TEST_F(StudentCaseDialogTest, TheMainAdministratorsCounsellorIsNormalisedToAnAdvisor) {
    signInToConsultancy(adminEmail);
    // Adds a second advisor named like Ada's counsellor, which makes the name alone ambiguous.
    await(store->upsertAdvisorAdminAndSync(
        {.email = "grace.two@velmora.example", .name = "Grace Hopper", .specialty = "Visas"}));
    // The first of the two is looked up in the store's own order instead of being assumed, since
    // the new advisor may stand before or after the old one. The count rises only on a matching
    // name, so graces++ == 0 holds for the first match alone.
    QString firstGrace;
    qsizetype graces = 0;
    for (const records::StaffAdvisor& advisor : store->staffAdvisors())
        if (advisor.name == QLatin1String("Grace Hopper") && graces++ == 0)
            firstGrace = advisor.email;
    // Without two advisors of that name the "grace hopper" row would not test which one is taken.
    ASSERT_EQ(graces, 2);

    const struct {
        const char* typed;
        QString counselor;
    } cases[] = {
        {"  alan TURING ", consultancy::offlineAdvisor}, {"Someone Else", "Unassigned"},
        {"LEE@velmora.example ", consultancy::staff},    {"grace hopper", firstGrace},
        {"former@velmora.example", "Unassigned"},        {"   ", "Unassigned"},
    };
    // The rows run in order on one student, so a dialog opens on what the row before saved: "
    // alan TURING " leaves Alan's address, and "Someone Else" then has to replace it with
    // "Unassigned".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        StudentCaseDialog* dialog = openCase(consultancy::dev, true);
        ASSERT_NE(dialog, nullptr);
        typeCounselor(dialog, QString::fromUtf8(c.typed));
        save(dialog);
        ASSERT_TRUE(closed());
        EXPECT_EQ(store->loadedStudent(consultancy::dev)->assignedCounselor, c.counselor);
        EXPECT_EQ(storedField(consultancy::dev, "assignedCounselor"), c.counselor);
    }
    EXPECT_TRUE(messages().isEmpty());
}

// Staff see the field greyed with the reason beside it, and their save sends the counsellor back as
// stored, also one stored as a name or as an address no advisor has (both shown as "Unassigned").
TEST_F(StudentCaseDialogTest, StaffSaveTheStatusesAndLeaveTheCounsellorAsStored) {
    signInToConsultancy(staffEmail);
    // The second and third counsellors reach the document through the store's own update, which
    // keeps the text as given; turning text into an advisor's address is the dialog's work. "Grace
    // Hopper" stored as a name is not an advisor's address, so it shows as "Unassigned".
    const struct {
        QString counselor;
        const char* shown;
        const char* stage;
        const char* visa;
    } cases[] = {
        {consultancy::onlineAdvisor, "Grace Hopper", "Offer received", "Completed"},
        {"Grace Hopper", "Unassigned", "CAS and visa", "In progress"},
        {"former@velmora.example", "Unassigned", "Ready to travel", "Awaiting student"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counselor.toStdString());
        // Ada already has the first row's counsellor. For the later rows the visa status is also
        // put back to "Not started", so the pick below is a real change.
        if (store->loadedStudent(consultancy::ada)->assignedCounselor != c.counselor)
            setCaseElsewhere(consultancy::ada, c.counselor, "Not started");
        StudentCaseDialog* dialog = openCase(consultancy::ada, false);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->counselorField()->text(), c.shown);
        EXPECT_FALSE(dialog->counselorField()->isEnabled());
        // The inner editor is checked too, as it is the widget that takes the key presses.
        EXPECT_FALSE(counselorEdit(dialog)->isEnabled());
        EXPECT_TRUE(texts(dialog).contains(explanation));
        pick(dialog->choice("Application stage"), QString::fromUtf8(c.stage));
        pick(dialog->choice("Visa status"), QString::fromUtf8(c.visa));
        save(dialog);
        ASSERT_TRUE(closed());
        // Sending back the text on display would turn "Grace Hopper" or the unknown address into
        // "Unassigned" here.
        EXPECT_EQ(storedField(consultancy::ada, "assignedCounselor"), c.counselor);
        EXPECT_EQ(storedField(consultancy::ada, "applicationStage"), c.stage);
        EXPECT_EQ(storedField(consultancy::ada, "visaStatus"), c.visa);
        EXPECT_EQ(store->loadedStudent(consultancy::ada)->assignedCounselor, c.counselor);
    }
    EXPECT_TRUE(messages().isEmpty());
}

// Were the dialog ever opened for staff as if they could assign, the store still refuses the change: the
// dialog stays open without a message, the failure reaches the error capture, and nothing is written.
TEST_F(StudentCaseDialogTest, ARefusedSaveLeavesTheDialogOpenAndChangesNothing) {
    signInToConsultancy(staffEmail);
    // Both counts are taken before the dialog opens, so earlier entries do not matter and only
    // growth is judged.
    const qsizetype errors = store->appErrors().size();
    const qsizetype audits = caseAudits();
    StudentCaseDialog* dialog = openCase(consultancy::ada, true);
    ASSERT_NE(dialog, nullptr);
    typeCounselor(dialog, QStringLiteral("Alan Turing"));
    // A status is changed along with the counsellor to show that the refusal covers the whole
    // save: the visa status must not be written on its own.
    pick(dialog->choice("Visa status"), QStringLiteral("Completed"));
    save(dialog);
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    // Lets the dialog finish handling the failure before its state is read; the error may be
    // recorded before the button is enabled again.
    settle();
    EXPECT_EQ(ui::openDialog(&window), dialog);
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(store->appErrors().last().source, "StudentCaseDialog");
    // The typed name survives the refusal, while the store and the backend below still hold the
    // old address.
    EXPECT_EQ(dialog->counselorField()->text(), "Alan Turing");
    const std::shared_ptr<const records::StudentRecord> ada = store->loadedStudent(consultancy::ada);
    EXPECT_EQ(ada->assignedCounselor, consultancy::onlineAdvisor);
    EXPECT_EQ(ada->visaStatus, "Not started");
    EXPECT_EQ(storedField(consultancy::ada, "assignedCounselor"), consultancy::onlineAdvisor);
    EXPECT_EQ(storedField(consultancy::ada, "visaStatus"), "Not started");
    EXPECT_EQ(caseAudits(), audits);
    dialog->finish();
    ASSERT_TRUE(closed());
}

// A stored stage no option names shows no selection and is saved as it is, also after the box's own
// index moved without the user; a picked stage replaces it.
TEST_F(StudentCaseDialogTest, AStageOutsideTheOptionsIsKeptUntilAnotherIsPicked) {
    signInToConsultancy(staffEmail);
    StudentCaseDialog* dialog = openCase(consultancy::ben, false);
    ASSERT_NE(dialog, nullptr);
    // This pointer is good only while the first dialog is open; after the second openCase the box
    // is fetched anew.
    QComboBox* stage = dialog->choice("Application stage")->comboBox();
    EXPECT_EQ(stage->currentIndex(), -1);
    EXPECT_EQ(stage->currentText(), "");
    EXPECT_EQ(stage->count(), 7);
    EXPECT_EQ(stage->findText("Planning"), -1);
    // Moves the box from code to "Applications in progress". Qt reports this as a changed index
    // but not as a user's activation, and the save below must still send "Planning".
    stage->setCurrentIndex(3);
    // Another field is picked so that the save has something to write, which shows that the
    // untouched stage survives a save that does change the document.
    pick(dialog->choice("Job support status"), QStringLiteral("In progress"));
    save(dialog);
    ASSERT_TRUE(closed());
    EXPECT_EQ(storedField(consultancy::ben, "applicationStage"), "Planning");
    EXPECT_EQ(storedField(consultancy::ben, "jobSupportStatus"), "In progress");

    dialog = openCase(consultancy::ben, false);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->choice("Job support status")->comboBox()->currentText(), "In progress");
    pick(dialog->choice("Application stage"), QStringLiteral("Counselling"));
    save(dialog);
    ASSERT_TRUE(closed());
    EXPECT_EQ(storedField(consultancy::ben, "applicationStage"), "Counselling");
    EXPECT_EQ(store->loadedStudent(consultancy::ben)->applicationStage, "Counselling");
}

// The counsellor field takes the stored counsellor's name again only when that name changes: a
// notification about something else, or a reload that changes nothing it shows, keeps the typing; the
// statuses are the ones the dialog opened with.
TEST_F(StudentCaseDialogTest, TheCounsellorIsRefilledOnlyWhenItsNameChanges) {
    signInToConsultancy(adminEmail);
    StudentCaseDialog* dialog = openCase(consultancy::ada, true);
    ASSERT_NE(dialog, nullptr);
    typeCounselor(dialog, QStringLiteral("Alan"));

    store->ensureStudent(consultancy::ben);
    settle();
    EXPECT_EQ(dialog->counselorField()->text(), "Alan");
    // The counsellor stays the same and the visa status changes, so the record is replaced but the
    // name to show is not. The check of the loaded visa status proves that the reload did arrive.
    setCaseElsewhere(consultancy::ada, consultancy::onlineAdvisor, "Completed");
    settle();
    EXPECT_EQ(dialog->counselorField()->text(), "Alan");
    EXPECT_EQ(store->loadedStudent(consultancy::ada)->visaStatus, "Completed");

    // Now the stored counsellor differs, so "Alan" gives way to "Alan Turing"; the visa choice
    // still shows "Not started" although the store holds "In progress".
    setCaseElsewhere(consultancy::ada, consultancy::offlineAdvisor, "In progress");
    settle();
    EXPECT_EQ(dialog->counselorField()->text(), "Alan Turing");
    EXPECT_EQ(dialog->choice("Visa status")->comboBox()->currentText(), "Not started");

    // The same address under a new name is a new name to show.
    typeCounselor(dialog, QStringLiteral("Grace"));
    await(store->upsertAdvisorAdminAndSync(
        {.email = consultancy::offlineAdvisor, .name = "Alan M. Turing", .specialty = "Admissions"}));
    settle();
    EXPECT_EQ(dialog->counselorField()->text(), "Alan M. Turing");

    // Saved as it shows: the visa status the dialog opened with goes back.
    save(dialog);
    ASSERT_TRUE(closed());
    // The refilled name "Alan M. Turing" is matched against the advisors as they are now, so it
    // leads back to the same address.
    EXPECT_EQ(storedField(consultancy::ada, "assignedCounselor"), consultancy::offlineAdvisor);
    EXPECT_EQ(storedField(consultancy::ada, "visaStatus"), "Not started");
}

TEST_F(StudentCaseDialogTest, CancelEscapeAndAClickOutsideWriteNothing) {
    signInToConsultancy(adminEmail);
    const QStringList before = heldCase(consultancy::ada);
    // The whole document is kept, so a write to a field outside heldCase would be noticed too.
    const cloud::Map document = stored(cloud::Path{"students", consultancy::ada}).data;
    const qsizetype audits = caseAudits();
    for (const char* way : {"Escape", "outside", "Cancel"}) {
        SCOPED_TRACE(way);
        StudentCaseDialog* dialog = openCase(consultancy::ada, true);
        ASSERT_NE(dialog, nullptr);
        typeCounselor(dialog, QStringLiteral("Alan Turing"));
        pick(dialog->choice("Application stage"), QStringLiteral("Discovery"));
        // Converted to QString because comparing two char pointers would compare addresses. The
        // outside click goes to a corner of the dialog's parent, at (5, 5), and so counts on the
        // card not reaching that far.
        if (QString::fromUtf8(way) == "Escape")
            QTest::keyClick(counselorEdit(dialog), Qt::Key_Escape);
        else if (QString::fromUtf8(way) == "outside")
            QTest::mouseClick(dialog->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        else
            click(dialog->cancelButton());
        ASSERT_TRUE(closed());
    }
    // Gives a late write time to land, since the checks below look for the absence of one.
    settle();
    EXPECT_EQ(heldCase(consultancy::ada), before);
    EXPECT_EQ(stored(cloud::Path{"students", consultancy::ada}).data, document);
    EXPECT_EQ(caseAudits(), audits);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(StudentCaseDialogTest, EnterSavesAndADoublePressSavesOnce) {
    signInToConsultancy(adminEmail);
    const qsizetype audits = caseAudits();
    const qsizetype updates = store->loadedStudent(consultancy::ada)->liveUpdates.size();
    StudentCaseDialog* dialog = openCase(consultancy::ada, true);
    ASSERT_NE(dialog, nullptr);
    pick(dialog->choice("Accommodation status"), QStringLiteral("Awaiting student"));
    // Return in the text field acts as the Save button does.
    QTest::keyClick(counselorEdit(dialog), Qt::Key_Return);
    // Disabled until the store has answered.
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // A double click and one more Return arrive while the first save is still under way; the
    // single audit entry and single live update below show that both were ignored.
    QTest::mouseDClick(dialog->saveButton(), Qt::LeftButton);
    QTest::keyClick(counselorEdit(dialog), Qt::Key_Return);
    ASSERT_TRUE(closed());
    EXPECT_EQ(caseAudits(), audits + 1);
    EXPECT_EQ(store->loadedStudent(consultancy::ada)->liveUpdates.size(), updates + 1);
    EXPECT_EQ(storedField(consultancy::ada, "accommodationStatus"), "Awaiting student");
    // The counsellor was not edited, yet the administrator's save turns the shown "Grace Hopper"
    // back into her address.
    EXPECT_EQ(storedField(consultancy::ada, "assignedCounselor"), consultancy::onlineAdvisor);
}

// The card, its counsellor field, the reason and the choices follow the window while the dialog is open;
// nothing passes the card's edge.
TEST_F(StudentCaseDialogTest, TheFieldsFollowTheWindowsWidth) {
    signInToConsultancy(staffEmail);
    StudentCaseDialog* dialog = openCase(consultancy::ada, false);
    ASSERT_NE(dialog, nullptr);
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QLabel* reason = label(explanation, dialog);
    ASSERT_NE(reason, nullptr);
    QWidget* counselor = dialog->counselorField();
    QWidget* stage = dialog->choice("Application stage");
    QWidget* visa = dialog->choice("Visa status");
    QWidget* stay = dialog->choice("Accommodation status");
    // The first size comes again at the end, so growing back from the narrow layout is tested as
    // well as shrinking to it.
    for (const QSize size : {QSize(1280, 720), QSize(390, 844), QSize(320, 640), QSize(1280, 720)}) {
        SCOPED_TRACE(size.width());
        resizeWindow(size.width(), size.height());
        ui::settleLayouts();
        settle();
        // The content is measured against the scroll area's viewport, because a scroll bar can
        // leave less room than the card's width.
        const int view = scroll->viewport()->width();
        EXPECT_LE(dialog->width(), size.width() - 32);
        // With the window at 390 the field keeps 290, as 390 - 96 = 294; at 320 it shrinks to 224.
        EXPECT_EQ(counselor->width(), AdminField::widthFor(290, size.width()));
        EXPECT_EQ(stage->width(), std::min(int(responsiveDialogFieldWidth(size, 620, 280, 220)), view));
        // The exact width is checked for the two-column layout only; in narrower windows the
        // reason just has to stay inside the viewport, like the fields below.
        if (size.width() >= 760) {
            EXPECT_EQ(reason->width(), int(responsiveDialogFullWidth(size, 620, 40)));
        }
        for (QWidget* field : QList<QWidget*>{counselor, reason, stage, visa, stay})
            EXPECT_LE(field->mapTo(scroll->viewport(), QPoint(field->width(), 0)).x(), view)
                << field->metaObject()->className();
        // Two choices a row where there is room for them, else one.
        EXPECT_EQ(stage->y() == visa->y(), size.width() >= 760);
        // The third choice falls on a later row in both layouts, whether one or two stand side by
        // side.
        EXPECT_GT(stay->y(), stage->y());
    }
}
