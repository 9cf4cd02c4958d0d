/*
 * Tests how a failed load of the live catalogue is shown and how a reload is asked for. The card
 * tests set the store's load state by hand, pass the store to showState and read the labels and
 * the button, with the clock fixed so that ages such as "5m ago" stay exact. The pull tests run
 * real loads against one seeded university, start them by key, wheel or direct call, and count the
 * finished ones through the catalog_load events that the store records.
 */
#include "WindowFixture.h"

#include "cloud/Clock.h"
#include "shell/CatalogPullRefresh.h"
#include "shell/CatalogSyncCard.h"
#include "ui/Button.h"

#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr qint64 minuteMicros = 60'000'000;

// --- The attention card ---

class CatalogSyncCardTest : public WindowFixture {
protected:
    cloud::FixedClock clock{1'760'000'000LL * 1'000'000};
    // Declared after the clock it refers to, so it is destroyed before that clock.
    cloud::ScopedClock scopedClock{clock};
    static inline const QString beside =
        QStringLiteral("Saved lists and other tools still work while the team retries the live sync.");
    CatalogSyncCard* card = nullptr;

    void SetUp() override {
        WindowFixture::SetUp();
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        card = new CatalogSyncCard(beside);
        column->addWidget(card);
        // The stretch takes the spare height, so the card is not pulled taller than it needs.
        column->addStretch(1);
        open(page);
    }
    // The clock counts in microseconds and QDateTime in milliseconds, hence the division: 5
    // minutes are 300,000,000 microseconds, or 300,000 milliseconds before the fixed time.
    QDateTime minutesAgo(qint64 minutes) const {
        return QDateTime::fromMSecsSinceEpoch((clock.nowMicros() - minutes * minuteMicros) / 1000);
    }
};

TEST_F(CatalogSyncCardTest, ShowsTheStoreSentenceTheLastSyncAndARetryThatWaitsForTheLoad) {
    // The tags are part of the expected text: the label must show them literally, as the plain
    // text format checked below ensures.
    const QString sentence = QStringLiteral("<b>Live catalogue</b> could not load.");
    // The error decides whether the card shows at all; the load time decides the last-sync line,
    // and loading decides whether retry is enabled. A load time without an error, as in the first
    // and last rows, leaves the card hidden.
    const struct {
        const char* name;
        std::optional<QString> error;
        std::optional<qint64> loadedMinutesAgo;
        bool loading;
        // Empty while the card is hidden; "-" for a card without the last-sync line.
        const char* lastSync;
    } cases[] = {
        {"no error", std::nullopt, 5, false, ""},
        {"never loaded", sentence, std::nullopt, false, "-"},
        {"loaded earlier", sentence, 5, false, "Last successful sync 5m ago."},
        {"loaded seconds ago, retrying", sentence, 0, true, "Last successful sync Active now."},
        {"loaded hours ago", QStringLiteral("Another sentence."), 180, false, "Last successful sync 3h ago."},
        {"recovered", std::nullopt, 0, false, ""},
    };
    // One card goes through all rows in turn, so showState must also undo the row before: the sync
    // line returns after "never loaded", and the button is enabled again after "retrying".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreTestAccess::setCatalogLoadState(
            *store, c.error,
            c.loadedMinutesAgo ? std::optional(minutesAgo(*c.loadedMinutesAgo)) : std::nullopt, c.loading);
        card->showState(*store);
        settle();
        ASSERT_EQ(card->isVisibleTo(&window), c.error.has_value());
        // A hidden card has no texts worth checking.
        if (!c.error)
            continue;
        EXPECT_NE(label("Catalogue sync needs attention", card), nullptr);
        EXPECT_EQ(card->errorLabel()->text(), *c.error);
        EXPECT_EQ(card->errorLabel()->textFormat(), Qt::PlainText);
        const QString lastSync = QString::fromUtf8(c.lastSync);
        EXPECT_EQ(card->lastSyncLabel()->isVisibleTo(&window), lastSync != "-");
        if (lastSync != "-") {
            EXPECT_EQ(card->lastSyncLabel()->text(), lastSync);
        }
        EXPECT_EQ(card->retryButton()->text(), "Retry live catalogue");
        EXPECT_EQ(card->retryButton()->isEnabled(), !c.loading);
        EXPECT_NE(label(beside, card), nullptr);
    }
}

