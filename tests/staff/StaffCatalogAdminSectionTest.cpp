/*
 * Exercises the staff catalogue section in a real window against a data folder, comparing what its
 * cards and tiles show with what the store and the stored documents hold. A test seeds
 * universities and listings first, then opens the section, whose own start loads them; something
 * seeded later shows only after a reload. From there it presses buttons or types a search, waits
 * for the store or the widgets to catch up, and reads the result. The fixture remembers the
 * scrolling page opened last, so that a press can bring its target into view. One test stands
 * apart, with a store that has no backend and a window of its own.
 */
#include "StaffPageFixture.h"

#include "cloud/CloudError.h"
#include "shell/CatalogPullRefresh.h"
#include "shell/CatalogSyncCard.h"
#include "shell/InfoChip.h"
#include "shell/StatusBanner.h"
#include "staff/ListingAdminTile.h"
#include "staff/PublishChip.h"
#include "staff/StaffCatalogAdminSection.h"
#include "staff/UniversityAdminCard.h"
#include "store/TextHelpers.h"
#include "ui/Choice.h"
#include "ui/Dialog.h"
#include "ui/ElidedLabel.h"
#include "ui/Page.h"
#include "ui/SegmentedControl.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

namespace {

using cloud::Map;
using cloud::Path;

// A staff member's section over a catalogue written to the data folder as the backend's owner would, and
// loaded by the section's own start of the live load.
class StaffCatalogAdminSectionTest : public StaffPageFixture {
protected:
    // A university "u<nn>" named "<name>" in a city, with courses "Course 001"... of its own.
    void university(const QString& id, const QString& name, const QString& city, int courses = 0,
                    bool published = true, const QString& imageUrl = {}) {
        // The university's own document carries no course count; the courses go into a collection
        // beneath it, so the numbers the cards show come from what was really loaded.
        seed(Path{"universities", id}, Map{{"name", name},
                                           {"city", city},
                                           {"country", "UK"},
                                           {"isPublished", published},
                                           {"imageUrl", imageUrl}});
        // With courses = 2 this writes "Course 001" and "Course 002", the first under the id
        // "course-001". The three digits make text order and number order agree, so "Course 075"
        // is the last of 75.
        for (int i = 1; i <= courses; ++i) {
            const QString course = QStringLiteral("Course %1").arg(i, 3, 10, QChar(u'0'));
            seed(Path{"universities", id, "courses", slugify(course)},
                 Map{{"name", course}, {"level", "Postgraduate"}, {"fee", "GBP 20,000"}});
        }
    }
    // The ids are padded but the names are not: universities(30) gives u01 "University 1" up to
    // u30 "University 30". In text order of the names "University 9" would come last, so a test
    // that expects "University 30" last relies on the order of the ids.
    void universities(int count) {
        for (int i = 1; i <= count; ++i)
            university(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')),
                       QStringLiteral("University %1").arg(i), QStringLiteral("Leeds"));
    }
    void listing(const QString& id, const QString& title, const QString& city, bool published = true,
                 const QString& imageUrl = {}) {
        // Type and price are the same for all listings, so a tile's detail line differs only by
        // city, publish state and image, and a search for "studio" can show whether the type is
        // searched too.
        seed(Path{"accommodations", id}, Map{{"title", title},
                                             {"city", city},
                                             {"type", "Studio"},
                                             {"price", "GBP 200/week"},
                                             {"isPublished", published},
                                             {"imageUrl", imageUrl}});
    }

    // The section of the member signed in now (Lee unless someone is), once the live load it starts has
    // ended.
    StaffCatalogAdminSection* openSection(const QString& email = staffEmail) {
        // The email counts only while nobody is signed in; with a session open it is ignored. To
        // change viewer, a test has to sign out and in again before it calls this.
        if (!store->currentEmail())
            signInStaff(email);
        // Before the load begins the store is neither loading nor loaded, so waiting for "not
        // loading" alone could end too early. This flag records that a load was seen, now or in a
        // later notification, which also lets the wait end after a load that failed.
        bool started = store->catalogLoading();
        const QMetaObject::Connection watch = QObject::connect(store.get(), &VelmoraStore::changed, &window,
                                                               [&] { started |= store->catalogLoading(); });
        // Over a page of its own, so that leaving it leaves the stack with a page.
        if (stack->pages().isEmpty())
            open(new QWidget);
        auto* section = new StaffCatalogAdminSection;
        openScrolled(section);
        // A catalogue loaded earlier in the session is not loaded again.
        EXPECT_TRUE(
            waitUntil([&] { return (started || store->catalogLoaded()) && !store->catalogLoading(); }));
        // The watcher writes to a local variable by reference, so it must be gone before this
        // method returns; a later notification would otherwise write to a dead stack slot.
        QObject::disconnect(watch);
        settle();
        return section;
    }

    // The section in a scrolling page, as the shell shows it.
    void openScrolled(StaffCatalogAdminSection* section) {
        page = new ui::ScrollColumn(QWIDGETSIZE_MAX, QMargins(), 0);
        page->add(section);
        open(page.data());
    }
    // Clicks the button once it is scrolled into view.
    void press(QAbstractButton* target) {
        // A null button fails the test here, but the assertion returns from this helper alone, and
        // the calling test goes on with its next line.
        ASSERT_NE(target, nullptr);
        if (page)
            page->ensureWidgetVisible(target);
        settle();
        click(target);
    }

    // Points at the page opened last and turns null when that page is destroyed, so a press after
    // leaving the section skips the scrolling instead of touching a deleted widget.
    QPointer<ui::ScrollColumn> page;

