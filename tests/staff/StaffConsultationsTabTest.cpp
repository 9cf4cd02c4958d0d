/*
 * Opens the staff consultations tab in a window over a store filled beforehand, and checks what a
 * viewer reads there: the header counts, the booking list, the slot chips and the availability
 * dialog behind the manage button. Calendars, bookings and the signed-in user are put in place
 * before the tab is opened, so the first state checked is the one the tab builds from the store.
 * Later changes go through the dialog or the store, and settling the event loop lets them reach
 * the widgets. The last test needs no window: it feeds booking lists straight to the list's model
 * and records the signals it sends.
 */
#include "HeroStats.h"
#include "StaffCalendarFixture.h"

#include "shell/HeroSummary.h"
#include "shell/InfoChip.h"
#include "shell/StatusBanner.h"
#include "staff/ConsultationAvailabilityDialog.h"
#include "staff/StaffConsultationsTab.h"
#include "staff/UpcomingConsultationList.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/ElidedLabel.h"
#include "ui/Page.h"
#include "ui/Switch.h"
#include "ui/TextField.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

namespace {

using records::ConsultationRecord;

ConsultationRecord booking(const QString& id, const QString& student, const QString& topic,
                           const QString& slot, const QString& status = QStringLiteral("Scheduled")) {
    ConsultationRecord record;
    record.id = id;
    record.studentEmail = student.section(u' ', 0, 0).toLower() + QStringLiteral("@student.example");
    record.studentName = student;
    record.topic = topic;
    record.timeSlot = slot;
    record.status = status;
    return record;
}

class StaffConsultationsTabTest : public StaffCalendarFixture {
protected:
    // Null until openTab() has run; the test of the scroll position reads the scroll bar through
    // it.
    ui::ScrollColumn* page = nullptr;

    // The tab is handed on to the scrolling page, so a test keeps only a plain pointer and never
    // deletes it. What the tab should show at first has to be in the store before this call.
    StaffConsultationsTab* openTab() {
        auto* tab = new StaffConsultationsTab;
        page = open(scrollingStudentPage(tab));
        return tab;
    }

    // Reads the model's roles, not painted text. The " / " joins the three roles here, while the "
    // | " inside an expected row comes from the model's own detail text.
    static QStringList rowsOf(const UpcomingConsultationView* view) {
        QStringList rows;
        const QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            rows.append(index.data(UpcomingConsultationModel::studentNameRole).toString() + " / " +
                        index.data(UpcomingConsultationModel::detailRole).toString() + " / " +
                        index.data(UpcomingConsultationModel::statusRole).toString());
        }
        return rows;
    }

    // The slot chips as "label+" (open, pale teal) or "label-" (closed, pale sand).
    static QStringList chipsOf(const StaffConsultationsTab* tab) {
        QStringList chips;
        // Only the calm tone gives '+'; each other tone gives '-'. The label's text() is the whole
        // slot text even when it is drawn cut, so the narrow window does not change these strings.
        for (const InfoChip* chip : tab->slotChips())
            chips.append(chip->label()->text() + (chip->tone() == ui::palette::calm ? u'+' : u'-'));
        return chips;
    }
};

