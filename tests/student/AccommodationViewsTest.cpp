/*
 * Drives the accommodation card, the detail page, the choice card and the listing picture as real
 * widgets and compares what they show with the store. The fixture supplies one listing and one
 * student, and the helpers put a widget on the window's page stack. Clicks start asynchronous
 * store work, so a test waits for a message to appear, lets pending updates settle, and then reads
 * button texts and states. One table test calls the matching rule for open support requests
 * directly, without a window. The picture test runs a local HTTP server and counts requests, to
 * tell a refused address from a failed download.
 */
#include "LocalHttpServer.h"
#include "WindowFixture.h"

#include "store/SeedCatalogue.h"
#include "student/AccommodationCard.h"
#include "student/AccommodationDetailPage.h"
#include "student/AccommodationImage.h"
#include "ui/NetworkImage.h"
#include "ui/Page.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using records::AccommodationListing;

namespace {

class AccommodationViewsTest : public WindowFixture {
protected:
    const QString student = QStringLiteral("ann@student.example");
    // A copy taken as the fixture is built, so the catalogue must hold at least one listing.
    AccommodationListing listing = accommodationRepository().first();

    // The order matters: the account must exist before the sign-in, and the last line dereferences
    // the student's record in the store, which therefore has to be there by then.
    void signInStudent() {
        provision(student, false, QStringLiteral("Ann Lee"));
        signIn(student);
        store->studentByEmail(student)->name = QStringLiteral("Ann Lee");
    }
    // A card on a page of its own at the given width.
    AccommodationCard* openCard(const QString& email, int width = 520) {
        auto* page = new QWidget;
        auto* card = new AccommodationCard(listing, email, page);
        // No layout manages the card here, so its height is asked for at the chosen width and set
        // by hand.
        card->setGeometry(0, 0, width, card->heightForWidth(width));
        open(page);
        return card;
    }
    AccommodationDetailPage* openDetail(const QString& email) {
        auto* page = new AccommodationDetailPage(listing, email);
        open(ui::pageWithAppBar(new ui::AppBar(listing.title), page));
        return page;
    }
    // Gives an empty string while nothing has been shown, so a wait can poll it from the start
    // without reading the last element of an empty list.
    QString lastMessage() const { return messages().isEmpty() ? QString() : messages().last(); }
};

TEST_F(AccommodationViewsTest, withoutAStudentTheToggleIsDisabledAndTheDetailPageOffersNoActions) {
    // An address made of blanks counts as no student, just as an empty one would.
    AccommodationCard* card = openCard(QStringLiteral("  "));
    EXPECT_EQ(card->selectButton()->text(), "Select this accommodation");
    EXPECT_FALSE(card->selectButton()->isEnabled());

    // The whole card opens the detail page, titled with the listing, and so does "View details".
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(6, 6));
    settle();
    ASSERT_EQ(stack->depth(), 2);
    // Going back to depth 1 makes the second depth check prove that the button opened a page of
    // its own accord.
    stack->pop();
    settle();
    click(card->detailsButton());
    ASSERT_EQ(stack->depth(), 2);
    const auto* bar = stack->top()->findChild<ui::AppBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->title(), listing.title);
    auto* detail = stack->top()->findChild<AccommodationDetailPage*>();
    ASSERT_NE(detail, nullptr);
    // The two views differ here: the card keeps a disabled button, while the detail page creates
    // none, so its accessors return null.
    EXPECT_EQ(detail->selectButton(), nullptr);
    EXPECT_EQ(detail->supportButton(), nullptr);
    EXPECT_EQ(button("Request support"), nullptr);
}

