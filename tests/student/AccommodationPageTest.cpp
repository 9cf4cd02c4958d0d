/*
 * Drives the student's accommodation page in a window against a local HTTP server that stands in
 * for the partner's feed. Settings point the page at that server, so a test decides what a request
 * gets and when. The page first asks the feed and, when that fails, reads copies from the backend;
 * with neither it keeps the built-in listings. Tests count the requests seen so far and wait for
 * the page's loads to finish before they look at listings, cards, labels or messages.
 */
#include "LocalHttpServer.h"
#include "WindowFixture.h"

#include "store/SeedCatalogue.h"
#include "student/AccommodationCard.h"
#include "student/AccommodationPage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Page.h"
#include "ui/TextField.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

using records::AccommodationListing;

namespace {

// The partner's inventory service: answers each request with the planned reply (a 500 unless planned),
// or holds it until released. Every request target is kept.
class FeedServer {
public:
    // An untouched Reply is a 500 with an empty body, so a test that plans nothing gets a failing
    // feed.
    struct Reply {
        int status = 500;
        QByteArray body;
    };
    // Planned replies, taken in order; after the last one, every request is answered with fallback.
    QList<Reply> planned;
    Reply fallback;
    // Holding delays only the sending. The reply is picked when the request arrives, so releasing
    // in another order does not change which answer belongs to which request.
    bool hold = false;
    // Grows for the whole test and is never cleared, so indexes and counts include the request
    // made when the page opened.
    QStringList targets;

    QString baseUrl() const { return server_.baseUrl(); }
    int held() const { return int(held_.size()); }
    // Answers the oldest or the newest held request.
    void releaseOldest() { release(held_.takeFirst()); }
    // Needs a held request, as releaseOldest does: wait until held() shows one before calling
    // either.
    void releaseNewest() { release(held_.takeLast()); }

    // A feed page of the residences with these numbers ("amber-<n>", "Residence <n>, <city>").
    static Reply page(const QList<int>& numbers, const QString& city = "Leeds",
                      const QString& roomType = {}) {
        QStringList items;
        for (int n : numbers) {
            // Both places marked %1 take the number, and the city fills %2: 2 and "Bath" give id 2
            // and "Residence 2, Bath". The object is left open here so that the optional meta part
            // can follow; the closing brace is added when the item is appended.
            QString item = QStringLiteral(R"({"id": %1, "name": "Residence %1, %2")").arg(n).arg(city);
            if (!roomType.isEmpty())
                item += QStringLiteral(R"(, "meta": {"unit_types": ["%1"]})").arg(roomType);
            items << item + "}";
        }
        // The body names no next page, so whether the page offers more depends on the number of
        // listings: 24 fill a page, fewer end the paging.
        return {200, ("{\"data\": {\"result\": [" + items.join(", ") + "]}}").toUtf8()};
    }

private:
    // The QPointer turns null when the socket is deleted, so a held request whose connection is
    // gone is dropped instead of being answered through a dangling pointer.
    static void release(const std::pair<QPointer<QTcpSocket>, Reply>& held) {
        if (held.first)
            LocalHttpServer::reply(held.first, held.second.status, "application/json", held.second.body);
    }
    QList<std::pair<QPointer<QTcpSocket>, Reply>> held_;
    // Declared last because its handler uses the members above: it is constructed after them and
    // destroyed before them, so no request can reach a list that no longer exists.
    LocalHttpServer server_{[this](QTcpSocket* socket, const QByteArray& target) {
        targets << QString::fromLatin1(target);
        const Reply reply = planned.isEmpty() ? fallback : planned.takeFirst();
        if (hold)
            held_.append({socket, reply});
        else
            LocalHttpServer::reply(socket, reply.status, "application/json", reply.body);
    }};
};

// Both ends are included: range(20, 30) gives 11 numbers.
QList<int> range(int from, int to) {
    QList<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers << n;
    return numbers;
}

class AccommodationPageTest : public WindowFixture {
protected:
    const QString student = QStringLiteral("ann@student.example");
    FeedServer feed;
    // Empty until SetUp, because the settings to copy are those in force after the base fixture
    // has set itself up. It is declared after feed and so is destroyed first, which takes the
    // server's address out of force before the server goes.
    std::optional<cloud::ScopedSettings> settings;

