/*
 * Drives the advisors tab as a user would, then checks what it shows, what the store holds and
 * what the backend has stored. Most tests put advisors, presence and support cases in place first
 * and open the tab afterwards, so that the first checks read the state the tab was opened with.
 * The static helpers flatten live rows and advisor cards into strings, which lets a failure print
 * whole rows. Changes made while the tab is open go through the store or the backend, and need
 * settle() or waitUntil() before the widgets are read.
 */
#include "TeamFixture.h"

#include "cloud/CloudError.h"

#include "shell/InfoChip.h"
#include "store/Formatting.h"
#include "store/SupportCases.h"
#include "ui/Choice.h"
#include "ui/IconCodepoints.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

namespace {

// Adds helpers but no state of its own: the window, page stack, store and backend are inherited,
// and the helpers take the tab as an argument.
class StaffTeamTabTest : public TeamFixture {
protected:
    // Only the id, the advisor and the status vary, because these decide whose count a case enters
    // and whether it is counted as open.
    static records::SupportCase openCase(const QString& id, const QString& advisor, const QString& status) {
        records::SupportCase c;
        c.id = id;
        c.studentEmail = QStringLiteral("ada@student.example");
        c.category = QStringLiteral("Visa");
        c.assignedStaffEmail = advisor;
        c.status = status;
        c.createdAt = cloud::Clock::dateTime();
        return c;
    }