TEST_F(AccommodationViewsTest, theToggleSelectsAndRemovesWithItsTwoMessagesAndLocksOnceSent) {
    signInStudent();
    // The card gets the address in upper case while the store is asked below with the lower-case
    // one, so both spellings must lead to the same selection.
    AccommodationCard* card = openCard(student.toUpper());
    ASSERT_TRUE(card->selectButton()->isEnabled());
    click(card->selectButton());
    ASSERT_TRUE(waitUntil([&] { return !lastMessage().isEmpty(); }));
    EXPECT_EQ(lastMessage(), listing.title + " added to your selected accommodations.");
    EXPECT_TRUE(store->isAccommodationSelected(listing.id, student));
    EXPECT_EQ(card->selectButton()->text(), "Selected to proceed");

    click(card->selectButton());
    // The first message is still in the list, so waiting for a non-empty last message would
    // succeed at once; counting to two waits for the removal.
    ASSERT_TRUE(waitUntil([&] { return messages().size() == 2; }));
    EXPECT_EQ(lastMessage(), listing.title + " removed from your selected accommodations.");
    EXPECT_EQ(card->selectButton()->text(), "Select this accommodation");

    // Sent to staff: locked on the card and on the detail page.
    await(store->toggleAccommodationSelectionAndSync(listing, student));
    // The click above removed the listing, so it is toggled back on first. The submission then has
    // one selected id to send and returns 1.
    ASSERT_EQ(await(store->submitAccommodationRequestsAndSync({listing.id}, student)), 1);
    // The card opened at the start is read again rather than rebuilt, which shows that it follows
    // changes made directly through the store.
    settle();
    EXPECT_EQ(card->selectButton()->text(), "Sent to staff");
    EXPECT_FALSE(card->selectButton()->isEnabled());
    AccommodationDetailPage* detail = openDetail(student);
    ASSERT_NE(detail->selectButton(), nullptr);
    EXPECT_EQ(detail->selectButton()->text(), "Sent to staff");
    EXPECT_FALSE(detail->selectButton()->isEnabled());
}

TEST_F(AccommodationViewsTest, aSentChoiceCardOffersNoRemove) {
    // Both counters span the two rounds: the details button is clicked in each, giving 2, and the
    // remove button only in the unsent round, giving 1.
    int opened = 0;
    int removed = 0;
    for (const bool sent : {false, true}) {
        SCOPED_TRACE(sent);
        auto* page = new QWidget;
        auto* card = new SelectedAccommodationChoiceCard(
            listing, sent, [&] { ++opened; }, [&] { ++removed; }, page);
        card->setGeometry(0, 0, 300, card->heightForWidth(300));
        open(page);
        EXPECT_NE(label(sent ? "Sent to staff" : "Selected", card), nullptr);
        EXPECT_EQ(button("Remove", card) != nullptr, !sent);
        click(button("View details", card));
        if (!sent)
            click(button("Remove", card));
    }
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(removed, 1);
}

TEST_F(AccommodationViewsTest, aNarrowCardStacksItsButtons) {
    for (const int width : {429, 430, 600}) {
        SCOPED_TRACE(width);
        AccommodationCard* card = openCard({}, width);
        settle();
        const QRect details = card->detailsButton()->geometry();
        const QRect select = card->selectButton()->geometry();
        // The expected layout is picked by the card's own constant, so the widths in the loop must
        // lie on both sides of it for both branches to run.
        if (width < AccommodationCard::sideBySideWidth) {
            // QRect::bottom() is the last row inside the rectangle, so a strictly greater top
            // already means no overlap.
            EXPECT_GT(select.top(), details.bottom());
            EXPECT_EQ(select.width(), details.width());
        } else {
            EXPECT_EQ(select.top(), details.top());
            // A width of 430 gives 384 / 2 = 192, and 600 gives 554 / 2 = 277.
            EXPECT_EQ(details.width(), (width - 36 - 10) / 2);
        }
    }
}