    void SetUp() override {
        // Must come first: the settings copied next, and the store used further down, are taken as
        // the base class leaves them.
        WindowFixture::SetUp();
        cloud::Settings pointed = cloud::Settings::current();
        pointed.set("partner/inventory_base_url", feed.baseUrl());
        pointed.set("partner/asset_base_url", feed.baseUrl() + "/assets");
        settings.emplace(pointed);
        provision(student, false, QStringLiteral("Ann Lee"));
        signIn(student);
        store->studentByEmail(student)->name = QStringLiteral("Ann Lee");
    }

    AccommodationPage* openPage() {
        auto* page = new AccommodationPage(student);
        open(scrollingStudentPage(page));
        return page;
    }
    // Keeps the order in which the page holds its listings, whereas shownTitles follows the cards.
    // Comparing the two tells loading order from display order.
    static QStringList ids(const QList<AccommodationListing>& listings) {
        QStringList all;
        for (const AccommodationListing& listing : listings)
            all << listing.id;
        return all;
    }
    static QStringList shownTitles(AccommodationPage* page) {
        QStringList titles;
        for (AccommodationCard* card : page->shownCards())
            titles << card->listing().title;
        return titles;
    }
    // The number is the total of requests since the test began, not of new ones: after the opening
    // load, the next search is awaited with 2. Events are settled only if the wait succeeded, and
    // the comma then makes the result true; on a timeout it is false, so callers assert it.
    bool settledWith(AccommodationPage* page, int requests) {
        // Every load has ended: its request was answered and its result applied or dropped.
        return waitUntil([&] { return feed.targets.size() >= requests && page->loadsRunning() == 0; }) &&
               (settle(), true);
    }
    // Backend copies of partner listings, as the owner would write them.
    void seedCopies(const QList<int>& numbers, bool published = true) {
        // Numbers are padded to two digits because the backend pages by identifier: "amber-c02"
        // sorts before "amber-c10", which an unpadded 2 would not.
        for (int n : numbers) {
            AccommodationListing copy;
            copy.id = QStringLiteral("amber-c%1").arg(n, 2, 10, QLatin1Char('0'));
            copy.title = QStringLiteral("Copy %1").arg(n, 2, 10, QLatin1Char('0'));
            copy.city = "York";
            copy.isPublished = published;
            cloud::Map data = copy.toMap();
            data.set("sourceProvider", "amber");
            seed(cloud::Path{"accommodations", copy.id}, data);
        }
    }
};

TEST_F(AccommodationPageTest, seedsShowAtOnceAndThePartnersFirstPageReplacesThem) {
    // Set before the page opens, since opening it already sends the first request.
    feed.hold = true;
    feed.planned = {FeedServer::page({2, 1}, "Bath")};
    AccommodationPage* page = openPage();
    ASSERT_TRUE(waitUntil([&] { return feed.held() == 1; }));
    // The built-in listings while the feed answers, without a progress indicator.
    EXPECT_FALSE(page->loading());
    // The page holds at most the first 24 built-in listings, while the next check wants as many
    // cards as the catalogue has entries. The two agree only as long as the catalogue fits in one
    // page.
    EXPECT_EQ(ids(page->listings()), ids(accommodationRepository().mid(0, 24)));
    EXPECT_EQ(page->shownCards().size(), accommodationRepository().size());
    EXPECT_TRUE(feed.targets.first().contains("p=1&limit=24")) << feed.targets.first().toStdString();

    feed.releaseOldest();
    ASSERT_TRUE(settledWith(page, 1));
    EXPECT_EQ(ids(page->listings()), (QStringList{"amber-2", "amber-1"}));
    // Display order is by city and title, never the feed's.
    EXPECT_EQ(shownTitles(page), (QStringList{"Residence 1, Bath", "Residence 2, Bath"}));
    EXPECT_FALSE(page->loadError().has_value());
    EXPECT_NE(label("2 shown"), nullptr);
    EXPECT_NE(label("Partner feed ready"), nullptr);
    EXPECT_NE(label("Offline copy"), nullptr);
}

TEST_F(AccommodationPageTest, anEmptyFallbackKeepsTheSeedsWithThePartnersErrorAndNoPaging) {
    // No reply is planned and no copies are seeded, so the feed answers 500 and the backend has
    // nothing to offer in its place.
    AccommodationPage* page = openPage();
    ASSERT_TRUE(settledWith(page, 1));
    EXPECT_EQ(ids(page->listings()), ids(accommodationRepository().mid(0, 24)));
    EXPECT_EQ(page->loadError(), "Amber partner feed returned 500.");
    EXPECT_FALSE(page->hasMore());
    EXPECT_NE(label("Sync issue"), nullptr);
    EXPECT_EQ(button("Load more listings"), nullptr);
}

TEST_F(AccommodationPageTest, afterAFailedFeedTheBackendCopiesPageByIdentifier) {
    // Thirty copies make one full page of 24 and a rest of 6, which covers both outcomes of
    // hasMore.
    seedCopies(range(1, 30));
    AccommodationPage* page = openPage();
    ASSERT_TRUE(settledWith(page, 1));
    ASSERT_EQ(page->listings().size(), 24);
    EXPECT_EQ(page->listings().first().id, "amber-c01");
    EXPECT_FALSE(page->loadError().has_value()) << "a successful fallback shows no error";
    ASSERT_TRUE(page->hasMore()) << "a page of 24 keeps Load more";

    click(button("Load more listings"));
    // Two requests, because loading more asks the feed again before it turns to the backend.
    ASSERT_TRUE(settledWith(page, 2));
    EXPECT_EQ(page->listings().size(), 30);
    EXPECT_EQ(page->listings().last().id, "amber-c30");
    EXPECT_FALSE(page->hasMore()) << "6 is less than a page";
    EXPECT_EQ(button("Load more listings"), nullptr);
}

TEST_F(AccommodationPageTest, aNextPageAddsOnlyNewListingsAndKeepsTheCardsItHad) {
    // The second page holds 11 listings, of which 20 to 24 are already loaded. Only 25 to 30 are
    // new, so the total becomes 24 + 6 = 30.
    feed.planned = {FeedServer::page(range(1, 24)), FeedServer::page(range(20, 30))};
    AccommodationPage* page = openPage();
    ASSERT_TRUE(settledWith(page, 1));
    ASSERT_TRUE(page->hasMore());
    // A QPointer becomes null when its card is deleted, so the checks below notice cards that were
    // rebuilt instead of kept.
    const QPointer<AccommodationCard> firstCard = page->shownCards().first();

    click(button("Load more listings"));
    ASSERT_TRUE(settledWith(page, 2));
    EXPECT_TRUE(feed.targets[1].contains("p=2&")) << feed.targets[1].toStdString();
    EXPECT_EQ(page->listings().size(), 30);
    // removeDuplicates returns how many entries it removed, so 0 means that the identifiers are
    // distinct.
    EXPECT_EQ(ids(page->listings()).removeDuplicates(), 0);
    EXPECT_FALSE(page->hasMore()) << "11 listings and no next page";
    EXPECT_TRUE(firstCard) << "cards of listings already shown are kept";
    EXPECT_TRUE(page->shownCards().contains(firstCard.data()));

    // A failed partner page falls back to the backend's next page: nothing more, the paging ends.
    feed.planned = {FeedServer::page(range(1, 24)), {500, {}}};
    // A search starts again from the first page and replaces what was loaded, which brings the 30
    // listings back to 24 before the failing page is requested.
    click(button("Search listings"));
    ASSERT_TRUE(settledWith(page, 3));
    click(button("Load more listings"));
    ASSERT_TRUE(settledWith(page, 4));
    EXPECT_EQ(page->listings().size(), 24);
    EXPECT_FALSE(page->loadingMore());
    EXPECT_FALSE(page->hasMore());
    EXPECT_FALSE(page->loadError().has_value()) << "the backend's empty next page is its answer";
}

TEST_F(AccommodationPageTest, aLateResultOfAnEarlierSearchIsDropped) {
    AccommodationPage* page = openPage();
    // The opening load must be over before holding begins. Otherwise its request could take the
    // reply planned for Leeds and shift the later ones.
    ASSERT_TRUE(settledWith(page, 1));

    feed.hold = true;
    feed.planned = {FeedServer::page({1}, "Leeds"), FeedServer::page({2}, "York")};
    page->locationField()->setText("Leeds");
    click(button("Search listings"));
    page->locationField()->setText("York");
    click(button("Search listings"));
    // Both searches must be waiting at the server before either is released, or there would be no
    // overtaking to test. targets[0] belongs to the opening load, so targets[2] is the search for
    // York.
    ASSERT_TRUE(waitUntil([&] { return feed.held() == 2; }));
    EXPECT_TRUE(feed.targets[2].endsWith("location_place_name=York")) << feed.targets[2].toStdString();

    // The later search answers first, then the earlier one, which changes nothing.
    feed.releaseNewest();
    ASSERT_TRUE(waitUntil([&] { return ids(page->listings()) == QStringList{"amber-2"}; }));
    feed.releaseOldest();
    // The dropped result leaves no visible change to wait for, so a fixed pause gives it time to
    // arrive and do harm if it were applied.
    QTest::qWait(200);
    settle();
    EXPECT_EQ(ids(page->listings()), (QStringList{"amber-2"}));
    EXPECT_EQ(page->filters().location, "York");
}

TEST_F(AccommodationPageTest, typingAppliesNothingUntilSubmittedAndAStaleChoiceStaysInForce) {
    feed.fallback = FeedServer::page({1, 2}, "Leeds", "studio");
    AccommodationPage* page = openPage();
    ASSERT_TRUE(settledWith(page, 1));
    // Index 0 is the entry for all room types, so the first real option stands at 1.
    ASSERT_EQ(page->roomTypeBox()->findText("Studio"), 1);

    page->roomTypeBox()->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt reserves for a choice made by
    // the user, so the signal is emitted by hand.
    Q_EMIT page->roomTypeBox()->activated(1);
    settle();
    EXPECT_EQ(page->filters().roomType, "Studio");
    EXPECT_EQ(page->shownCards().size(), 2);

    // Typed text is not applied until submitted; Enter in the field submits.
    feed.fallback = FeedServer::page({3}, "Leeds", "ensuite");
    QTest::keyClicks(page->locationField()->lineEdit(), "Leeds");
    settle();
    // Still only the opening request: neither the room type chosen above nor the typed text has
    // asked the feed. The room type narrows the listings already loaded.
    EXPECT_EQ(feed.targets.size(), 1);
    EXPECT_TRUE(page->filters().location.isEmpty());
    QTest::keyClick(page->locationField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(settledWith(page, 2));
    EXPECT_EQ(page->filters().location, "Leeds");
    EXPECT_EQ(page->locationField()->text(), "Leeds") << "the field keeps its text";

    // "Studio" no longer occurs among the loaded listings: it stays chosen, shown and in force.
    EXPECT_EQ(page->roomTypeBox()->currentText(), "Studio");
    EXPECT_GE(page->roomTypeBox()->findText("Ensuite"), 0);
    // The only listing loaded now is an Ensuite, while the filter still asks for Studio.
    EXPECT_TRUE(page->shownCards().isEmpty());
    EXPECT_NE(label("No accommodation listings matched the current filters yet."), nullptr);

    click(button("Clear filters"));
    // Clearing also runs a new search, the third request. It again returns residence 3, which
    // shows now that the room type filter is gone.
    ASSERT_TRUE(settledWith(page, 3));
    EXPECT_EQ(page->roomTypeBox()->currentText(), "All room types");
    EXPECT_TRUE(page->locationField()->text().isEmpty());
    EXPECT_EQ(page->shownCards().size(), 1);
    EXPECT_FALSE(feed.targets[2].contains("location_place_name"));
}

TEST_F(AccommodationPageTest, aPriceThatIsNoNumberIsRefusedUnderItsFieldAndNothingIsSearched) {
    feed.fallback = FeedServer::page({1}, "Leeds");
    AccommodationPage* page = openPage();
    ASSERT_TRUE(settledWith(page, 1));
    const QString refusal = QStringLiteral("Enter a price as a number, for example 250.");

    // The two fields are judged separately, so either or both can be refused. Empty input is
    // accepted as no bound, and a currency sign, separator and surrounding blanks do not count
    // against a number.
    const struct {
        const char* minimum;
        const char* maximum;
        bool refusedMinimum;
        bool refusedMaximum;
    } cases[] = {
        {"", "abc", false, true},       {"cheap", "", true, false}, {"cheap", "abc", true, true},
        {"", " £1,250 ", false, false}, {"200", "", false, false},
    };
    int requests = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.minimum) + " / " + c.maximum);
        // Taken before the fields change, because a refused search must leave the filters of the
        // last accepted one in force, not empty ones.
        const AccommodationFilters before = page->filters();
        page->minimumField()->setText(QString::fromUtf8(c.minimum));
        page->maximumField()->setText(QString::fromUtf8(c.maximum));
        QTest::keyClick(page->maximumField()->lineEdit(), Qt::Key_Return);
        settle();
        EXPECT_EQ(page->minimumField()->error(), c.refusedMinimum ? refusal : QString());
        EXPECT_EQ(page->maximumField()->error(), c.refusedMaximum ? refusal : QString());
        if (c.refusedMinimum || c.refusedMaximum) {
            EXPECT_EQ(page->filters(), before);
            EXPECT_EQ(feed.targets.size(), requests) << "a refused search asks the feed nothing";
            // The first field in error has the focus, for the student to mend it.
            EXPECT_EQ(window.focusWidget(),
                      (c.refusedMinimum ? page->minimumField() : page->maximumField())->lineEdit());
            continue;
        }
        // The count goes up only for accepted input, so a request sent for a refused row would
        // show in the comparison above.
        ASSERT_TRUE(settledWith(page, ++requests));
        // Applied text is trimmed but otherwise left as typed: " £1,250 " becomes "£1,250", not
        // 1250.
        EXPECT_EQ(page->filters().maximum, QString::fromUtf8(c.maximum).trimmed());
        EXPECT_EQ(page->filters().minimum, QString::fromUtf8(c.minimum));
    }

    // Editing the field clears its sentence.
    page->maximumField()->setText("abc");
    click(button("Search listings"));
    settle();
    ASSERT_EQ(page->maximumField()->error(), refusal);
    // The field still reads "ab", which is no number either. The sentence goes because the text
    // was edited, not because it became valid.
    QTest::keyClick(page->maximumField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_TRUE(page->maximumField()->error().isEmpty());
}

