/*
 * Drives the student explore page and the university detail page in a real window and checks the
 * cards, labels, buttons and store state that follow. A test usually fills the catalogue, opens a
 * page, acts on a widget, then lets the event loop run through settle() or waitUntil() before it
 * checks, because searches, syncs and card building finish later. The signed-in student's record,
 * the catalogue and the page's filters are the state the steps share. When a page is already open,
 * a direct write to the store is followed by notifyListeners() so that the page hears of it. The
 * detail tests inherit the explore fixture and reuse its student and catalogue helpers.
 */
#include "WindowFixture.h"

#include "shell/CatalogPullRefresh.h"
#include "shell/CatalogSyncCard.h"
#include "student/AccommodationDetailPage.h"
#include "student/CardGrid.h"
#include "student/ConsultationPage.h"
#include "student/StudentExplorePage.h"
#include "student/StudentStandaloneRoute.h"
#include "student/UniversityCard.h"
#include "student/UniversityDetailPage.h"
#include "ui/Button.h"
#include "ui/Page.h"
#include "ui/Services.h"
#include "ui/TextArea.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

using records::Course;
using records::University;

namespace {

// Duration and fee are the same for every course made here, so tests tell courses apart by name
// and level. The level defaults to Postgraduate: a test of the level filter has to pass
// "Undergraduate" itself.
Course course(const QString& name, const QString& level = QStringLiteral("Postgraduate")) {
    Course made;
    made.name = name;
    made.level = level;
    made.duration = QStringLiteral("1 year");
    made.fee = QStringLiteral("GBP 20,000");
    return made;
}

// Without the last argument the university has no courses, which the tests of an empty course list
// and of nearby areas use. The id links it to shortlist entries, course choices and accommodation
// listings.
University university(const QString& id, const QString& name, const QString& city,
                      std::vector<Course> courses = {}) {
    University made;
    made.id = id;
    made.name = name;
    made.city = city;
    made.country = QStringLiteral("United Kingdom");
    made.destination = QStringLiteral("England");
    made.accommodation = QStringLiteral("Halls for first years");
    made.visaSupport = QStringLiteral("CAS after deposit");
    made.courses = std::move(courses);
    return made;
}

class ExploreTest : public WindowFixture {
protected:
    // The key under which the record, the pages and the store calls all find the same student. As
    // a member initialiser it is set before SetUp() reads it.
    QString email = QStringLiteral("ada@student.example");

    // The base fixture goes first, and the account is provisioned before it is signed in. Each
    // test therefore starts with a signed-in student, and student() is used without a null check.
    void SetUp() override {
        WindowFixture::SetUp();
        provision(email, false, QStringLiteral("Ada Lovelace"));
        signIn(email);
    }
    // Tests change the record through this pointer before they open a page, so the page is built
    // from the changed record and needs no notification.
    std::shared_ptr<records::StudentRecord> student() { return store->studentByEmail(email); }
    // Replaces the whole catalogue and merges nothing: a university missing from the new list is
    // gone. It returns after settle(), so an open page can be checked at once, but card pointers
    // taken earlier may no longer hold.
    void setCatalogue(QList<University> universities) {
        StoreTestAccess::setUniversities(*store, std::move(universities));
        store->notifyListeners();
        settle();
    }
    // Thirty London universities with a law course each, named so that they sort by number.
    static QList<University> londonCatalogue(int count = 30) {
        QList<University> list;
        // The number is padded to two digits, so 7 gives "u07"; unpadded, 10 would sort before 2.
        // Every university has one postgraduate and one undergraduate course, so either level
        // filter, or a search for "nursing", matches the whole list.
        for (int i = 0; i < count; ++i)
            list.append(university(QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("London University %1").arg(i, 2, 10, QLatin1Char('0')),
                                   "London", {course("LLM Law"), course("BSc Nursing", "Undergraduate")}));
        return list;
    }
    // Returns the page and not the route wrapped around it, because the tests need the page's own
    // accessors. scroller() later climbs from the page to the scroll area above it.
    StudentExplorePage* openExplore() {
        auto* page = new StudentExplorePage(email);
        open(buildStudentStandaloneRoute(page, QStringLiteral("Explore")));
        settle();
        return page;
    }
    // Keeps the order of the cards, so comparing with a list of names checks the sorting as well
    // as the content.
    static QStringList namesOf(const QList<UniversityCard*>& cards) {
        QStringList names;
        for (UniversityCard* card : cards)
            names << card->university().name;
        return names;
    }
    // Looks the entry up by its data, not by its visible text. setCurrentIndex() alone does not
    // emit activated, which Qt keeps for choices made by the user, so it is emitted by hand. A
    // failed ASSERT_GE leaves only this helper; the calling test goes on.
    void choose(QComboBox* box, const QString& value) {
        const int index = box->findData(value);
        ASSERT_GE(index, 0) << value.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        settle();
    }
    // Starts at the parent, so the nearest enclosing scroll area is found and one inside the page
    // is ignored. Gives null when there is none, which the callers assert against.
    QScrollArea* scroller(QWidget* page) {
        for (QWidget* up = page->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up))
                return area;
        return nullptr;
    }
};