TEST_F(StaffConsultationsTabTest, TheHeaderCountsEveryBookingAndTheCardsShowTheViewersCalendar) {
    // The tags must come out as typed characters, and three repeats make 153 characters, far more
    // than a chip can show on one line at a phone's width. The trailing space belongs to the label
    // and is expected back.
    const QString longLabel =
        QStringLiteral("<b>Tuesday</b> afternoon, after the visa workshop, ").repeated(3);
    saveOwnCalendar(lee, QStringLiteral("Lee Park"),
                    {slot("lee-1", "Monday, 10:00 AM"), slot("lee-2", longLabel, false)},
                    QStringLiteral("Calls run on video."));
    // The bookings go in newest first and the list must keep that order. The topic of c1 ends in a
    // space, so it is not counted as a visa call, and the single one counted is the cancelled c3.
    StoreTestAccess::setConsultations(
        *store, {booking("c3", "Ada Obi", "Visa guidance", "Monday, 10:00 AM · Lee Park", "Cancelled"),
                 booking("c2", "Ben Ode", "University & course guidance", "Friday, 3:00 PM · Amy Shaw"),
                 booking("c1", "Cy Dee", "Visa guidance ", "Tuesday, 11:00 AM · Bo Chen")});
    StaffConsultationsTab* tab = openTab();

    // A cancelled booking counts and is listed; a topic counts only as written.
    EXPECT_EQ(statsOf(tab->header()), (QStringList{"Scheduled=3", "Course calls=1", "Visa calls=1"}));
    // The two spaces before the bar in the last row are the topic's own trailing space and the
    // separator's: the topic is shown untrimmed.
    EXPECT_EQ(rowsOf(tab->consultationList()),
              (QStringList{"Ada Obi / Visa guidance | Monday, 10:00 AM · Lee Park / Cancelled",
                           "Ben Ode / University & course guidance | Friday, 3:00 PM · Amy Shaw / Scheduled",
                           "Cy Dee / Visa guidance  | Tuesday, 11:00 AM · Bo Chen / Scheduled"}));
    EXPECT_EQ(tab->bookingNote()->text(), "Calls run on video.");
    EXPECT_EQ(chipsOf(tab), (QStringList{"Monday, 10:00 AM+", longLabel + u'-'}));
    // Lee's two slots, lee-1 open and lee-2 closed, give one of each. The bookings above name
    // other staff too, but play no part in these counts.
    EXPECT_EQ(tab->openCountChip()->label()->text(), "1 open in your calendar");
    EXPECT_EQ(tab->closedCountChip()->label()->text(), "1 closed for now");
    EXPECT_EQ(tab->closedCountChip()->tone(), ui::palette::caution);
    EXPECT_FALSE(tab->calendarCountChip()->isVisibleTo(tab));
    EXPECT_EQ(tab->manageButton()->text(), "Manage my booking slots");

    // At a phone's width the long label is cut on one line and whole in its tooltip; a row that wraps is
    // taller, and the list still holds every row.
    const int wideRow = tab->consultationList()->rowRect(1).height();
    resizeWindow(390, 844);
    // Chips are fetched again after the resize, so the check does not depend on the tab keeping
    // the same chip widgets when its width changes.
    const ui::ElidedLabel* cut = tab->slotChips()[1]->label();
    EXPECT_TRUE(cut->isElided());
    EXPECT_EQ(cut->text(), longLabel);
    // Maps the chip's right edge into the tab's coordinates, so a chip that sticks out of the tab
    // fails even if its own width looks reasonable.
    EXPECT_LE(tab->slotChips()[1]->mapTo(tab, QPoint(tab->slotChips()[1]->width(), 0)).x(), tab->width());
    EXPECT_GT(tab->consultationList()->rowRect(1).height(), wideRow);
    const UpcomingConsultationView* list = tab->consultationList();
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1. Equal heights mean
    // the list is as tall as its three rows and leaves scrolling to the page.
    EXPECT_EQ(list->height(), list->rowRect(2).bottom() + 1);
}

TEST_F(StaffConsultationsTabTest, TheMainAdministratorSeesTheCalendarCountAndManagesAnyCalendar) {
    saveOwnCalendar(amy, QStringLiteral("Amy Shaw"), {slot("amy-1", "Monday, 9:00 AM")});
    signIn(admin());
    StaffConsultationsTab* tab = openTab();
    ASSERT_TRUE(tab->calendarCountChip()->isVisibleTo(tab));
    EXPECT_EQ(tab->calendarCountChip()->label()->text(), "2 staff calendars");
    EXPECT_EQ(tab->manageButton()->text(), "Manage booking slots");
    click(tab->manageButton());
    auto* dialog = qobject_cast<ConsultationAvailabilityDialog*>(ui::openDialog(&window));
    // The cast gives null when no dialog is open and also when another kind is, so this stops the
    // test before the pointer is used.
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isSelectorMode());
    // In selector mode a calendar is already picked when the dialog opens, here Amy's, although
    // the administrator is the one signed in.
    EXPECT_EQ(dialog->selectedStaffEmail(), amy);
}