TEST_F(CatalogSyncCardTest, RetryAsksForTheReload) {
    StoreTestAccess::setCatalogLoadState(*store, QStringLiteral("Failed."), std::nullopt);
    card->showState(*store);
    settle();
    // The spy has to exist before the click, because it records only signals sent after it is
    // connected.
    QSignalSpy asked(card, &CatalogSyncCard::retryRequested);
    click(card->retryButton());
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(CatalogSyncCardTest, OnAPhoneTheButtonAndTheSentenceWrapAsWholePieces) {
    StoreTestAccess::setCatalogLoadState(
        *store,
        QStringLiteral(
            "The live catalogue could not be loaded from the backend. Check the connection and try "
            "again."),
        minutesAgo(5));
    card->showState(*store);
    resizeWindow(390, 844);
    settle();
    ui::Button* retry = card->retryButton();
    QLabel* sentence = label(beside, card);
    ASSERT_NE(sentence, nullptr);
    EXPECT_GE(retry->width(), retry->sizeHint().width()) << "the button is not squeezed";
    // Both positions are mapped into the card, since the two widgets may have different parents.
    // The top of the sentence has to be at or below the bottom edge of the button.
    EXPECT_GE(sentence->mapTo(card, QPoint()).y(), retry->mapTo(card, QPoint(0, retry->height())).y())
        << "the sentence goes below the button as a whole";
    // right() is the last pixel inside the rectangle, while a part's x plus its width is the first
    // pixel past it. With a last pixel at 349, a part may therefore end at 350, hence the + 1.
    const int inner = card->contentsRect().right();
    for (QWidget* part : card->findChildren<QWidget*>()) {
        if (part->isVisibleTo(card)) {
            EXPECT_LE(part->mapTo(card, QPoint(part->width(), 0)).x(), inner + 1)
                << part->metaObject()->className();
        }
    }
}

// --- The pull to refresh ---

class CatalogPullRefreshTest : public WindowFixture {
protected:
    QString email = QStringLiteral("ada@student.example");
    QScrollArea* area = nullptr;
    QWidget* page = nullptr;
    CatalogPullRefresh* pull = nullptr;

    // The pull object is given the page before the page is put into the scroll area, so it cannot
    // know the area when it is built; the F5 test checks that it finds it. The 3000-pixel widget
    // gives the area something to scroll.
    void SetUp() override {
        WindowFixture::SetUp();
        provision(email);
        signIn(email);
        // A load of an empty catalogue records no load.
        seed(cloud::Path{"universities", "lse"}, cloud::Map{{"name", "LSE"}, {"isPublished", true}});
        area = new QScrollArea;
        area->setWidgetResizable(true);
        page = new QWidget;
        auto* column = new QVBoxLayout(page);
        pull = new CatalogPullRefresh(page);
        column->addWidget(pull->progressBar());
        auto* tall = new QWidget;
        tall->setMinimumHeight(3000);
        column->addWidget(tall);
        area->setWidget(page);
        open(area);
    }
    // Finished loads of the live catalogue.
    qsizetype loads() const {
        return std::count_if(store->analyticsEvents().cbegin(), store->analyticsEvents().cend(),
                             [](const records::AnalyticsEventRecord& e) { return e.type == "catalog_load"; });
    }
    // Sends a turn of the wheel to the viewport. A positive delta turns towards the top, which is
    // the direction of a pull. sendEvent delivers at once, so the effect can be checked on the
    // next line.
    void wheel(int delta) {
        const QPointF at(10, 10);
        QWheelEvent event(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area->viewport(), &event);
    }
    // Waits for the running reload, then compares the total number of loads since the test began,
    // not just the latest one. A timeout leaves this helper early, without the other two checks.
    void finishReload(qsizetype expectedLoads) {
        ASSERT_TRUE(waitUntil([&] { return !pull->isRefreshing(); }));
        EXPECT_EQ(loads(), expectedLoads);
        EXPECT_FALSE(pull->progressBar()->isVisible());
    }
};

TEST_F(CatalogPullRefreshTest, F5StartsOneReloadUnderTheBar) {
    EXPECT_EQ(pull->scrollArea(), area);
    EXPECT_EQ(pull->progressBar()->height(), 4);
    window.activateWindow();
    // The key is sent only once the window is active; otherwise the test stops here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(page, Qt::Key_F5);
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->progressBar()->isVisible());
    finishReload(1);
}

TEST_F(CatalogPullRefreshTest, ARequestWhileOneRunsStartsNoOther) {
    pull->start();
    pull->start();
    EXPECT_TRUE(pull->isRefreshing());
    finishReload(1);
    // A second load started beside the first would end before this one, which starts after both.
    await(store->retryCatalogLoad());
    // One load for the two starts and one for the retry make 2; a second parallel load would make
    // it 3.
    EXPECT_EQ(loads(), 2);
}

TEST_F(CatalogPullRefreshTest, OnlyAPullOfTheFullDistanceAtTheTopReloads) {
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 500);

    // Scrolled down, the wheel scrolls the list.
    bar->setValue(500);
    wheel(120);
    wheel(120);
    EXPECT_FALSE(pull->isRefreshing());
    EXPECT_LT(bar->value(), 500);

    // A turn the other way starts the pull afresh: half the distance after it is no pull...
    bar->setValue(0);
    wheel(CatalogPullRefresh::pullDistance / 2);
    wheel(-120);
    // The turn down has moved the list off the top, and a pull counts only there, so the bar is
    // put back before the next half.
    bar->setValue(0);
    wheel(CatalogPullRefresh::pullDistance / 2);
    // Had the first half still counted, this second one would have completed the distance and
    // started a reload.
    EXPECT_FALSE(pull->isRefreshing());
    // ...and the other half completes it.
    wheel(CatalogPullRefresh::pullDistance / 2);
    EXPECT_TRUE(pull->isRefreshing());
    EXPECT_TRUE(pull->progressBar()->isVisible());
    finishReload(1);
}

TEST_F(CatalogPullRefreshTest, APageClosedDuringTheReloadLeavesTheReloadToFinish) {
    pull->start();
    stack->replaceAll(new QWidget);
    settle();
    // The wait watches the store's events rather than the pull object, which belongs to the page
    // that was just replaced.
    ASSERT_TRUE(waitUntil([&] { return loads() == 1; }));
    EXPECT_EQ(store->universities().size(), 1);
}

} // namespace