    // Keeps the order of the cards, so comparing the result with a list checks the sorting as well
    // as the content.
    static QStringList shownNames(StaffCatalogAdminSection* section) {
        QStringList names;
        for (UniversityAdminCard* card : section->universityCards())
            names.append(card->nameLabel()->text());
        return names;
    }
    static QStringList shownTitles(StaffCatalogAdminSection* section) {
        QStringList titles;
        for (ListingAdminTile* tile : section->listingTiles())
            titles.append(tile->titleLabel()->text());
        return titles;
    }
    // Asks whether the widget or a parent below the window is hidden, not whether it is on screen:
    // a card scrolled out of view still counts as visible. A null widget counts as hidden, so a
    // negative check also passes when the widget does not exist.
    bool visible(QWidget* widget) const { return widget && widget->isVisibleTo(&window); }

    // Replaces the whole text in one change and needs no keyboard focus. Setting the text the
    // field already has emits no change and so starts no wait.
    void type(StaffCatalogAdminSection* section, const QString& text) {
        section->searchField()->lineEdit()->setText(text);
    }
    // Types the text and lets the search apply it at once.
    void search(StaffCatalogAdminSection* section, const QString& text) {
        // The zero interval stays on this section's timer for the rest of the test, so a check of
        // the real delay must come before the first call. Even at zero the query is applied from
        // the event loop, not inside type(), which is why the wait below is needed.
        section->searchTimer()->setInterval(0);
        type(section, text);
        ASSERT_TRUE(waitUntil([&] { return !section->searchTimer()->isActive(); }));
        settle();
    }
};

// Runs the same checks as an ordinary staff member and then as the main administrator. University
// actions are the same for both; what differs is the accommodation part, where the administrator
// gets the buttons and the other viewer gets chips in their place.
TEST_F(StaffCatalogAdminSectionTest, showsTheTextsFiltersAndTheAdminActionsOfItsViewer) {
    university("u01", "University of Leeds", "Leeds", 2, true, "https://example.com/leeds.png");
    university("u02", "Draft College", "York", 0, false);
    listing("a1", "Leeds Studio", "Leeds", true, "https://example.com/room.png");
    listing("a2", "York Rooms", "York", false);
    for (const QString& viewer : {staffEmail, adminEmail}) {
        SCOPED_TRACE(viewer.toStdString());
        const bool admin = viewer == adminEmail;
        StaffCatalogAdminSection* section = openSection(viewer);
        EXPECT_NE(label("Manage universities, courses, and accommodations directly from the staff workspace.",
                        section),
                  nullptr);
        EXPECT_EQ(section->searchField()->label(), "Search catalogue");
        EXPECT_EQ(section->statusChoice()->label(), "Status");
        EXPECT_EQ(
            section->statusChoice()->options(),
            (QList<ui::Choice::Option>{{"All", "All"}, {"Published", "Published"}, {"Draft", "Draft"}}));
        EXPECT_EQ(section->kindSwitch()->button(0)->text(), "Universities");
        EXPECT_EQ(section->kindSwitch()->button(1)->text(), "Accommodation");
        EXPECT_TRUE(visible(section->addUniversityButton()));
        EXPECT_EQ(visible(section->addAccommodationButton()), admin);
        EXPECT_EQ(visible(section->accommodationLockChip()), !admin);
        EXPECT_EQ(section->accommodationLockChip()->label()->text(), "Accommodation edits: main admin only");

        ASSERT_EQ(shownNames(section), (QStringList{"University of Leeds", "Draft College"}));
        UniversityAdminCard* leeds = section->universityCard("u01");
        EXPECT_EQ(leeds->placeLabel()->text(), "Leeds, UK");
        EXPECT_TRUE(visible(leeds->imageLabel()));
        EXPECT_EQ(leeds->imageLabel()->text(), "Image attached");
        EXPECT_EQ(leeds->publishChip()->label()->text(), "Published");
        EXPECT_EQ(leeds->publishChip()->tone(), PublishChip::publishedTone);
        EXPECT_EQ(leeds->courseCountLabel()->text(), "Courses: 2");
        EXPECT_EQ(leeds->coursesToggle()->text(), "View Courses (2)");
        for (const char* text : {"Add Course", "Import CSV", "Import JSON", "CSV Format", "JSON Format"})
            EXPECT_NE(button(text, leeds), nullptr) << text;
        UniversityAdminCard* draft = section->universityCard("u02");
        // The draft was seeded with an empty image address, and that alone hides the label; the
        // published one above has an address and shows it.
        EXPECT_FALSE(visible(draft->imageLabel()));
        EXPECT_EQ(draft->publishChip()->label()->text(), "Draft");
        EXPECT_EQ(draft->publishChip()->tone(), PublishChip::draftTone);

        press(section->kindSwitch()->button(1));
        ASSERT_EQ(shownTitles(section), (QStringList{"Leeds Studio", "York Rooms"}));
        // The image part is added only when the listing has an image address: a1 ends in
        // "Published | Image attached", while a2 has none and ends in "Draft".
        EXPECT_EQ(section->listingTile("a1")->detailLabel()->text(),
                  "Leeds | Studio | GBP 200/week | Published | Image attached");
        EXPECT_EQ(section->listingTile("a2")->detailLabel()->text(), "York | Studio | GBP 200/week | Draft");
        for (ListingAdminTile* tile : section->listingTiles()) {
            EXPECT_EQ(visible(tile->editButton()), admin);
            EXPECT_EQ(visible(tile->deleteButton()), admin);
            EXPECT_EQ(visible(tile->viewOnlyChip()), !admin);
            EXPECT_EQ(tile->viewOnlyChip()->label()->text(), "View only");
        }
        if (!admin) {
            // Nor does the store let anyone else delete a listing.
            QString refusal;
            // The refusal arrives as an exception out of await. If the deletion went through, the
            // code would stay empty and the comparison below would fail, so a missing exception
            // cannot pass unnoticed.
            try {
                await(store->deleteAccommodation("a1"));
            } catch (const cloud::CloudError& error) {
                refusal = error.code();
            }
            EXPECT_EQ(refusal, "permission-denied");
            // Checks both sides: the document must still exist, and the loaded list must still
            // hold its two listings, so a refused deletion may not drop the entry locally either.
            EXPECT_TRUE(stored(Path{"accommodations", "a1"}).exists);
            EXPECT_EQ(store->accommodations().size(), 2);
        }
        // Removes this viewer's page before the session changes. The blank page that openSection
        // put underneath stays, so the next round finds a stack that is not empty and adds no
        // second one.
        stack->pop();
        settle();
        // Signing the administrator in here is what makes the second round run as administrator,
        // because openSection keeps an existing session. After the second round the same two calls
        // merely repeat.
        await(store->signOut());
        await(store->signInStaff(adminEmail, password));
    }
}

TEST_F(StaffCatalogAdminSectionTest, namesFromTheCatalogueShowAsPlainText) {
    university("u01", "<b>Bold</b> College", "<i>York</i>");
    listing("a1", "<a href='x'>Room</a>", "Leeds");
    StaffCatalogAdminSection* section = openSection();
    UniversityAdminCard* card = section->universityCard("u01");
    // The format has to be checked as well as the text: a QLabel guesses by default whether its
    // text is markup, and text() returns the raw string whichever way it is drawn. The casts give
    // both entries of the braced list one type.
    for (QLabel* label : {static_cast<QLabel*>(card->nameLabel()), static_cast<QLabel*>(card->placeLabel())})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(card->nameLabel()->text(), "<b>Bold</b> College");
    EXPECT_EQ(card->placeLabel()->text(), "<i>York</i>, UK");
    press(section->kindSwitch()->button(1));
    ListingAdminTile* tile = section->listingTile("a1");
    EXPECT_EQ(tile->titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(tile->titleLabel()->text(), "<a href='x'>Room</a>");
}

// Follows the limit on shown entries: 24 at first, 24 more for each press of the button, and back
// to 24 on a change of kind or status. With 30 universities the first window leaves 30 - 24 = 6
// for the button's text.
TEST_F(StaffCatalogAdminSectionTest, theWindowShows24GrowsBy24AndStartsAgainWhenTheKindOrStatusChanges) {
    universities(30);
    listing("a1", "Leeds Studio", "Leeds");
    listing("a2", "York Rooms", "York", false);
    StaffCatalogAdminSection* section = openSection();
    EXPECT_EQ(section->universityCards().size(), 24);
    EXPECT_TRUE(visible(section->loadMoreButton()));
    EXPECT_EQ(section->loadMoreButton()->text(), "Load more universities (6 left)");

    // Guarded, so that a card destroyed and built anew during the growth leaves null here and
    // fails the comparison below instead of matching by chance.
    const QPointer<UniversityAdminCard> first = section->universityCards().first();
    press(section->loadMoreButton());
    // This is the limit and not the number of cards: 24 + 24 = 48, although only 30 universities
    // exist to fill it.
    EXPECT_EQ(section->visibleCatalogCount(), 48);
    EXPECT_EQ(section->universityCards().size(), 30);
    EXPECT_EQ(shownNames(section).last(), "University 30");
    EXPECT_FALSE(visible(section->loadMoreButton()));
    // The cards already shown stay; the button only adds.
    EXPECT_EQ(section->universityCards().first(), first.data());

    press(section->kindSwitch()->button(1));
    EXPECT_EQ(section->visibleCatalogCount(), 24);
    EXPECT_EQ(shownTitles(section), (QStringList{"Leeds Studio", "York Rooms"}));
    EXPECT_FALSE(visible(section->loadMoreButton()));
    // Coming back does not restore the 48 reached earlier; the window starts at 24 again and the
    // button has 6 left once more.
    press(section->kindSwitch()->button(0));
    EXPECT_EQ(section->universityCards().size(), 24);
    EXPECT_EQ(section->loadMoreButton()->text(), "Load more universities (6 left)");

    press(section->loadMoreButton());
    // All 30 universities are published, so this filter removes none of them. The drop from 48 to
    // 24 comes from the status change itself.
    section->chooseStatus("Published");
    EXPECT_EQ(section->visibleCatalogCount(), 24);
    EXPECT_EQ(section->universityCards().size(), 24);
    section->chooseStatus("Draft");
    EXPECT_TRUE(section->universityCards().isEmpty());
    EXPECT_TRUE(visible(section->noMatchCard()));
    EXPECT_FALSE(visible(section->loadMoreButton()));
    // The Draft status outlives the change of kind, so of the two listings only the unpublished
    // "York Rooms" remains.
    press(section->kindSwitch()->button(1));
    EXPECT_EQ(shownTitles(section), QStringList{"York Rooms"});
    EXPECT_FALSE(visible(section->noMatchCard()));
    // Query and status must both match: "leeds" fits the published "Leeds Studio", which Draft
    // excludes, and the draft "York Rooms" does not contain it. Nothing is left, and the text now
    // names accommodation.
    search(section, "leeds");
    EXPECT_TRUE(visible(section->noMatchCard()));
    EXPECT_EQ(section->noMatchLabel()->text(),
              "No accommodation match the current search or status filter. Try a broader search, a different "
              "status filter, or refresh the live catalogue.");
}

TEST_F(StaffCatalogAdminSectionTest, withoutAnyUniversityTheNoMatchCardNamesUniversities) {
    // Nothing is seeded, so the list is empty without any filter at work. The same card and
    // wording serve an empty catalogue and a search without a match.
    StaffCatalogAdminSection* section = openSection();
    EXPECT_TRUE(section->universityCards().isEmpty());
    EXPECT_TRUE(visible(section->noMatchCard()));
    EXPECT_EQ(section->noMatchLabel()->text(),
              "No universities match the current search or status filter. Try a broader search, a different "
              "status filter, or refresh the live catalogue.");
    EXPECT_FALSE(visible(section->loadMoreButton()));
}

TEST_F(StaffCatalogAdminSectionTest, searchMatchesNamesCitiesAndTitlesWhateverTheirCase) {
    university("u01", "University of Leeds", "Leeds");
    university("u02", "King's College London", "London");
    university("u03", "Royal Holloway", "Egham", 0, false);
    listing("a1", "Unite Leeds Studio", "Leeds");
    listing("a2", "Riverside Rooms", "London", false);
    StaffCatalogAdminSection* section = openSection();
    // Each row gives the typed text, the status and the names expected for both kinds. "  LEEDS "
    // loses its blanks and capitals and finds one of each. "egham" matches by city alone. "studio"
    // finds one listing although both have the type Studio, so the type is not searched. "o" with
    // Published drops "Royal Holloway" and "Riverside Rooms", which contain the letter but are
    // drafts.
    const struct {
        const char* text;
        const char* status;
        QStringList universities;
        QStringList listings;
    } cases[] = {
        {"   ",
         "All",
         {"University of Leeds", "King's College London", "Royal Holloway"},
         {"Unite Leeds Studio", "Riverside Rooms"}},
        {"  LEEDS ", "All", {"University of Leeds"}, {"Unite Leeds Studio"}},
        {"london", "All", {"King's College London"}, {"Riverside Rooms"}},
        {"egham", "All", {"Royal Holloway"}, {}},
        {"studio", "All", {}, {"Unite Leeds Studio"}},
        {"", "Draft", {"Royal Holloway"}, {"Riverside Rooms"}},
        {"o", "Published", {"University of Leeds", "King's College London"}, {"Unite Leeds Studio"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        section->chooseStatus(c.status);
        search(section, c.text);
        // The kind is set explicitly because the row before ended on accommodation. Query and
        // status were applied before either switch, so both lists show that the filters carry over
        // from one kind to the other.
        section->chooseKind(StaffCatalogAdminSection::universitiesKind);
        settle();
        EXPECT_EQ(shownNames(section), c.universities);
        section->chooseKind(StaffCatalogAdminSection::accommodationKind);
        settle();
        EXPECT_EQ(shownTitles(section), c.listings);
    }
}

TEST_F(StaffCatalogAdminSectionTest, quickTypingAppliesTheLastTextOnceAndOnlyARealChangeResetsTheWindow) {
    universities(30);
    university("u31", "Oxford Brookes", "Oxford");
    StaffCatalogAdminSection* section = openSection();
    QSignalSpy applied(section, &StaffCatalogAdminSection::searchApplied);
    QTimer* timer = section->searchTimer();
    // Read before any call of search(), which would overwrite the interval with zero.
    EXPECT_EQ(timer->interval(), 220);
    EXPECT_TRUE(timer->isSingleShot());

    // Typing quickly: one application, of the text that stood at the end.
    for (const char* text : {"u", "un", "uni", "  UNIVERSITY "})
        type(section, text);
    EXPECT_TRUE(timer->isActive());
    // While the timer runs the filter still holds the old query, here the empty one, so the cards
    // do not follow the single keystrokes.
    EXPECT_TRUE(section->filters().query.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return applied.size() == 1 && !timer->isActive(); }));
    // The query is passed on trimmed and in lower case: "  UNIVERSITY " becomes "university". It
    // matches the 30 numbered universities but not "Oxford Brookes", and the window shows the
    // first 24 of them.
    EXPECT_EQ(applied.first().first().toString(), "university");
    EXPECT_EQ(section->filters().query, "university");
    EXPECT_EQ(section->universityCards().size(), 24);

    // Each change starts the wait again (a long wait here, measured to the millisecond).
    timer->setTimerType(Qt::PreciseTimer);
    // After the 300 ms below about 59,700 ms remain, and a restart brings that back to nearly
    // 60,000. A coarse timer may be off by five percent, 3 seconds here, which would swamp the
    // difference, hence the precise type.
    timer->setInterval(60'000);
    type(section, "university 1");
    QTest::qWait(300);
    const int before = timer->remainingTime();
    type(section, "university 2");
    EXPECT_GT(timer->remainingTime(), before);
    EXPECT_EQ(applied.size(), 1);

    // The same query again (other blanks and capitals) leaves the grown window as it is.
    search(section, "university");
    // The search just made replaced the pending "university 2" before it could be applied, and its
    // text equals the query in force. Nothing was applied again, so the count is still 1 when the
    // window grows.
    press(section->loadMoreButton());
    ASSERT_EQ(section->visibleCatalogCount(), 48);
    search(section, " UNIVERSITY  ");
    EXPECT_EQ(applied.size(), 1);
    EXPECT_EQ(section->visibleCatalogCount(), 48);
    // A query that really differs raises the count to 2 and resets the window from 48 to 24,
    // though only one university is left to show.
    search(section, "oxford");
    EXPECT_EQ(applied.size(), 2);
    EXPECT_EQ(section->visibleCatalogCount(), 24);
    EXPECT_EQ(shownNames(section), QStringList{"Oxford Brookes"});
}

TEST_F(StaffCatalogAdminSectionTest, aSearchPendingWhenTheSectionLeavesAppliesNothing) {
    universities(2);
    const QPointer<StaffCatalogAdminSection> section = openSection();
    QSignalSpy applied(section.data(), &StaffCatalogAdminSection::searchApplied);
    // With no delay the search falls due as soon as the event loop runs again, so it competes
    // directly with the removal of the page on the next lines.
    section->searchTimer()->setInterval(0);
    type(section, "university 1");
    stack->pop();
    // The section may be destroyed some time after its page is popped, so the test waits for the
    // guarded pointer to turn null and then lets remaining events run before it looks for a
    // signal.
    ASSERT_TRUE(waitUntil([&] { return section.isNull(); }));
    settle();
    EXPECT_TRUE(applied.isEmpty());
}

TEST_F(StaffCatalogAdminSectionTest, theSearchFieldKeepsItsTextFocusAndCaretThroughARefresh) {
    universities(3);
    StaffCatalogAdminSection* section = openSection();
    QLineEdit* edit = section->searchField()->lineEdit();
    window.activateWindow();
    // A widget has keyboard focus only while its window is active, so without this wait the focus
    // checks would depend on how quickly the window system reacts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTest::keyClicks(edit, "univ");
    ASSERT_TRUE(edit->hasFocus());
    // Placed in the middle on purpose: setting the text again would move the caret to the end, at
    // 4, so a field rebuilt or refilled by the reload would show itself even with the same text.
    edit->setCursorPosition(2);
    await(store->retryCatalogLoad());
    settle();
    EXPECT_EQ(edit->text(), "univ");
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->cursorPosition(), 2);
}

// Traces 75 courses: 20 shown and 55 remaining, then 70 and 5, then all 75, since the last step is
// cut to what exists. The button keeps saying "50 more" even when 5 remain.
TEST_F(StaffCatalogAdminSectionTest, aCourseListOpensOn20GrowsBy50AndClosesBackTo20) {
    university("u01", "Big University", "Leeds", 75);
    university("u02", "Empty University", "York", 0);
    StaffCatalogAdminSection* section = openSection();
    UniversityAdminCard* big = section->universityCard("u01");
    EXPECT_FALSE(visible(big->showingLabel()));
    press(button("View Courses (75)", big));
    EXPECT_EQ(big->coursesToggle()->text(), "Hide Courses");
    EXPECT_EQ(big->courseRows().size(), 20);
    EXPECT_EQ(big->showingLabel()->text(), "Showing 20 of 75 courses");
    EXPECT_EQ(big->moreCoursesButton()->text(), "Load 50 more (55 remaining)");
    EXPECT_EQ(big->courseRows().first()->titleLabel()->text(), "Course 001");
    EXPECT_EQ(big->courseRows().first()->subtitleLabel()->text(), "Postgraduate | GBP 20,000");
    press(big->moreCoursesButton());
    EXPECT_EQ(big->courseRows().size(), 70);
    EXPECT_EQ(big->showingLabel()->text(), "Showing 70 of 75 courses");
    EXPECT_EQ(big->moreCoursesButton()->text(), "Load 50 more (5 remaining)");
    press(big->moreCoursesButton());
    EXPECT_EQ(big->courseRows().size(), 75);
    EXPECT_EQ(big->courseRows().last()->titleLabel()->text(), "Course 075");
    EXPECT_FALSE(visible(big->moreCoursesButton()));
    // Closing the list discards the growth, so opening it again starts at 20 and not at the 75
    // reached before.
    press(button("Hide Courses", big));
    EXPECT_FALSE(visible(big->showingLabel()));
    press(button("View Courses (75)", big));
    EXPECT_EQ(big->courseRows().size(), 20);

    UniversityAdminCard* empty = section->universityCard("u02");
    EXPECT_EQ(empty->courseCountLabel()->text(), "Courses: 0");
    // A university without courses can still be opened: it says 0 of 0 and offers no further step.
    press(button("View Courses (0)", empty));
    EXPECT_EQ(empty->showingLabel()->text(), "Showing 0 of 0 courses");
    EXPECT_TRUE(empty->courseRows().isEmpty());
    EXPECT_FALSE(visible(empty->moreCoursesButton()));
}

TEST_F(StaffCatalogAdminSectionTest, aCourseRowNamesItsIntakeAndRequirements) {
    // The subtitle is built from a course alone, so no section or load is needed. Empty parts
    // leave no separator behind, and requirements are only mentioned as present: "AAB" itself does
    // not appear.
    records::Course course;
    course.level = QStringLiteral("Undergraduate");
    course.fee = QStringLiteral("GBP 9,250");
    const struct {
        const char* intake;
        const char* requirements;
        const char* subtitle;
    } cases[] = {
        {"", "", "Undergraduate | GBP 9,250"},
        {"September", "", "Undergraduate | GBP 9,250 | Intake: September"},
        {"", "AAB", "Undergraduate | GBP 9,250 | Requirements added"},
        {"January", "AAB", "Undergraduate | GBP 9,250 | Intake: January | Requirements added"},
    };
    for (const auto& c : cases) {
        course.intake = QString::fromUtf8(c.intake);
        course.academicRequirements = QString::fromUtf8(c.requirements);
        EXPECT_EQ(UniversityCourseRow::subtitleOf(course), c.subtitle);
    }
}

TEST_F(StaffCatalogAdminSectionTest, anOpenCourseListAndItsWindowSurviveRefreshesAndReloads) {
    university("u01", "Big University", "Leeds", 75);
    university("u02", "Small University", "York", 3);
    StaffCatalogAdminSection* section = openSection();
    UniversityAdminCard* big = section->universityCard("u01");
    press(button("View Courses (75)", big));
    press(big->moreCoursesButton());
    ASSERT_EQ(big->courseRows().size(), 70);

    // A reload publishes new lists; a deletion elsewhere changes the catalogue.
    await(store->retryCatalogLoad());
    settle();
    UniversityAdminCard* small = section->universityCard("u02");
    // Deleting in the other card changes the catalogue without touching the open list. The count
    // falling from 3 to 2 proves that the section has taken in the change before the first card is
    // checked.
    press(button("View Courses (3)", small));
    press(small->courseRows().first()->deleteButton());
    ASSERT_TRUE(waitUntil(
        [&] { return section->universityCard("u02")->courseCountLabel()->text() == "Courses: 2"; }));
    // Compares the pointer too: the card was updated in place and not replaced, which is how its
    // open list of 70 rows stays.
    EXPECT_EQ(section->universityCard("u01"), big);
    EXPECT_EQ(big->coursesToggle()->text(), "Hide Courses");
    EXPECT_EQ(big->courseRows().size(), 70);

    // Filtered out and back in: the list opens as it was left.
    search(section, "small");
    // "small" leaves the first university out, and looking up its card gives null. The card is
    // therefore looked up afresh after the search is cleared, since the earlier pointer need not
    // be valid any more.
    EXPECT_EQ(section->universityCard("u01"), nullptr);
    search(section, "");
    EXPECT_EQ(section->universityCard("u01")->courseRows().size(), 70);
}

TEST_F(StaffCatalogAdminSectionTest, aNotificationThatChangedNoCatalogueListRebuildsNothing) {
    universities(5);
    StaffCatalogAdminSection* section = openSection();
    const int refreshes = section->entryRefreshes();
    const QList<UniversityAdminCard*> cards = section->universityCards();
    // Sent by hand, with no change to the data behind it, to stand for the many notifications that
    // have nothing to do with the catalogue. Neither the refresh count nor the cards may react.
    Q_EMIT store->changed();
    settle();
    EXPECT_EQ(section->entryRefreshes(), refreshes);
    EXPECT_EQ(section->universityCards(), cards);

    // A reload publishes new lists: the same cards show them.
    await(store->retryCatalogLoad());
    settle();
    // Only asks for more refreshes than before, because a reload may notify more than once on its
    // way. The cards must nevertheless be the same objects in the same order.
    EXPECT_GT(section->entryRefreshes(), refreshes);
    EXPECT_EQ(section->universityCards(), cards);
}

TEST_F(StaffCatalogAdminSectionTest, deletionsNeedNoConfirmationAndNameWhatWasDeleted) {
    university("u01", "University of Leeds", "Leeds", 2);
    university("u02", "University of York", "York");
    listing("a1", "Leeds Studio", "Leeds");
    // Opened as the administrator because the test ends with deleting a listing, which other staff
    // members may not do.
    StaffCatalogAdminSection* section = openSection(adminEmail);

    // A course: gone from the card and the backend, without a message.
    UniversityAdminCard* leeds = section->universityCard("u01");
    press(button("View Courses (2)", leeds));
    ASSERT_EQ(leeds->courseRows().first()->titleLabel()->text(), "Course 001");
    press(leeds->courseRows().first()->deleteButton());
    // Backend and card are awaited separately, as one can be ahead of the other. The deleted
    // document's id is the course name as a slug: "Course 001" is stored as "course-001".
    ASSERT_TRUE(waitUntil([&] {
        return !stored(Path{"universities", "u01", "courses", "course-001"}).exists;
    }));
    ASSERT_TRUE(waitUntil([&] { return leeds->courseRows().size() == 1; }));
    EXPECT_EQ(leeds->courseRows().first()->titleLabel()->text(), "Course 002");
    EXPECT_TRUE(messages().isEmpty());

    // A university, by the icon inside its own card.
    press(section->universityCard("u02")->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return message() == "University of York deleted."; }));
    EXPECT_FALSE(stored(Path{"universities", "u02"}).exists);
    EXPECT_EQ(shownNames(section), QStringList{"University of Leeds"});