// The global slots stand for a calendar not saved yet: a staff member without one sees those, not the
// first calendar of the list, and the button edits their own.
TEST_F(StaffConsultationsTabTest, AStaffMemberWithoutACalendarSeesTheDefaultSlotsAndEditsTheirOwn) {
    saveOwnCalendar(amy, QStringLiteral("Amy Shaw"), {slot("amy-1", "Monday, 9:00 AM")});
    // The second save is what tells the two sources apart. Lee is expected to see Monday, 9:00 AM
    // from the first save, while Amy's stored calendar ends as the closed Wednesday slot; after
    // one save both would show the same chip.
    saveOwnCalendar(amy, QStringLiteral("Amy Shaw"), {slot("amy-2", "Wednesday, 1:00 PM", false)});
    signIn(lee);
    StaffConsultationsTab* tab = openTab();
    EXPECT_EQ(chipsOf(tab), QStringList{"Monday, 9:00 AM+"});
    click(tab->manageButton());
    auto* dialog = qobject_cast<ConsultationAvailabilityDialog*>(ui::openDialog(&window));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isSelectorMode());
    EXPECT_EQ(dialog->selectedStaffEmail(), lee);
    EXPECT_EQ(dialog->ownBanner()->messageLabel()->text(), "Managing bookings for lee");

    // Saved, it is Lee's own calendar beside Amy's, which stays as stored.
    dialog->slotLabelField(0)->setText(QStringLiteral("Friday, 2:00 PM"));
    // The default slot starts open, so one click closes it and the chip's sign turns from '+' to
    // '-'.
    QTest::mouseClick(dialog->slotSwitch(0)->control(), Qt::LeftButton);
    click(dialog->saveButton());
    // Saving finishes in the event loop and the dialog closes at its end, so the tab and the store
    // are read only after that.
    ASSERT_TRUE(waitUntil([&] { return ui::openDialog(&window) == nullptr; }));
    settle();
    EXPECT_EQ(chipsOf(tab), QStringList{"Friday, 2:00 PM-"});
    EXPECT_EQ(tab->openCountChip()->label()->text(), "0 open in your calendar");
    EXPECT_EQ(tab->closedCountChip()->label()->text(), "1 closed for now");
    // Lee's slot keeps the id amy-1 because the default slot was edited, not replaced. The two
    // calendars are told apart by the staff email, and the same slot id may stand in both.
    EXPECT_EQ(storedCalendars(), (QStringList{"amy@velmora.example | Amy Shaw | amy-2=Wednesday, 1:00 PM-",
                                              "lee@velmora.example | lee | amy-1=Friday, 2:00 PM-"}));
}