TEST_F(ExploreTest, WindowsGrowByAddingCardsKeepTheScrollAndResetOnAFilterChange) {
    setCatalogue(londonCatalogue());
    StudentExplorePage* page = openExplore();
    // The list is shown in windows of 12: of 30 universities 18 are left, and after one click 24
    // are shown and 6 are left.
    ASSERT_EQ(page->primaryCards().size(), 12);
    EXPECT_EQ(page->primaryCards().first()->university().name, "London University 00");
    QAbstractButton* more = button("Load more universities (18 left)");
    ASSERT_NE(more, nullptr);

    const QList<UniversityCard*> shown = page->primaryCards();
    // A QPointer turns null when its card is deleted. A rebuilt card is thus noticed even if it
    // lands at the old address, which plain pointers would miss.
    const QList<QPointer<UniversityCard>> first(shown.cbegin(), shown.cend());
    QScrollArea* area = scroller(page);
    ASSERT_NE(area, nullptr);
    // Scrolls to the end first, because added cards make the page longer there. The value must be
    // the same afterwards, so the reader's place is kept.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const int scrolled = area->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    click(more);
    EXPECT_EQ(page->primaryCards().size(), 24);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(page->primaryCards()[i], first[i].data()) << "card " << i << " was built again";
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
    EXPECT_NE(button("Load more universities (6 left)"), nullptr);

    // A store notification that changes nothing of the results keeps every card.
    store->notifyListeners();
    settle();
    EXPECT_EQ(page->primaryCards()[0], first[0].data());

    // All 30 universities have an undergraduate course, so the number of results does not change.
    // The fall from 24 cards to 12 can come only from the window being reset by the filter change.
    choose(page->levelBox(), "Undergraduate");
    EXPECT_EQ(page->primaryCards().size(), 12);
    EXPECT_EQ(page->universityWindow(), 12);
    EXPECT_NE(button("Load more universities (18 left)"), nullptr);
}

TEST_F(ExploreTest, SearchesShowTheirResultsInTheCardsAlreadyBuiltWhichAreBuiltOnlyNearTheView) {
    setCatalogue(londonCatalogue());
    StudentExplorePage* page = openExplore();
    // The page starts at its top: the cards further down wait until the list scrolls to them.
    const QList<QWidget*> built = page->primaryGrid()->builtCards();
    // The list has one entry for each of the 12 cards in the window, and a card not yet built is a
    // null entry. Its size therefore says nothing about how many are built.
    ASSERT_EQ(built.size(), 12);
    EXPECT_TRUE(built.contains(nullptr));
    QScrollArea* area = scroller(page);
    ASSERT_NE(area, nullptr);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    settle();
    EXPECT_NE(page->primaryGrid()->builtCards().last(), nullptr) << "scrolled into view";

    const QList<UniversityCard*> shown = page->primaryCards();
    const QList<QPointer<UniversityCard>> cards(shown.cbegin(), shown.cend());
    // The page applies a search after a pause, so this waits until the filter holds the new text
    // before settling. Its assertion leaves the lambda only, not the test.
    const auto search = [&](const QString& text) {
        page->searchField()->lineEdit()->setText(text);
        ASSERT_TRUE(waitUntil([&] { return page->filters().search == text; }, 2000));
        settle();
    };
    struct Step {
        QString search;
        int cards;
        QString first;
        bool preview;
    };
    // The steps build on each other. "nursing" matches a course everywhere and fills the window
    // with previews, "zzz" empties it, and "07" matches one university by name, which must appear
    // in the first card object. The empty search then brings back all 12 of the original cards.
    const Step steps[] = {
        {"nursing", 12, "London University 00", true},
        {"zzz", 0, {}, false},
        {"07", 1, "London University 07", false},
        {"", 12, "London University 00", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.search.toStdString());
        search(step.search);
        const QList<UniversityCard*> now = page->primaryCards();
        ASSERT_EQ(now.size(), step.cards);
        for (int i = 0; i < now.size(); ++i)
            EXPECT_EQ(now[i], cards[i].data()) << "card " << i << " was built again";
        // An empty result has no first card, and calling first() on an empty list is not allowed.
        if (step.cards == 0)
            continue;
        EXPECT_EQ(now.first()->university().name, step.first);
        EXPECT_EQ(now.first()->previewBox() != nullptr, step.preview);
        // The card hands its search on to the detail page only when it shows a matched course; a
        // match by name, such as "07", hands on nothing.
        EXPECT_EQ(now.first()->detailSearchText(), step.preview ? step.search : QString());
    }
}