    press(section->kindSwitch()->button(1));
    press(section->listingTile("a1")->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return message() == "Leeds Studio deleted."; }));
    EXPECT_FALSE(stored(Path{"accommodations", "a1"}).exists);
    EXPECT_TRUE(section->listingTiles().isEmpty());
}

// Acts on the second university, so an action tied to the wrong card would show "University of
// Leeds" in the first field. The table gives the button, the dialog title and the expected first
// field: empty text for a new entry, a name for an existing one, null for help dialogs, whose
// fields are not checked.
TEST_F(StaffCatalogAdminSectionTest, eachActionOpensItsEditorOrHelpForItsOwnEntry) {
    university("u01", "University of Leeds", "Leeds", 1);
    university("u02", "University of York", "York", 1);
    listing("a1", "Leeds Studio", "Leeds");
    StaffCatalogAdminSection* section = openSection(adminEmail);
    UniversityAdminCard* york = section->universityCard("u02");
    // Opens the course list first, because the row whose edit button is pressed later exists only
    // in an open list.
    press(york->coursesToggle());
    const struct {
        const char* name;
        // A function and not a pointer, so the button is looked up at the moment of the press and
        // not when the table is built.
        std::function<QAbstractButton*()> button;
        const char* title;
        const char* firstField;
    } cases[] = {
        {"add university", [&] { return section->addUniversityButton(); }, "Add University", ""},
        {"edit university", [&] { return york->editButton(); }, "Edit University", "University of York"},
        {"add course", [&] { return york->addCourseButton(); }, "Add Course", ""},
        {"edit course", [&] { return york->courseRows().first()->editButton(); }, "Edit Course",
         "Course 001"},
        {"csv help", [&] { return york->csvFormatButton(); }, "Course CSV format", nullptr},
        {"json help", [&] { return york->jsonFormatButton(); }, "Course JSON format", nullptr},
        {"add accommodation", [&] { return section->addAccommodationButton(); }, "Add Accommodation", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        press(c.button());
        ASSERT_TRUE(waitUntil([&] { return ui::openDialog(&window) != nullptr; }));
        ui::Dialog* dialog = ui::openDialog(&window);
        EXPECT_EQ(dialog->title(), c.title);
        if (c.firstField) {
            const QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
            // Stops here if the dialog has no field, since taking the first element of an empty
            // list is not allowed.
            ASSERT_FALSE(fields.isEmpty());
            EXPECT_EQ(fields.first()->text(), c.firstField);
        }
        // The dialog has to be closed before the next row; otherwise the wait for an open dialog
        // would be met at once by the old one.
        dialog->finish();
        settle();
    }
    // Comes after the loop because the rows above need the university cards, which this switch
    // replaces with the listings.
    press(section->kindSwitch()->button(1));
    press(section->listingTile("a1")->editButton());
    ASSERT_TRUE(waitUntil([&] { return ui::openDialog(&window) != nullptr; }));
    EXPECT_EQ(ui::openDialog(&window)->title(), "Edit Accommodation");
    ui::openDialog(&window)->finish();
    settle();
}

TEST_F(StaffCatalogAdminSectionTest, aCsvImportThroughACardShowsItsNewCourseCountAtOnce) {
    university("u01", "University of Leeds", "Leeds", 1);
    university("u02", "University of York", "York", 1);
    const QByteArray csv = "course_name,level,duration,fee,summary\n"
                           "MSc Ecology,Postgraduate,1 year,GBP 21000,Field work.\n"
                           "BSc Biology,Undergraduate,3 years,GBP 19000,Cells and beyond.\n";
    // Copies the current services and exchanges only the file picker, so no native dialog opens
    // and the other services work as before. The replacement lasts as long as this object, which
    // must therefore outlive the import.
    ui::ScopedServices picker{[&] {
        ui::Services fake = ui::Services::current();
        fake.pickFile = [csv](QWidget*, const QString&, const QString&) -> std::optional<ui::PickedFile> {
            // The reader hands out at most one byte more than the limit. That extra byte lets a
            // caller tell a file that is too large from one that fits exactly, without reading all
            // of it.
            return ui::PickedFile{
                QStringLiteral("courses.csv"), csv.size(),
                [csv](qint64 limit) -> std::optional<QByteArray> { return csv.left(limit + 1); }};
        };
        return fake;
    }()};
    StaffCatalogAdminSection* section = openSection();
    UniversityAdminCard* york = section->universityCard("u02");
    press(york->importCsvButton());
    // One seeded course and two imported rows make 3. The message is awaited separately below, and
    // the other university's count must stay at 1.
    ASSERT_TRUE(waitUntil([&] { return york->courseCountLabel()->text() == "Courses: 3"; }));
    EXPECT_EQ(york->coursesToggle()->text(), "View Courses (3)");
    EXPECT_EQ(section->universityCard("u01")->courseCountLabel()->text(), "Courses: 1");
    ASSERT_TRUE(waitUntil([&] { return message() == "Imported 2 courses into University of York."; }));
    EXPECT_TRUE(stored(Path{"universities", "u02", "courses", "msc-ecology"}).exists);
}

// Holds the backend's worker until released, so a catalogue load started meanwhile stays in flight.
class HeldWorker {
public:
    // Posts a job that blocks on the empty semaphore. Work queued on the same worker afterwards
    // waits behind it, which keeps a load or a deletion unfinished for as long as the test needs.
    explicit HeldWorker(cloud::EmbeddedBackend& backend) {
        backend.worker().post([this](cloud::SqliteConnection&) { gate_.acquire(); });
    }
    // Leaving the scope lets the worker go on, also when a failed assertion returns from the test
    // early; the worker would otherwise stay blocked.
    ~HeldWorker() { release(); }
    void release() {
        // The flag limits the semaphore to one permit, matching the one job that waits, when
        // release() is called before the destructor calls it again. It is a plain bool, so
        // release() belongs to one thread.
        if (!released_)
            gate_.release();
        released_ = true;
    }

private:
    QSemaphore gate_;
    bool released_ = false;
};

TEST_F(StaffCatalogAdminSectionTest, aDeletionWhoseBackendPartFailsSaysNothingAndReachesTheErrorCapture) {
    university("u01", "University of Leeds", "Leeds");
    university("u02", "University of York", "York");
    StaffCatalogAdminSection* section = openSection();
    // Taken before the failure is set up, so that the wait below looks for a new error and not for
    // one captured earlier.
    const qsizetype errors = store->appErrors().size();
    // Set up after the load and just before the press, so that the write which fails is the one
    // made by the deletion.
    owner().failNthWrite(1);
    press(section->universityCard("u02")->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return store->appErrors().size() > errors; }));
    settle();
    EXPECT_EQ(store->appErrors().last().source, "UniversityAdminCard");
    EXPECT_TRUE(messages().isEmpty());
    // Gone from the loaded catalogue until the next load.
    EXPECT_EQ(shownNames(section), QStringList{"University of Leeds"});
}