// A notification that changes nothing shown touches neither the list nor the chips; a new booking is one
// row inserted at the top, and the selection and the page's place stay.
TEST_F(StaffConsultationsTabTest, TheListKeepsItsSelectionAndThePageItsPlace) {
    saveOwnCalendar(lee, QStringLiteral("Lee Park"), {slot("lee-1", "Monday, 10:00 AM")});
    QList<ConsultationRecord> bookings;
    // Counts down so that the newest is first: row r holds c(60 - r), which puts c30 at row 30.
    // Sixty rows also make the page long enough to scroll.
    for (int i = 60; i > 0; --i)
        bookings.append(booking(QStringLiteral("c%1").arg(i), QStringLiteral("Student %1").arg(i),
                                QStringLiteral("Visa guidance"),
                                QStringLiteral("Monday, 10:00 AM · Lee Park")));
    StoreTestAccess::setConsultations(*store, bookings);
    StaffConsultationsTab* tab = openTab();
    UpcomingConsultationView* list = tab->consultationList();
    ASSERT_EQ(list->model()->rowCount(), 60);
    const int row = 30;
    list->setCurrentIndex(list->model()->index(row, 0));
    ASSERT_EQ(list->currentIndex().data(UpcomingConsultationModel::idRole).toString(), "c30");
    QScrollBar* scroll = page->verticalScrollBar();
    scroll->setValue(list->mapTo(page->widget(), list->rowRect(row).topLeft()).y());
    settle();
    // Read back instead of reusing the computed position, since a scroll bar limits its value to
    // its range.
    const int place = scroll->value();
    ASSERT_GT(place, 0);
    // Comparing this list later compares pointers, so chips made anew fail even when their texts
    // are equal.
    const QList<InfoChip*> chips = tab->slotChips();

    // The spies are attached after the tab has loaded, so filling the list at the start is not
    // counted.
    QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    // The same calendar saved again notifies twice and shows the same.
    await(store->updateConsultationAvailabilityForStaffAndSync({lee,
                                                                QStringLiteral("Lee Park"),
                                                                {slot("lee-1", "Monday, 10:00 AM")},
                                                                QStringLiteral("Bring your offer letter.")}));
    settle();
    EXPECT_EQ(resets.count() + inserted.count() + removed.count() + changed.count(), 0);
    EXPECT_EQ(tab->slotChips(), chips) << "the chips were not made again";
    EXPECT_EQ(scroll->value(), place);

    store->addConsultation(QStringLiteral("c61"), {.studentEmail = QStringLiteral("new@student.example"),
                                                   .studentName = QStringLiteral("New Student"),
                                                   .topic = QStringLiteral("University & course guidance"),
                                                   .timeSlot = QStringLiteral("Monday, 10:00 AM · Lee Park"),
                                                   .notes = QString()});
    settle();
    EXPECT_EQ(resets.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last; 0 and 0 mean a single row at the
    // top.
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(inserted.first().at(2).toInt(), 0);
    // The insertion moves c30 from row 30 to row 31, so the current index has to follow the
    // booking and not the row number.
    EXPECT_EQ(list->currentIndex().data(UpcomingConsultationModel::idRole).toString(), "c30");
    EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
    // The place kept is the scroll bar's value. The row seen there is now one earlier, as the new
    // booking pushed the others down.
    EXPECT_EQ(scroll->value(), place);
    EXPECT_EQ(statsOf(tab->header()), (QStringList{"Scheduled=61", "Course calls=1", "Visa calls=60"}));
}

// The model compares only what rows show and changes as little as it can.
TEST(UpcomingConsultationModelTest, ChangesOnlyTheRowsThatDiffer) {
    const ConsultationRecord a = booking("a", "Ada", "Visa guidance", "Mon");
    const ConsultationRecord b = booking("b", "Ben", "Visa guidance", "Tue");
    const ConsultationRecord c = booking("c", "Cy", "Visa guidance", "Wed");
    // Two copies of b that differ from it in one field each: the status, which a row shows, and
    // the notes, which it does not.
    ConsultationRecord cancelledB = b;
    cancelledB.status = QStringLiteral("Cancelled");
    ConsultationRecord notedB = b;
    notedB.notes = QStringLiteral("not shown");
    // Each case starts from a, b, c. In {a, c} the rows left keep their order, so only row 1 goes;
    // {c, a} holds the same two bookings turned round, so all three rows go and two come in.
    // Neither may end in a model reset.
    const struct Case {
        const char* name;
        QList<ConsultationRecord> next;
        QStringList signals;
    } cases[] = {
        {"the same rows", {a, b, c}, {}},
        {"a change the rows do not show", {a, notedB, c}, {}},
        {"a new booking first", {booking("n", "New", "Visa guidance", "Thu"), a, b, c}, {"inserted 0-0"}},
        {"a status changed", {a, cancelledB, c}, {"changed 1-1"}},
        {"a booking gone", {a, c}, {"removed 1-1"}},
        {"other bookings", {c, a}, {"removed 0-2", "inserted 0-1"}},
        {"none left", {}, {"removed 0-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpcomingConsultationModel model;
        // The loop variable c hides the record c, so that booking is built again here with the
        // same values. The signals are connected only after this first fill.
        model.setConsultations({a, b, booking("c", "Cy", "Visa guidance", "Wed")});
        QStringList seen;
        // Returns a slot that writes its word with the row range. It serves both inserted and
        // removed, since those signals carry the same arguments.
        const auto record = [&seen](const char* what) {
            return [&seen, what](const QModelIndex&, int first, int last) {
                seen.append(QStringLiteral("%1 %2-%3").arg(QLatin1String(what)).arg(first).arg(last));
            };
        };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, record("inserted"));
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, record("removed"));
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&seen](const QModelIndex& from, const QModelIndex& to) {
                             seen.append(QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row()));
                         });
        // No case expects a reset; it is recorded so that one would show up as an extra entry,
        // also where no signal is expected.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&seen] { seen.append("reset"); });
        model.setConsultations(c.next);
        EXPECT_EQ(seen, c.signals);
        // Right signals do not prove right rows, so the model's final content is compared as well,
        // as "b:Cancelled" after the status change.
        QStringList ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids.append(model.index(row).data(UpcomingConsultationModel::idRole).toString() + u':' +
                       model.index(row).data(UpcomingConsultationModel::statusRole).toString());
        QStringList expected;
        for (const ConsultationRecord& record : c.next)
            expected.append(record.id + u':' + record.status);
        EXPECT_EQ(ids, expected);
    }
}

} // namespace
