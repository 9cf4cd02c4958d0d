/*
 * Checks the geometry, updates and clicks of a feed whose cards are rows of a model in one view,
 * not separate widgets. Generated posts go into the model, and after settling the tests read each
 * card's rectangle back from the view. Report clicks are aimed at a rectangle the delegate
 * computes from the card and must come back as a signal with the post's id.
 */
#include "StudentPageFixture.h"

#include "student/CommunityFeed.h"

#include <QSignalSpy>

namespace {

class CommunityFeedTest : public StudentPageFixture {
protected:
    // Taken once per test, so two calls of posts() with the same count build equal lists; the
    // check that equal rows cause no reset depends on it.
    const QDateTime base = QDateTime::currentDateTimeUtc();

    QList<records::CommunityPost> posts(int count) const {
        QList<records::CommunityPost> list;
        for (int i = 0; i < count; ++i) {
            records::CommunityPost post;
            post.id = QStringLiteral("post-%1").arg(i);
            post.authorLabel = QStringLiteral("Ada");
            // Every third post is long enough to wrap onto several lines.
            post.text = i % 3 == 0 ? QStringLiteral("A tip for the first week: ").repeated(12)
                                   : QStringLiteral("Short question %1").arg(i);
            // Each post is 90 seconds older than the one before, so the list runs from newest to
            // oldest.
            post.createdAt = base.addSecs(-90 * i);
            post.isPinned = i == 0;
            list.append(post);
        }
        return list;
    }
};

TEST_F(CommunityFeedTest, TheFeedIsAsTallAsItsCardsAndReportsThePostUnderTheButton) {
    auto* view = open(new CommunityFeedView);
    // Only the width is chosen here; the height is expected to follow from the cards once there
    // are rows.
    view->resize(700, view->height());
    settle();
    QSignalSpy resets(view->feed(), &QAbstractItemModel::modelReset);
    view->feed()->setRows(posts(6));
    settle();
    ASSERT_EQ(resets.count(), 1);
    // Cards follow one another without overlap, and the view holds them all without scrolling.
    int bottom = 0;
    for (int row = 0; row < 6; ++row) {
        const QRect card = view->cardRect(row);
        EXPECT_EQ(card.top(), bottom) << row;
        // QRect::bottom() is the last row inside, so the next card starts one further: a top of 0
        // and a height of 100 give a bottom of 99 and a next top of 100.
        bottom = card.bottom() + 1;
    }
    EXPECT_EQ(view->height(), bottom);
    EXPECT_GT(view->cardRect(0).height(), view->cardRect(1).height()) << "a long post wraps";

    // The same posts again change nothing.
    view->feed()->setRows(posts(6));
    EXPECT_EQ(resets.count(), 1);

    QSignalSpy reports(view, &CommunityFeedView::reportRequested);
    // The button has no widget to click, so its place comes from the delegate and the click goes
    // to the viewport.
    const QRect report = CommunityFeedDelegate::reportRect(view->cardRect(2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, report.center());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.first().first().toString(), "post-2");
    // A click on the text of a card reports nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cardRect(2).center() - QPoint(0, 10));
    EXPECT_EQ(reports.count(), 1);
}

TEST_F(CommunityFeedTest, AWordLongerThanTheCardWrapsInsideItAndLineBreaksStay) {
    auto* view = open(new CommunityFeedView);
    view->resize(360, view->height());
    settle();
    QList<records::CommunityPost> list = posts(3);
    list[0].text = QStringLiteral("Thanks");
    // 5 + 120 + 3 = 128 characters without a space, so wrapping between words cannot help and the
    // word itself must be broken.
    list[1].text = QStringLiteral("Thank") + QString(u'y').repeated(120) + QStringLiteral("ou!");
    list[2].text = QStringLiteral("First line\nSecond line");
    view->feed()->setRows(list);
    settle();
    const int oneLine = view->cardRect(0).height();
    EXPECT_GT(view->cardRect(1).height(), oneLine) << "the long word takes more than one line";
    EXPECT_GT(view->cardRect(2).height(), oneLine) << "a line break starts a new line";
}

} // namespace