TEST_F(ExploreTest, TheSearchAppliesOnlyTheLastTextAfterAQuietPause) {
    QList<University> list = londonCatalogue(3);
    // All four universities contain "law", but only this one contains "laws". A single name in the
    // result therefore shows that the shorter text was not the one applied.
    list.append(university("laws", "Lawson Institute", "Leeds", {course("MA Laws of the Sea")}));
    setCatalogue(list);
    StudentExplorePage* page = openExplore();
    QSignalSpy applied(page, &StudentExplorePage::searchApplied);
    // The second text comes 100 ms after the first, and the check another 100 ms later, so neither
    // text has yet had its quiet pause.
    page->searchField()->lineEdit()->setText("law");
    QTest::qWait(100);
    page->searchField()->lineEdit()->setText("laws");
    QTest::qWait(100);
    EXPECT_EQ(applied.count(), 0) << "nothing applies while typing";
    EXPECT_EQ(page->primaryCards().size(), 4);
    ASSERT_TRUE(waitUntil([&] { return applied.count() > 0; }, 2000));
    // Waits on after the first signal, so that a late one for "law" would raise the count above 1.
    QTest::qWait(300);
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.first().first().toString(), "laws");
    EXPECT_EQ(namesOf(page->primaryCards()), QStringList{"Lawson Institute"});
    EXPECT_NE(label("Matched course"), nullptr);

    // Typing back to the applied text, padded, applies nothing.
    page->searchField()->lineEdit()->setText("  laws ");
    QTest::qWait(400);
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(ExploreTest, ARememberedAreaShowsAsAllAreasWhileInactiveAndAppliesAgainWhenItReturns) {
    // Choosing Greater London splits this list: the two London universities are primary results,
    // Egham is nearby, and Leeds is in neither group.
    QList<University> withEgham = londonCatalogue(2);
    withEgham.append(university("rhul", "Royal Holloway", "Egham"));
    withEgham.append(university("leeds", "Leeds Beckett", "Leeds"));
    setCatalogue(withEgham);
    StudentExplorePage* page = openExplore();
    choose(page->areaBox(), "Greater London");
    EXPECT_EQ(namesOf(page->primaryCards()), (QStringList{"London University 00", "London University 01"}));
    EXPECT_EQ(namesOf(page->nearbyCards()), QStringList{"Royal Holloway"});
    EXPECT_NE(label("Universities near Greater London"), nullptr);
    // The sentence names Uxbridge and Roehampton although no university here lies in them, so its
    // examples do not come from the loaded catalogue.
    const QStringList shown = texts();
    EXPECT_TRUE(
        shown.contains("Showing universities in Greater London first, then nearby student cities such as "
                       "Egham, Uxbridge, Roehampton."));

    // Only Leeds is left: Greater London is no longer offered.
    setCatalogue({university("leeds", "Leeds Beckett", "Leeds")});
    EXPECT_EQ(page->areaBox()->currentText(), "All areas");
    EXPECT_EQ(namesOf(page->primaryCards()), QStringList{"Leeds Beckett"});
    // The box shows "All areas" while the filter still holds the student's choice. Overwriting the
    // filter to match the box would lose the area before it is offered again.
    EXPECT_EQ(page->filters().area, "Greater London");

    setCatalogue(withEgham);
    EXPECT_EQ(page->areaBox()->currentText(), "Greater London");
    EXPECT_EQ(page->nearbyCards().size(), 1);
}