    // The "Live team status" rows as "badge | name | subtitle | chip".
    static QStringList liveRows(StaffTeamTab* tab) {
        QStringList rows;
        // Rows are the direct children only. A search through the whole tree would also return the
        // widgets nested inside a row, and their texts could be read twice.
        for (QWidget* row : tab->liveStatus()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The texts are told apart by position alone, so a row's labels must stay in the order
            // badge, name, subtitle, chip. A child with fewer than four labels is passed over,
            // which also keeps the indexes below within range.
            const QList<QLabel*> labels = row->findChildren<QLabel*>();
            if (labels.size() < 4)
                continue;
            // The two known icon glyphs become words so that expected rows stay readable. Another
            // text passes through unchanged and then shows up in the failed comparison.
            const QString glyph = labels[0]->text();
            const QString badge = glyph == ui::icons::radar.text()   ? QStringLiteral("radar")
                                  : glyph == ui::icons::pause.text() ? QStringLiteral("pause")
                                                                     : glyph;
            rows.append(badge + " | " + labels[1]->text() + " | " + labels[2]->text() + " | " +
                        labels[3]->text());
        }
        return rows;
    }
    // Reads the model's rows, not widgets, so cards scrolled out of sight are included, in the
    // order of the model.
    static QStringList listedAdvisors(StaffTeamTab* tab) {
        QStringList rows;
        for (const AdvisorListRow& row : tab->advisorList()->advisors()->rows())
            rows.append(row.advisor.name + " | " + row.advisor.email + " | " + row.details + " | " + row.activity);
        return rows;
    }
    // The routing mode as the backend holds it; empty when nothing is stored.
    QString storedMode() {
        const cloud::DocumentSnapshot routing = stored(cloud::Path{"settings", "supportRouting"});
        // The lookup gives a pointer, which is null when there is no such string, so it has to be
        // tested before it is dereferenced.
        const QString* mode = routing.data["assignmentMode"].get<QString>();
        return mode ? *mode : QString();
    }
    void choose(StaffTeamTab* tab, records::SupportAssignmentMode mode) {
        QComboBox* box = tab->modeChoice()->comboBox();
        const int index = box->findData(records::name(mode));
        // findData() gives -1 for a mode the box does not offer. The assertion then leaves this
        // helper only; the calling test runs on with its failure recorded.
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // QComboBox sends activated() for a user's choice, not for setCurrentIndex(), so the
        // helper sends it itself. That also covers choosing the entry already selected, where
        // setCurrentIndex() changes nothing.
        Q_EMIT box->activated(index);
    }
};

TEST_F(StaffTeamTabTest, WithoutAdvisorsTheFiguresAreZeroAndBothListsSaySo) {
    StaffTeamTab* tab = openTab();
    // No routing mode has been stored at this point, so "Workload based" here is the default, and
    // the header and the choice below must agree on it.
    EXPECT_EQ(statsOf(tab->header()),
              QStringList({"Total advisors=0", "Online now=0", "Routing mode=Workload based"}));
    EXPECT_NE(label("No staff are marked online right now.", tab->liveStatus()), nullptr);
    // isVisibleTo() tells whether the label would show if the window were shown, so the answer
    // does not depend on the window being on screen.
    ASSERT_TRUE(tab->noAdvisorsLabel()->isVisibleTo(&window));
    EXPECT_EQ(tab->noAdvisorsLabel()->text(), "No advisors found in Velmora backend staff records yet.");
    EXPECT_FALSE(tab->advisorList()->isVisibleTo(&window));
    EXPECT_EQ(tab->modeChoice()->label(), "Assignment mode");
    EXPECT_EQ(tab->modeChoice()->value(), "workloadBased");
    EXPECT_EQ(tab->modeChoice()->comboBox()->currentText(), "Workload based");
}

TEST_F(StaffTeamTabTest, OnlineAdvisorsShowTheirHoldAndEveryAdvisorIsListedWithOpenCases) {
    addAdvisor("bea@velmora.example", "Bea Stone", "Visa");
    addAdvisor("cy@velmora.example", "Cy Moss", "Jobs", false);
    addAdvisor("dot@velmora.example", "Dot Reyes", "Documents");
    markOnline("bea@velmora.example");
    markOnline("cy@velmora.example");
    // Bea has three cases but a count of 2, since "Resolved" is not open. Dot has one open case
    // while offline, which shows that the count does not depend on presence.
    StoreTestAccess::setSupportCases(*store, {openCase("c1", "bea@velmora.example", "Open"),
                                              openCase("c2", "bea@velmora.example", "In review"),
                                              openCase("c3", "bea@velmora.example", "Resolved"),
                                              openCase("c4", "dot@velmora.example", "Open")});
    const QString seen = formatLastSeen(cloud::Clock::dateTime());

    StaffTeamTab* tab = openTab();
    EXPECT_EQ(statsOf(tab->header()),
              QStringList({"Total advisors=3", "Online now=2", "Routing mode=Workload based"}));
    // Available and online: the radar and "Online"; online but not available: "Busy hold"; offline
    // advisors only under "Manage advisors".
    EXPECT_EQ(liveRows(tab), QStringList({"radar | Bea Stone | Visa · 2 open cases · " + seen + " | Online",
                                          "pause | Cy Moss | Jobs · 0 open cases · " + seen + " | Busy hold"}));
    // The list keeps all three advisors, where the live rows have two. Cy is both "Unavailable"
    // and "Online", as the two words come from separate facts. Dot was never marked online, so the
    // last activity is the text for no time at all.
    EXPECT_EQ(listedAdvisors(tab),
              QStringList({"Bea Stone | bea@velmora.example | Visa · Available · Online | Open cases: 2 · "
                           "Last active: " + seen,
                           "Cy Moss | cy@velmora.example | Jobs · Unavailable · Online | Open cases: 0 · "
                           "Last active: " + seen,
                           "Dot Reyes | dot@velmora.example | Documents · Available · Offline | Open cases: 1 · "
                           "Last active: " + formatLastSeen(std::nullopt)}));
    EXPECT_FALSE(tab->noAdvisorsLabel()->isVisibleTo(&window));
    EXPECT_TRUE(tab->advisorList()->isVisibleTo(&window));
}

TEST_F(StaffTeamTabTest, NamesWithMarkupAreShownAsWritten) {
    addAdvisor("bea@velmora.example", "<b>Bea</b> & <i>Co</i>", "<u>Visa</u>");
    markOnline("bea@velmora.example");
    StaffTeamTab* tab = openTab();
    // A QLabel left at its default format guesses from the text whether it is markup. Checking the
    // format of each label catches one that would merely happen to look right with this data.
    for (QLabel* shown : tab->liveStatus()->findChildren<QLabel*>())
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << shown->text().toStdString();
    EXPECT_NE(label("<b>Bea</b> & <i>Co</i>", tab->liveStatus()), nullptr);
    // The advisor cards are checked through the model's text. Twelve characters cover the eleven
    // of the marked-up word and the space before the separator.
    EXPECT_EQ(tab->advisorList()->advisors()->rows().first().details.left(12), "<u>Visa</u> ");
}

TEST_F(StaffTeamTabTest, TabWalksTheChoiceTheAddButtonAndTheAdvisorList) {
    addAdvisor("bea@velmora.example", "Bea Stone");
    StaffTeamTab* tab = openTab();
    tab->modeChoice()->comboBox()->setFocus(Qt::TabFocusReason);
    // The key goes to whichever widget has the focus at that moment, so each step starts from
    // where the previous one really ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab->addButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tab->advisorList());
    // Reaching the list is not enough: its inner ring must also be on a button, here row 0, button
    // 0, or a key press would have nothing to act on.
    EXPECT_EQ(tab->advisorList()->focusedButton(), (ui::FittedListView::ButtonPlace{0, 0}))
        << "the ring on the first card's Manage";
}

TEST_F(StaffTeamTabTest, ARefreshWithTheSameRowsTouchesNothingAndAChangeKeepsThePlace) {
    // The numbers are padded to two digits so that order by name equals order by number: "Advisor
    // 12" is row 12 and "Advisor 20" is row 20. The row checks below rely on this.
    for (int i = 0; i < 30; ++i)
        addAdvisor(QStringLiteral("advisor%1@velmora.example").arg(i, 2, 10, QChar('0')),
                   QStringLiteral("Advisor %1").arg(i, 2, 10, QChar('0')));
    markOnline("advisor03@velmora.example");
    StaffTeamTab* tab = openTab();
    AdvisorListView* list = tab->advisorList();
    auto* area = qobject_cast<QScrollArea*>(stack->top());
    ASSERT_NE(area, nullptr);
    ui::settleLayouts();
    // The page must be able to scroll past 400, otherwise setValue() would clamp the value and the
    // later comparison with 400 would fail for the wrong reason.
    ASSERT_GT(area->verticalScrollBar()->maximum(), 400);
    area->verticalScrollBar()->setValue(400);
    // The ring on the thirteenth card's "Manage", walked to from the keyboard.
    list->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->focusedButton().row, 12);
    // Set once more, as moving the ring may have scrolled the page. The checks below need a known
    // starting point.
    area->verticalScrollBar()->setValue(400);
    settle();
    // Keeps the widgets' addresses, not their texts: a status list rebuilt with the same content
    // would still differ from this one.
    const QList<QWidget*> liveWidgets = tab->liveStatus()->findChildren<QWidget*>();
    const int height = list->height();