TEST_F(AccommodationViewsTest, theSupportRequestOpensACaseAndStaysRequestedUntilItIsClosed) {
    signInStudent();
    AccommodationDetailPage* detail = openDetail(student);
    ASSERT_NE(detail->supportButton(), nullptr);
    EXPECT_EQ(detail->supportButton()->text(), "Request support");
    click(detail->supportButton());
    ASSERT_TRUE(waitUntil([&] { return !lastMessage().isEmpty(); }));
    EXPECT_EQ(lastMessage(), "Accommodation support request sent to staff.");
    settle();
    EXPECT_EQ(detail->supportButton()->text(), "Support requested");
    EXPECT_FALSE(detail->supportButton()->isEnabled());
    const records::SupportCase opened = store->supportCases().first();
    EXPECT_EQ(opened.category, "Accommodation");
    // The ending with the listing's id and full stop ties the case to this listing;
    // AccommodationRequestTest below checks matching on that wording.
    EXPECT_EQ(opened.summary, "Accommodation help requested for " + listing.title + " in " + listing.city +
                                  ". Listing ID: " + listing.id + ".");

    // "Resolved" still counts as open; "Closed" brings the button back.
    for (const auto& [status, stillOpen] : {std::pair{"Resolved", true}, std::pair{" closed ", false}}) {
        // Each round starts from a copy of the case as it was opened, so only the status differs
        // between rounds.
        records::SupportCase changed = opened;
        // The closed status comes in lower case with blanks around it, so the comparison has to
        // ignore both.
        changed.status = status;
        StoreTestAccess::setSupportCases(*store, {changed});
        // The case list was replaced through the test access, so listeners are told explicitly;
        // the page rereads its button state from there.
        store->notifyListeners();
        settle();
        EXPECT_EQ(detail->supportButton()->isEnabled(), !stillOpen) << status;
        EXPECT_EQ(detail->supportButton()->text(), stillOpen ? "Support requested" : "Request support")
            << status;
    }
}

TEST_F(AccommodationViewsTest, aFailedSupportRequestIsShownWithTheErrorsSentence) {
    signInStudent();
    AccommodationDetailPage* detail = openDetail(student);
    // Set up after the sign-in and the opening of the page, so that the failure hits the support
    // request and not the preparation.
    owner().failNthWrite(1);
    click(detail->supportButton());
    ASSERT_TRUE(waitUntil([&] { return !lastMessage().isEmpty(); }));
    EXPECT_TRUE(lastMessage().startsWith("Could not send the accommodation request right now: "))
        << lastMessage().toStdString();
    EXPECT_FALSE(lastMessage().contains("Exception: "));
    // A text longer than the prefix proves that a reason follows it, without fixing the reason's
    // wording.
    EXPECT_GT(lastMessage().size(), QString("Could not send the accommodation request right now: ").size());
}