TEST_F(StaffCatalogAdminSectionTest, aDeletionThatEndsAfterTheSectionLeftSaysNothing) {
    university("u01", "University of Leeds", "Leeds");
    const QPointer<StaffCatalogAdminSection> section = openSection();
    {
        // With the worker held, the backend part of the deletion cannot finish, while the store's
        // own list is already empty. The section can thus be destroyed in between, and the
        // deletion ends without the card that started it.
        HeldWorker held(*backend);
        press(section->universityCard("u01")->deleteButton());
        EXPECT_TRUE(store->universities().isEmpty());
        stack->pop();
        ASSERT_TRUE(waitUntil([&] { return section.isNull(); }));
    }
    // The worker is free again from here. The document must really be gone before the silence is
    // checked; without this wait the test would also pass if the deletion had simply not ended
    // yet.
    ASSERT_TRUE(waitUntil([&] {
        return !stored(Path{"universities", "u01"}).exists && !store->catalogLoading();
    }));
    settle();
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(StaffCatalogAdminSectionTest, theFirstLiveLoadHidesTheEntriesBehindItsBannerAndCard) {
    university("u01", "University of Leeds", "Leeds");
    // Opens the section by hand because openSection waits for the load to end, which cannot happen
    // while the worker is held.
    signInStaff();
    auto* section = new StaffCatalogAdminSection;
    {
        HeldWorker held(*backend);
        openScrolled(section);
        ASSERT_TRUE(waitUntil([&] { return store->catalogLoading(); }));
        settle();
        EXPECT_TRUE(visible(section->loadingBanner()));
        EXPECT_EQ(section->loadingBanner()->messageLabel()->text(),
                  "Loading live catalogue from the Velmora backend...");
        EXPECT_TRUE(visible(section->fullLoadCard()));
        EXPECT_NE(
            label("Loading the full live catalogue from the Velmora backend. Local development content is "
                  "hidden here so staff only see the real live data.",
                  section->fullLoadCard()),
            nullptr);
        EXPECT_TRUE(section->universityCards().isEmpty());
        // No cards are shown at this point, yet the no-match card stays hidden: an empty list
        // during the first load is not the result of a filter.
        EXPECT_FALSE(visible(section->noMatchCard()));
        EXPECT_TRUE(visible(section->addUniversityButton()));
    }
    ASSERT_TRUE(waitUntil([&] { return !store->catalogLoading() && store->catalogLoaded(); }));
    settle();
    EXPECT_FALSE(visible(section->loadingBanner()));
    EXPECT_FALSE(visible(section->fullLoadCard()));
    EXPECT_EQ(shownNames(section), QStringList{"University of Leeds"});
}

TEST(StaffCatalogAdminSectionOffline, listsTheBuiltInCatalogueWithoutTheFullLoadCard) {
    // Locals are destroyed in reverse order, so the window with its section goes first and the
    // scope and the store after it. Keep the store at the top, as the section uses it.
    VelmoraStore offline(false, nullptr);
    VelmoraScope scope(offline);
    ui::ScopedDurationScale instant(0);
    QWidget window;
    auto* stack = new ui::PageStack(&window);
    window.resize(1280, 720);
    stack->setGeometry(0, 0, 1280, 720);
    window.show();
    auto* section = new StaffCatalogAdminSection;
    stack->push(section);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !offline.catalogLoading() && !section->universityCards().isEmpty(); }));
    EXPECT_FALSE(section->fullLoadCard()->isVisibleTo(&window));
    // The size of the built-in catalogue is not fixed here: with 10 universities 10 cards are
    // expected, with 30 the first 24.
    EXPECT_EQ(section->universityCards().size(), std::min<qsizetype>(24, offline.universities().size()));
}