TEST_F(ExploreTest, ProceedIncludesRequestedUniversitiesAndConfirmsOnlyWhatWasSent) {
    setCatalogue({university("kcl", "King's College", "London", {course("LLM Law")}),
                  university("ucl", "UCL", "London", {course("MSc Data Science")})});
    for (const char* id : {"kcl", "ucl"})
        student()->shortlistedUniversityIds.insert(id);
    // A course is stored by the slug of its name: "LLM Law" becomes "llm-law".
    student()->selectedCourseByUniversity.set("kcl", "llm-law");
    student()->selectedCourseByUniversity.set("ucl", "msc-data-science");
    // Sending one of the two pairs before the page opens gives it one locked and one open choice
    // to start from.
    await(store->submitApplicationRequestsAndSync(email, {"kcl"}));
    StudentExplorePage* page = openExplore();

    EXPECT_TRUE(page->proceedMarks().contains("kcl")) << "a sent university is always marked";
    EXPECT_NE(label("Already sent to staff"), nullptr);
    EXPECT_NE(label("1 course choice already sent to staff."), nullptr);
    ASSERT_NE(page->proceedButton(), nullptr);
    // The sent university is marked but does not count as a new choice, so proceeding with that
    // mark alone ends in the message.
    click(page->proceedButton());
    EXPECT_EQ(message(), "Select at least one new course choice to proceed.");

    click(button("Select for proceed"));
    ASSERT_NE(button("Included for proceed"), nullptr);
    click(page->proceedButton());
    // The button may be disabled or already gone at this point, and either passes. Its pointer is
    // tested first because proceedButton() can be null.
    EXPECT_FALSE(page->proceedButton() && page->proceedButton()->isEnabled()) << "disabled while it runs";
    ASSERT_TRUE(waitUntil([&] {
        return messages().contains(
            "Your selected course choices were sent to staff for application support.");
    }));
    settle();
    EXPECT_TRUE(store->isApplicationChoiceLocked(email, "ucl"));
    EXPECT_EQ(page->proceedButton(), nullptr) << "every pair is sent";
    EXPECT_NE(label("2 course choices already sent to staff."), nullptr);
}

TEST_F(ExploreTest, StaffRecommendationsResolveByTheCourseNameSlug) {
    setCatalogue({university("ucl", "UCL", "London", {course("MSc Data Science & AI")})});
    records::StaffCourseRecommendation found;
    found.universityId = "ucl";
    // The slug is lower case, and the ampersand with the spaces around it shrinks to one hyphen:
    // "Science & AI" gives "science-ai".
    found.courseSlug = "msc-data-science-ai";
    found.recommendedByName = "Grace";
    found.note = "  ";
    records::StaffCourseRecommendation gone = found;
    gone.courseSlug = "msc-law";
    records::StaffCourseRecommendation elsewhere = found;
    elsewhere.universityId = "closed";
    // Of the three, one names a course the university does not have and one a university outside
    // the catalogue. Both are dropped, so the page counts 1 suggestion and not 3.
    student()->staffCourseRecommendations = {found, gone, elsewhere};
    openExplore();
    EXPECT_NE(label("1 suggested"), nullptr);
    EXPECT_NE(label("Recommended by Grace"), nullptr);
    EXPECT_NE(label("Staff pick"), nullptr);
}

TEST_F(ExploreTest, F5AndAPullPastTheTopReloadTheCatalogue) {
    setCatalogue({university("ucl", "UCL", "London")});
    StudentExplorePage* page = openExplore();
    // The live catalogue holds one university of its own.
    seed(cloud::Path{"universities", "lse"}, university("lse", "LSE", "London").toMap());

    // A key press depends on the window being active, so the test waits for that and does not rely
    // on how the window was opened.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(page, Qt::Key_F5);
    ASSERT_TRUE(
        waitUntil([&] { return store->universities().size() == 1 && store->universities()[0].id == "lse"; }));
    // The reload by key must be over before the pull starts, or isRefreshing() would be true for
    // the wrong reason.
    ASSERT_TRUE(waitUntil([&] { return !page->pullRefresh()->isRefreshing(); }));
    settle();
    EXPECT_EQ(namesOf(page->primaryCards()), QStringList{"LSE"});

    seed(cloud::Path{"universities", "kcl"}, university("kcl", "King's College", "London").toMap());
    QScrollArea* area = scroller(page);
    ASSERT_NE(area, nullptr);
    // Sends the event straight to the viewport. A delta of 120 is one notch of a usual wheel, and
    // a positive one scrolls up, which at the top of the page leaves nowhere to go and counts
    // towards the pull. One notch is too little; the second, 240 in all, starts the reload.
    const auto wheel = [&](int delta) {
        const QPointF at(10, 10);
        QWheelEvent event(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area->viewport(), &event);
    };
    wheel(120);
    EXPECT_FALSE(page->pullRefresh()->isRefreshing()) << "one notch is no pull";
    wheel(120);
    EXPECT_TRUE(page->pullRefresh()->isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return store->universities().size() == 2; }));
}