TEST(AccommodationRequestTest, anOpenRequestNamesTheListingIdWithItsFullStop) {
    const auto request = [](const char* category, const char* status, const char* summary) {
        records::SupportCase c;
        c.category = category;
        c.status = status;
        c.summary = summary;
        return c;
    };
    // The full stop keeps ids apart: "Listing ID: acc-1" is also the start of "Listing ID:
    // acc-12.", but "Listing ID: acc-1." is not. The plural "Listing IDs:" does not match either.
    // Among these statuses only the closed one ends a request; a completed one still counts as
    // open.
    const struct {
        const char* name;
        records::SupportCase supportCase;
        bool open;
    } cases[] = {
        {"the listing", request("Accommodation", "Open", "Help for A in B. Listing ID: acc-1."), true},
        {"another listing sharing the prefix", request("Accommodation", "Open", "Listing ID: acc-12."),
         false},
        {"category in any case and spacing", request(" accommodation ", "In progress", "Listing ID: acc-1."),
         true},
        {"completed still counts", request("Accommodation", "Completed", "Listing ID: acc-1."), true},
        {"closed", request("Accommodation", "CLOSED", "Listing ID: acc-1."), false},
        {"another category", request("Visa", "Open", "Listing ID: acc-1."), false},
        {"the submission's list of ids", request("Accommodation", "Open", "Listing IDs: acc-1."), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasOpenAccommodationRequest({c.supportCase}, "acc-1"), c.open) << c.name;
}

// Encodes a plain red picture in memory, so the server can send a real PNG whose size is known in
// advance. The buffer writes into the byte array through a pointer, so the array is declared
// first.
QByteArray png(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(AccommodationViewsTest, picturesLoadOnlyFromTheWebAndOtherwiseShowThePlaceholder) {
    // A picture cached by an earlier test could otherwise be shown without a request, and the
    // counts below would mean nothing.
    ui::NetworkImage::clearCache();
    int requests = 0;
    LocalHttpServer server([&](QTcpSocket* socket, const QByteArray& target) {
        ++requests;
        if (target.endsWith("/wide.png"))
            LocalHttpServer::reply(socket, 200, "image/png", png({2000, 100}));
        else
            LocalHttpServer::reply(socket, 404, "text/plain", {});
    });
    // Asset paths of the partner go under its image base.
    cloud::Settings settings = cloud::Settings::current();
    settings.set("partner/asset_base_url", server.baseUrl() + "/assets");
    // Needs a named variable, because the changed settings must stay in force while the pictures
    // below are created; a temporary would be gone at the end of the statement.
    cloud::ScopedSettings scoped(settings);

    // Changes a copy of the listing, so the rounds do not affect one another. The widget has no
    // parent, hence the owning pointer.
    const auto picture = [&](const QString& address, const QString& title = "Camden Court") {
        AccommodationListing l = listing;
        l.imageUrl = address;
        l.title = title;
        return std::make_unique<AccommodationResolvedImage>(l, 960);
    };
    // True as soon as loading is over, whether it succeeded or failed, so callers check the state
    // afterwards; false after ten seconds.
    const auto settled = [](AccommodationResolvedImage& image) {
        return QTest::qWaitFor([&] { return image.picture()->state() != ui::NetworkImage::State::loading; },
                               10000);
    };

    const QString file = QUrl::fromLocalFile(folder.path() + "/wide.png").toString();
    // Covers an empty address, schemes other than HTTP and a relative path. "images/wide.png" is
    // refused although "inventories/wide.png" below is placed under the partner's base, so being
    // relative is not enough.
    for (const QString& refused :
         {QString(), file, QString("data:image/png;base64,") + QString::fromLatin1(png({4, 4}).toBase64()),
          QString("javascript:alert(1)"), QString("images/wide.png"), QString("ftp://127.0.0.1/wide.png")}) {
        SCOPED_TRACE(refused.toStdString());
        auto image = picture(refused);
        // Leaves time for a request started by mistake to reach the server before the count is
        // checked.
        QTest::qWait(20);
        EXPECT_TRUE(image->showsPlaceholder());
        // The image is never shown, so isVisible() would be false regardless; isVisibleTo() asks
        // whether the placeholder would appear together with its parent.
        EXPECT_TRUE(image->placeholder()->isVisibleTo(image.get()));
        EXPECT_EQ(image->placeholder()->caption(), "Camden Court");
    }
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(picture({}, " ")->placeholder()->caption(), "Accommodation photo");

    // A picture the server refuses keeps the placeholder.
    auto missing = picture("/assets-missing.png");
    ASSERT_TRUE(settled(*missing));
    EXPECT_EQ(missing->picture()->state(), ui::NetworkImage::State::failed);
    EXPECT_TRUE(missing->placeholder()->isVisibleTo(missing.get()));

    // A partner path is loaded from the image base and decoded at the card's width.
    auto wide = picture("inventories/wide.png");
    EXPECT_EQ(wide->picture()->address(), server.baseUrl() + "/assets/inventories/wide.png");
    ASSERT_TRUE(settled(*wide));
    ASSERT_EQ(wide->picture()->state(), ui::NetworkImage::State::ready);
    EXPECT_FALSE(wide->placeholder()->isVisibleTo(wide.get()));
    // The server sends 2000 by 100 pixels; at a width of 960 the height becomes 100 * 960 / 2000 =
    // 48.
    EXPECT_EQ(wide->picture()->image().size(), QSize(960, 48));
}

} // namespace