TEST_F(StaffCatalogAdminSectionTest, aFailedLoadShowsTheSyncCardWithTheLastSyncWhoseRetryReloads) {
    university("u01", "University of Leeds", "Leeds");
    StaffCatalogAdminSection* section = openSection();
    EXPECT_FALSE(visible(section->syncCard()));
    // Signed out of the backend behind the store's back: the staff's reading is refused.
    await(backend->auth().signOut());
    // The failed reload comes after a successful one, which is why the card can name a last sync
    // as well as the error.
    await(store->retryCatalogLoad());
    settle();
    ASSERT_TRUE(store->catalogSyncError());
    ASSERT_TRUE(visible(section->syncCard()));
    EXPECT_EQ(section->syncCard()->errorLabel()->text(), *store->catalogSyncError());
    // The load before it finished moments ago.
    EXPECT_TRUE(visible(section->syncCard()->lastSyncLabel()));
    EXPECT_EQ(section->syncCard()->lastSyncLabel()->text(), "Last successful sync Active now.");

    // Signs in at the backend directly, as the sign-out was done there too; the retry then runs in
    // the store's unchanged session.
    await(backend->auth().signInWithEmailAndPassword(staffEmail, password));
    press(section->syncCard()->retryButton());
    ASSERT_TRUE(waitUntil([&] { return store->catalogLoaded() && !store->catalogSyncError(); }));
    settle();
    EXPECT_FALSE(visible(section->syncCard()));
    EXPECT_EQ(shownNames(section), QStringList{"University of Leeds"});
}