    // The spies are created after the page has settled, so that they count nothing from opening it
    // or walking the list.
    QSignalSpy resets(list->advisors(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(list->advisors(), &QAbstractItemModel::dataChanged);
    // A change elsewhere in the store: nothing shown changes.
    StoreTestAccess::setLastAssignedStaffEmail(*store, QStringLiteral("advisor01@velmora.example"));
    Q_EMIT store->changed();
    settle();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 0);
    // Equal pointers in equal order mean that the live rows were left alone, not replaced by
    // identical ones.
    EXPECT_EQ(tab->liveStatus()->findChildren<QWidget*>(), liveWidgets);

    // One advisor changes: that row alone, in place, with the page where it was.
    StoreTestAccess::setSupportCases(*store, {openCase("c1", "advisor20@velmora.example", "Open")});
    Q_EMIT store->changed();
    settle();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(changes.count(), 1);
    // The first argument of dataChanged() is the top left index of the changed range, which gives
    // the row that was updated.
    EXPECT_EQ(changes.first().first().toModelIndex().row(), 20);
    EXPECT_EQ(list->focusedButton().row, 12);
    EXPECT_EQ(list->height(), height);
    EXPECT_EQ(area->verticalScrollBar()->value(), 400);

    // Another advisor joins: the list is laid out again, and the ring is still on the same advisor's card.
    addAdvisor("aaron@velmora.example", "Aaron Abbot");
    settle();
    // The spy has been counting since before the first change, so 1 means that this addition
    // caused the only reset.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(list->advisors()->rows().size(), 31);
    ASSERT_TRUE(list->focusedButton().isValid());
    EXPECT_EQ(list->advisors()->keyOf(list->focusedButton().row), "advisor12@velmora.example");
    EXPECT_GT(list->height(), height);
}

TEST_F(StaffTeamTabTest, RowHeightsFollowTheWidthAndTheButtonGoesUnderTheTextsWhenNarrow) {
    addAdvisor("bea@velmora.example", "Bea Stone", "Visa");
    StaffTeamTab* tab = openTab();
    AdvisorListView* list = tab->advisorList();
    // The rectangles are copies taken at the wide size. They have to be read before the window is
    // resized, as the later checks compare against them.
    const QRect wideCard = list->visualRect(list->advisors()->index(0));
    const QRect wideManage = list->manageRect("bea@velmora.example");
    EXPECT_GT(wideManage.left(), wideCard.center().x()) << "beside the texts, at the right";

    resizeWindow(390, 844);
    ui::settleLayouts();
    settle();
    const QRect narrowCard = list->visualRect(list->advisors()->index(0));
    const QRect narrowManage = list->manageRect("bea@velmora.example");
    EXPECT_LT(narrowCard.width(), wideCard.width());
    EXPECT_GT(narrowCard.height(), wideCard.height());
    EXPECT_LT(narrowManage.left(), narrowCard.center().x()) << "under the texts";
    EXPECT_LE(narrowCard.right(), list->viewport()->width());
    // With a single advisor, the list must be exactly as tall as its one card, so it needs no
    // scrolling of its own inside the page.
    EXPECT_EQ(list->height(), narrowCard.height());
}

TEST_F(StaffTeamTabTest, ChoosingAModeSavesItAndConfirmsAlsoWhenItIsTheModeSet) {
    StaffTeamTab* tab = openTab();
    // Each mode comes twice in a row. The second choice changes nothing in the settings, yet must
    // be saved and confirmed like the first.
    const struct {
        records::SupportAssignmentMode mode;
        const char* message;
    } cases[] = {
        {records::SupportAssignmentMode::roundRobin, "Support routing updated to Round robin."},
        {records::SupportAssignmentMode::roundRobin, "Support routing updated to Round robin."},
        {records::SupportAssignmentMode::workloadBased, "Support routing updated to Workload based."},
        {records::SupportAssignmentMode::workloadBased, "Support routing updated to Workload based."},
    };
    qsizetype shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        choose(tab, c.mode);
        // Waits for the number of messages to grow, not for a text: on the repeated choice the
        // last message already reads as expected, so a wait on the text would end before the new
        // save had finished.
        ASSERT_TRUE(waitUntil([&] { return messages().size() > shown; }));
        shown = messages().size();
        EXPECT_EQ(messages().last(), c.message);
        EXPECT_EQ(store->supportAssignmentMode(), c.mode);
        EXPECT_EQ(storedMode(), records::name(c.mode));
        settle();
        EXPECT_EQ(statsOf(tab->header()).last(), "Routing mode=" + supportAssignmentModeLabel(c.mode));
        // The box must accept input again once the save is confirmed, or the next choice could not
        // be made.
        EXPECT_TRUE(tab->modeChoice()->comboBox()->isEnabled());
    }
}