TEST_F(AccommodationPageTest, staffViewComesFromTheRoleAloneNotTheAddress) {
    seedCopies({1});
    // The unpublished copy is the one that would show if the address were taken as proof of a
    // staff role. The feed answers 500 here, so the listings come from these backend copies.
    seedCopies({2}, false);
    // A student session under an address of the staff domain reads only published copies.
    StoreTestAccess::setSession(*store, QStringLiteral("mallory") + backend->settings().staffEmailDomain(),
                                records::UserRole::student);
    AccommodationPage* page = openPage();
    ASSERT_TRUE(settledWith(page, 1));
    EXPECT_EQ(ids(page->listings()), (QStringList{"amber-c01"}));
}

TEST_F(AccommodationPageTest, selectedListingsAreSentToStaffInOneStep) {
    AccommodationPage* page = openPage();
    ASSERT_TRUE(settledWith(page, 1));
    const AccommodationListing first = accommodationRepository()[0];
    const AccommodationListing second = accommodationRepository()[1];
    EXPECT_NE(label("Once you select an accommodation, it will appear here so you can review it and proceed "
                    "with the chosen options together."),
              nullptr);
    // The selections are made through the store, not the page, so the label checked afterwards
    // also shows that an open page follows changes in the store.
    await(store->toggleAccommodationSelectionAndSync(first, student));
    await(store->toggleAccommodationSelectionAndSync(second, student));
    settle();
    EXPECT_NE(label("2 chosen"), nullptr);

    ui::Button* proceed = qobject_cast<ui::Button*>(button("Proceed with Selected"));
    ASSERT_NE(proceed, nullptr);
    QTest::mouseClick(proceed, Qt::LeftButton);
    // Checked straight after the click, before the test waits for events. Waiting first could let
    // the request finish and the button change again.
    EXPECT_FALSE(proceed->isEnabled()) << "disabled while its request runs";
    ASSERT_TRUE(waitUntil([&] { return !messages().isEmpty(); }));
    EXPECT_EQ(messages(), (QStringList{"Your selected accommodation choices were sent to staff."}));
    settle();
    EXPECT_TRUE(store->isAccommodationRequestLocked(first.id, student));
    EXPECT_NE(label("2 accommodation choices already sent to staff."), nullptr);
    // Sent choices are locked, so the page offers neither sending them again nor removing them.
    EXPECT_EQ(button("Proceed with Selected"), nullptr);
    EXPECT_EQ(button("Remove"), nullptr);

    // Removing a choice not yet sent.
    const AccommodationListing third = accommodationRepository()[2];
    // A third choice after the first two were sent is the only one that can still be removed, so
    // the single Remove button found below belongs to it.
    await(store->toggleAccommodationSelectionAndSync(third, student));
    settle();
    click(button("Remove"));
    // Messages accumulate over the test; the one about sending is already there, so the removal is
    // reported when the count reaches two.
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(messages().last(), third.title + " was removed from your selected accommodations.");
    EXPECT_FALSE(store->isAccommodationSelected(third.id, student));
}

} // namespace