TEST_F(StaffCatalogAdminSectionTest, aFirstLoadThatFailsShowsNoLastSync) {
    university("u01", "University of Leeds", "Leeds");
    signInStaff();
    // Done between the store's sign-in and the opening of the section. The store still has its
    // member, so openSection does not sign in again, and the very first load is refused with no
    // earlier sync to name.
    await(backend->auth().signOut());
    StaffCatalogAdminSection* section = openSection();
    ASSERT_TRUE(store->catalogSyncError());
    EXPECT_TRUE(visible(section->syncCard()));
    EXPECT_FALSE(visible(section->syncCard()->lastSyncLabel()));
    EXPECT_TRUE(section->universityCards().isEmpty());
}

TEST_F(StaffCatalogAdminSectionTest, F5ReloadsTheLiveCatalogueUnderTheBar) {
    university("u01", "University of Leeds", "Leeds");
    StaffCatalogAdminSection* section = openSection();
    EXPECT_EQ(section->pullRefresh()->scrollArea(), page.data());
    // A university written elsewhere shows after the reload.
    university("u02", "University of York", "York");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The refresh state is checked right after the key, without waiting, so the reload has to
    // begin while the key is handled. The second university was written after the first load and
    // appears only through this reload.
    QTest::keyClick(section, Qt::Key_F5);
    EXPECT_TRUE(section->pullRefresh()->isRefreshing());
    EXPECT_TRUE(visible(section->pullRefresh()->progressBar()));
    ASSERT_TRUE(waitUntil([&] { return !section->pullRefresh()->isRefreshing(); }));
    settle();
    EXPECT_EQ(shownNames(section), (QStringList{"University of Leeds", "University of York"}));
}

} // namespace