TEST_F(StaffTeamTabTest, AModeChangeFinishingAfterTheTabWentAwayShowsNothing) {
    StaffTeamTab* tab = openTab();
    choose(tab, records::SupportAssignmentMode::roundRobin);
    // The save is on the backend's worker: the tab goes before it answers.
    stack->replaceAll(new QWidget);
    // With no message to wait for, the appearance of the document marks the end of the save.
    // settle() then gives a late confirmation the chance to show itself before the messages are
    // checked.
    ASSERT_TRUE(waitUntil([&] { return stored(cloud::Path{"settings", "supportRouting"}).exists; }));
    settle();
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(store->supportAssignmentMode(), records::SupportAssignmentMode::roundRobin);
}

TEST_F(StaffTeamTabTest, OnlyTheMainAdministratorsModeChangeReachesTheRoutingSettings) {
    // A known mode, different from the one chosen below, is stored first. An unchanged
    // "workloadBased" afterwards then shows that nothing was written over it.
    seed(cloud::Path{"settings", "supportRouting"}, cloud::Map{{"assignmentMode", "workloadBased"}});
    await(backend->auth().signOut());
    signIn(lee);
    StaffTeamTab* tab = openTab();
    choose(tab, records::SupportAssignmentMode::roundRobin);
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    // The store keeps the choice for this run; the stored settings stay as they were.
    EXPECT_EQ(store->supportAssignmentMode(), records::SupportAssignmentMode::roundRobin);
    EXPECT_EQ(storedMode(), "workloadBased");
    // The access rules refuse the staff session's own write as well.
    EXPECT_THROW(await(backend->database().merge(cloud::Path{"settings", "supportRouting"},
                                                 cloud::Map{{"assignmentMode", "roundRobin"}})),
                 cloud::CloudError);
}

TEST_F(StaffTeamTabTest, AddAndManageOpenTheDialogForNoneAndForTheAdvisorClicked) {
    addAdvisor("bea@velmora.example", "Bea Stone", "Visa");
    addAdvisor("cy@velmora.example", "Cy Moss", "Jobs");
    StaffTeamTab* tab = openTab();

    click(tab->addButton());
    AdvisorAdminDialog* dialog = openedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Add Advisor");
    EXPECT_TRUE(dialog->isAdding());
    // The dialog is closed and the page settled before the next step, so that openedDialog() finds
    // the new dialog and not this one.
    dialog->finish();
    settle();

    // Cy is the second card, so a dialog that simply took the first advisor would fail here. The
    // keyboard step below expects Bea for the opposite reason: the ring starts on the first card.
    clickManage(tab, "cy@velmora.example");
    dialog = openedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Manage Advisor");
    EXPECT_EQ(dialog->emailField()->text(), "cy@velmora.example");
    dialog->finish();
    settle();

    // From the keyboard: Tab onto the list rings the first card's "Manage", and Enter presses it.
    tab->addButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tab->addButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), tab->advisorList());
    QTest::keyClick(tab->advisorList(), Qt::Key_Return);
    settle();
    dialog = openedDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->emailField()->text(), "bea@velmora.example");
}

} // namespace