TEST_F(ExploreTest, AFailedSyncShowsItsCardWhoseRetryReloadsThroughThePullAndClearsIt) {
    setCatalogue({university("ucl", "UCL", "London")});
    StudentExplorePage* page = openExplore();
    EXPECT_FALSE(page->syncCard()->isVisibleTo(&window));

    StoreTestAccess::setCatalogLoadState(*store, QStringLiteral("The live catalogue could not be loaded."),
                                         std::nullopt);
    store->notifyListeners();
    settle();
    ASSERT_TRUE(page->syncCard()->isVisibleTo(&window));
    EXPECT_NE(label("The live catalogue could not be loaded.", page->syncCard()), nullptr);
    EXPECT_NE(label("Saved universities and other student tools will still work while the team retries the "
                    "live sync.",
                    page->syncCard()),
              nullptr);
    // Seeded before the retry, so that the reload has something to find that differs from the
    // "ucl" set by hand.
    seed(cloud::Path{"universities", "lse"}, university("lse", "LSE", "London").toMap());

    QAbstractButton* retry = page->syncCard()->retryButton();
    // No settle() stands between this click and the next check, which has to see the refresh while
    // it is still running.
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    EXPECT_TRUE(page->pullRefresh()->isRefreshing()) << "under the pull's bar";
    ASSERT_TRUE(waitUntil([&] { return !page->pullRefresh()->isRefreshing(); }));
    settle();
    EXPECT_EQ(store->catalogSyncError(), std::nullopt);
    EXPECT_FALSE(page->syncCard()->isVisibleTo(&window));
    EXPECT_EQ(namesOf(page->primaryCards()), QStringList{"LSE"});
}

TEST_F(ExploreTest, ViewDetailsOpensTheUniversityWithTheSearchOnlyWhenItShowedAPreview) {
    setCatalogue({university("ucl", "UCL", "London", {course("MSc Data Science")}),
                  university("lse", "LSE", "London", {course("BSc Economics")})});
    StudentExplorePage* page = openExplore();
    page->searchField()->lineEdit()->setText("london");
    ASSERT_TRUE(waitUntil([&] { return page->filters().search == "london"; }, 2000));
    settle();
    ASSERT_EQ(page->primaryCards().size(), 2);
    // "london" matches both universities by their city, so no course preview is shown, and the
    // detail page must open with an empty course search.
    EXPECT_EQ(page->primaryCards()[0]->previewBox(), nullptr) << "a match of the university's own text";
    click(page->primaryCards()[0]->viewDetailsButton());
    auto* detail = stack->top()->findChild<UniversityDetailPage*>();
    // findChild() looks at descendants only, so it misses a detail page that is itself the top of
    // the stack; the cast covers that case.
    if (!detail)
        detail = qobject_cast<UniversityDetailPage*>(stack->top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->appliedCourseSearch(), "");
}

TEST_F(ExploreTest, CatalogueTextsShowAsPlainText) {
    setCatalogue({university("ucl", "<b>UCL</b> &amp; friends", "<i>London</i>", {course("<a href='x'>Law</a>")})});
    StudentExplorePage* page = openExplore();
    ASSERT_EQ(page->primaryCards().size(), 1);
    bool named = false;
    // AutoText is refused along with RichText, because Qt would read a text that looks like tags
    // as rich text. The formats carry the proof here, since text() returns the raw string under
    // any format.
    for (auto* l : page->primaryCards().first()->findChildren<QLabel*>()) {
        EXPECT_NE(l->textFormat(), Qt::RichText) << l->text().toStdString();
        EXPECT_NE(l->textFormat(), Qt::AutoText) << l->text().toStdString();
        named = named || l->text() == "<b>UCL</b> &amp; friends";
    }
    // Shows that the loop really met the label with the name; with no labels at all the checks
    // inside it would pass unseen.
    EXPECT_TRUE(named);
}

// The window repaints only what changed: after each change, what it shows is what a fresh paint shows.
TEST_F(ExploreTest, TheRepaintedWindowMatchesAFreshPaintAsTheResultsGrowShrinkAndMove) {
    // The added words come after the number, so the universities keep their order and only the
    // length of their names changes.
    const auto longNamed = [](int count) {
        QList<University> list = londonCatalogue(count);
        for (University& each : list)
            each.name += QStringLiteral(" of Arts, Sciences, Engineering and Medicine");
        return list;
    };
    setCatalogue(londonCatalogue());
    StudentExplorePage* page = openExplore();
    QScrollArea* area = scroller(page);
    ASSERT_NE(area, nullptr);
    // What the window shows is its backing store, painted bit by bit; grab() paints it all afresh.
    const auto shown = [&] {
        // Both pictures are converted to the same format, so the comparison is about pixels and
        // not about alpha or storage.
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto fresh = [&] { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); };

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    // The steps are cumulative and their order matters: each repaints over what the one before
    // left. Scrolling to 900 needs the long list of long names, and the cards then get shorter
    // while the view is away from the top.
    const QList<Step> steps{
        {"fewer universities", [&] { setCatalogue(londonCatalogue(4)); }},
        {"more again", [&] { setCatalogue(londonCatalogue()); }},
        {"taller cards", [&] { setCatalogue(longNamed(30)); }},
        {"scrolled down", [&] { area->verticalScrollBar()->setValue(900); }},
        {"shorter cards in view", [&] { setCatalogue(londonCatalogue()); }},
        {"none at all", [&] { setCatalogue({}); }},
        {"narrower window", [&] { resizeWindow(900, 700); }},
        {"back again", [&] { setCatalogue(longNamed(12)); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Scrolling does not settle by itself, unlike the catalogue steps, and the window must
        // have repainted before it is grabbed.
        settle();
        EXPECT_EQ(shown(), fresh());
    }
}

// --- University detail ---

class UniversityDetailTest : public ExploreTest {
protected:
    // Takes a whole university and not an id, so a page can open on a copy that the catalogue
    // later fills in or drops. The page goes on the stack without a route around it.
    UniversityDetailPage* openDetail(const University& u, const QString& search = {}) {
        return open(new UniversityDetailPage(email, u, search));
    }
    // Takes the first label found in each card as its title, so the titles depend on no other
    // label coming before it. A card without a label would be a null dereference.
    static QStringList cardTitles(UniversityDetailPage* page) {
        QStringList titles;
        for (QWidget* card : page->courseCards())
            titles << card->findChild<QLabel*>()->text();
        return titles;
    }
};

TEST_F(UniversityDetailTest, CoursesThatArriveAfterOpeningShowInWindowsOf18) {
    const University empty = university("ucl", "UCL", "London");
    setCatalogue({empty});
    UniversityDetailPage* page = openDetail(empty);
    EXPECT_TRUE(page->courseCards().isEmpty());
    EXPECT_NE(label("Try another course keyword, or use the similar courses below."), nullptr);
    EXPECT_FALSE(page->summaryLine()->isVisibleTo(&window));

    std::vector<Course> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(course(QStringLiteral("MSc Course %1").arg(i, 2, 10, QLatin1Char('0'))));
    // Has the same id as the university the page was opened with, and so the open page takes over
    // its courses. Of 40, 18 are shown and 22 left; one click makes that 36 and 4.
    University loaded = empty;
    loaded.courses = forty;
    setCatalogue({loaded});
    EXPECT_EQ(page->courseCards().size(), 18);
    QAbstractButton* more = button("Load more courses (22 left)");
    ASSERT_NE(more, nullptr);
    const QPointer<QWidget> firstCard = page->courseCards().first();
    click(more);
    EXPECT_EQ(page->courseCards().size(), 36);
    EXPECT_EQ(page->courseCards().first(), firstCard.data()) << "the shown cards stay";
    EXPECT_NE(button("Load more courses (4 left)"), nullptr);

    // Gone from the catalogue: the page keeps the university it was opened with.
    setCatalogue({});
    EXPECT_EQ(page->university().name, "UCL");
}

TEST_F(UniversityDetailTest, TheSearchSummarisesMatchesAndSuggestsSimilarCourses) {
    const University u = university("ucl", "UCL", "London",
                                    {course("MSc Data Science"), course("MSc Big Data"),
                                     course("BSc Law", "Undergraduate"), course("MSc Statistics")});
    setCatalogue({u});
    // The padding stays in the field, but the search runs on the trimmed text, as the quoted word
    // in the summary shows.
    UniversityDetailPage* page = openDetail(u, " data ");
    EXPECT_EQ(page->courseSearchField()->text(), " data ");
    EXPECT_EQ(page->summaryLine()->text(), "Showing 2 matching courses for \"data\".");
    EXPECT_NE(label("Similar courses"), nullptr);
    // The two matches come first and "MSc Statistics" follows as a similar course. The summary
    // still says 2, since it counts the matches alone, and "BSc Law" is not suggested.
    EXPECT_EQ(cardTitles(page), (QStringList{"MSc Data Science", "MSc Big Data", "MSc Statistics"}));

    QSignalSpy applied(page, &UniversityDetailPage::courseSearchApplied);
    // A text of punctuation only brings neither matches nor similar courses, so no card is left.
    page->courseSearchField()->lineEdit()->setText("!!!");
    ASSERT_TRUE(waitUntil([&] { return applied.count() == 1; }, 2000));
    settle();
    EXPECT_EQ(page->summaryLine()->text(), "No exact course match for \"!!!\".");
    EXPECT_NE(label("Try another course keyword, or use the similar courses below."), nullptr);
    EXPECT_TRUE(page->courseCards().isEmpty());
}

TEST_F(UniversityDetailTest, ASentChoiceLocksEveryCourseAndTheShortlist) {
    const University u = university("ucl", "UCL", "London", {course("LLM Law"), course("MSc Data Science")});
    setCatalogue({u});
    student()->shortlistedUniversityIds.insert("ucl");
    // Saved and chosen but not yet sent: the page still offers "Saved" here, which is the state
    // the locked one is compared with.
    student()->selectedCourseByUniversity.set("ucl", "llm-law");
    UniversityDetailPage* page = openDetail(u);
    EXPECT_EQ(page->shortlistButton()->text(), "Saved");
    EXPECT_NE(button("Selected for application"), nullptr);
    EXPECT_NE(label("Visible to staff"), nullptr);
    EXPECT_NE(label("Selected course for application support: LLM Law"), nullptr);

    await(store->submitApplicationRequestsAndSync(email, {"ucl"}));
    settle();
    EXPECT_EQ(page->shortlistButton()->text(), "Locked with staff");
    EXPECT_FALSE(page->shortlistButton()->isEnabled());
    // After sending, the chosen course and the other one carry different texts, but both buttons
    // are disabled, so the choice can no longer be swapped.
    ASSERT_NE(button("Sent to staff"), nullptr);
    EXPECT_FALSE(button("Sent to staff")->isEnabled());
    ASSERT_NE(button("Locked after submission"), nullptr);
    EXPECT_FALSE(button("Locked after submission")->isEnabled());
    EXPECT_NE(label("Locked with staff"), nullptr);
    EXPECT_NE(label("Locked with staff review: LLM Law"), nullptr);
}

TEST_F(UniversityDetailTest, ChoosingACourseAndUnsavingTheUniversity) {
    const University u = university("ucl", "UCL", "London", {course("LLM Law")});
    setCatalogue({u});
    UniversityDetailPage* page = openDetail(u);
    click(button("Select this course"));
    ASSERT_TRUE(waitUntil([&] {
        return messages().contains("LLM Law saved for UCL. Staff can now see this choice and help apply.");
    }));
    settle();
    // Nothing has pressed the save button yet: choosing a course also puts the university on the
    // shortlist.
    EXPECT_EQ(page->shortlistButton()->text(), "Saved");
    click(page->shortlistButton());
    ASSERT_TRUE(waitUntil([&] { return !store->isShortlisted(email, "ucl"); }));
    settle();
    EXPECT_EQ(page->shortlistButton()->text(), "Save University");
    // Unsaving the university drops the course chosen for it too.
    EXPECT_EQ(label("Selected course for application support: LLM Law"), nullptr);
}

TEST_F(UniversityDetailTest, CourseLinksOpenOnlyWebAddressesAndOtherwiseASearch) {
    QList<QUrl> opened;
    bool opens = true;
    ui::Services fake = ui::Services::current();
    // Records each address in place of opening a browser. Both locals are captured by reference,
    // so changing opens later changes what the fake answers.
    fake.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return opens;
    };
    // Declared after the two locals the fake refers to, and therefore destroyed before them.
    ui::ScopedServices services(fake);

    Course official = course("MSc Data Science");
    // The spaces around the address are deliberate: it must open trimmed.
    official.sourceUrl = " https://www.ucl.ac.uk/courses/data-science ";
    Course guide = course("LLM Law");
    guide.sourceUrl = "https://www.ucas.com/course/law";
    Course script = course("BSc Art & Design");
    script.sourceUrl = "javascript:alert(1)";
    const University u = university("ucl", "UCL", "London", {official, guide, script});
    setCatalogue({u});
    openDetail(u);
    // Collects every visible button with this text, because two courses share it. The list is
    // filled before any click.
    const QList<QAbstractButton*> find = [&] {
        QList<QAbstractButton*> found;
        for (auto* b : window.findChildren<QAbstractButton*>())
            if (b->text() == "Find official course page" && b->isVisibleTo(&window))
                found.append(b);
        return found;
    }();
    ASSERT_EQ(find.size(), 2) << "a guide's page and a script address are no official pages";
    click(button("Open official course page"));
    for (QAbstractButton* b : find)
        click(b);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl("https://www.ucl.ac.uk/courses/data-science"));
    const QString search = cloud::Settings::current().value(QString::fromLatin1(webSearchUrlSetting));
    // The course and university names are quoted, with %22 for a quote and + for a space. The
    // ampersand in "Art & Design" has to become %26, or it would end the query value there.
    EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded), search + "%22LLM+Law%22+%22UCL%22+official+course");
    EXPECT_EQ(opened[2].toString(QUrl::FullyEncoded),
              search + "%22BSc+Art+%26+Design%22+%22UCL%22+official+course");

    // From here the fake reports failure, and the page must tell the student so.
    opens = false;
    click(button("Open official course page"));
    EXPECT_EQ(message(), "Could not open the course link right now.");
}

TEST_F(UniversityDetailTest, BookConsultationAndNearbyListingsOpenTheirPages) {
    const University u = university("ucl", "UCL", "London");
    setCatalogue({u});
    UniversityDetailPage* page = openDetail(u);
    EXPECT_NE(label("No live accommodation listings are linked to this university yet."), nullptr);
    click(button("Book Consultation"));
    auto* booking = stack->top()->findChild<ConsultationPage*>();
    ASSERT_NE(booking, nullptr);
    EXPECT_EQ(booking->consultationType(), "University & course guidance");
    EXPECT_EQ(booking->notesField()->text(), "I want to discuss UCL in London.");
    stack->pop();
    settle();
    // The detail page was opened without a route, so after the pop it is itself the top of the
    // stack.
    ASSERT_EQ(stack->top(), page);

    // A listing published for the university shows, and opens its page.
    records::AccommodationListing hall;
    hall.id = "ucl-hall";
    hall.universityId = "ucl";
    hall.title = "Ramsay Hall";
    hall.type = "Hall";
    hall.walkingDistance = "10 min walk";
    hall.price = "GBP 210 / week";
    // A copy for the same university, so being unpublished is what keeps it off the page. The
    // first listing leaves isPublished at its default and must show.
    records::AccommodationListing hidden = hall;
    hidden.id = "draft";
    hidden.title = "Draft Hall";
    hidden.isPublished = false;
    StoreTestAccess::setAccommodations(*store, {hall, hidden});
    store->notifyListeners();
    settle();
    EXPECT_EQ(label("Draft Hall"), nullptr);
    QLabel* title = label("Ramsay Hall");
    ASSERT_NE(title, nullptr);
    EXPECT_NE(label("Hall | 10 min walk"), nullptr);
    // The click goes to the widget that holds the title, since the listing as a whole opens the
    // page and not its label.
    QTest::mouseClick(title->parentWidget(), Qt::LeftButton);
    settle();
    ASSERT_NE(stack->top()->findChild<AccommodationDetailPage*>(), nullptr);
}

} // namespace
