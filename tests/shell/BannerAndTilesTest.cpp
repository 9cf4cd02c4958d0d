/*
 * Tests the home metric card, the status banner, the premium tile and the success stories page by
 * building real widgets and reading back their geometry, colours and label texts. The first three
 * are built directly in plain tests, and those that measure sizes run settleEvents first, because
 * layouts take effect through posted events. The success wall goes through a fixture instead:
 * story builds the records, seedStories stores them, signs in and loads the store, and the page
 * opened after that is read through cardTitles and statValue.
 */
#include "WindowFixture.h"

#include "shell/DetailBullet.h"
#include "shell/HeroSummary.h"
#include "shell/HomeWorkspaceMetricCard.h"
#include "shell/PremiumFeatureTile.h"
#include "shell/StatusBanner.h"
#include "shell/SuccessStoriesPage.h"
#include "ui/ElidedLabel.h"
#include "ui/IconCodepoints.h"

#include <QDir>
#include <QLayout>

#include <gtest/gtest.h>

namespace {

// Handling one event can post another, such as a layout request after a resize, so the queue is
// drained in several passes before anything is measured.
void settleEvents() {
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
}

// The id doubles as the document key in seedStories, so stories of one test need different ids.
// The fixed student, intake and university texts come back in the bullet expectations further
// down. The created text is ISO, for example 2026-03-01T10:00:00Z, where the Z makes it UTC.
records::TestimonialEntry story(const QString& id, const QString& title, bool featured, bool published,
                                const QString& created) {
    records::TestimonialEntry entry;
    entry.id = id;
    entry.outcomeTitle = title;
    entry.story = QStringLiteral("Story of ") + title;
    entry.studentLabel = QStringLiteral("A. Student");
    entry.country = QStringLiteral("Nigeria");
    entry.intake = QStringLiteral("September 2026");
    entry.universityName = QStringLiteral("University of Leeds");
    entry.courseName = QStringLiteral("MSc Data Science");
    entry.featured = featured;
    entry.isPublished = published;
    entry.createdAt = QDateTime::fromString(created, Qt::ISODate);
    return entry;
}

} // namespace

TEST(HomeWorkspaceMetricCard, AccentComesFromTheFirstMatchingWordOfTheLabel) {
    struct Case {
        const char* label;
        QColor accent;
    };
    // Two rows contain two known words: "profile saved" takes the Profile colour and "SAVED
    // APPLICATION" the Saved one, which also shows that case does not matter. The empty label
    // shares its colour with "Assigned counsellor".
    const QList<Case> cases{
        {"Profile", QColor(0x3E, 0x7A, 0x6D)},
        {"Saved choices", QColor(0xB5, 0x87, 0x3A)},
        {"Applications", QColor(0x2D, 0x64, 0x65)},
        {"Next consultation", QColor(0xA5, 0x6B, 0x55)},
        {"Documents ready", QColor(0x5F, 0x80, 0x91)},
        {"Assigned counsellor", QColor(0x6B, 0x72, 0x56)},
        {"profile saved", QColor(0x3E, 0x7A, 0x6D)},
        {"SAVED APPLICATION", QColor(0xB5, 0x87, 0x3A)},
        {"", QColor(0x6B, 0x72, 0x56)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(HomeWorkspaceMetricCard::accentForLabel(QString::fromLatin1(c.label)), c.accent);
    }
}

// The window's width decides, not the tile's: six 172-pixel tiles on a wide window keep the full form.
TEST(HomeWorkspaceMetricCard, PacksTighterWhileItsWindowIsNarrowerThan760Pixels) {
    QWidget window;
    auto* card = new HomeWorkspaceMetricCard(QStringLiteral("Documents ready"),
                                             QStringLiteral("3 of 5 uploaded and 2 waiting for review"),
                                             ui::icons::info, &window);
    // The window has no layout, so this geometry stays as set while the window is resized; that
    // keeps the tile's own width out of the result.
    card->setGeometry(20, 20, 172, 146);
    window.resize(1280, 720);
    window.show();
    settleEvents();
    EXPECT_FALSE(card->isCompact());
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(14, 14, 14, 12));
    // Everything fits the tile's height, the value on its two lines.
    EXPECT_LE(card->valueLabel()->geometry().bottom(), card->height() - 12);
    // A label shorter than its height for the width it was given would cut off its last line.
    EXPECT_GE(card->valueLabel()->height(), card->valueLabel()->heightForWidth(card->valueLabel()->width()));

    // 759 and 760 are the two sides of the limit: the first is compact, the second is back to the
    // full form.
    window.resize(759, 720);
    settleEvents();
    EXPECT_EQ(card->width(), 172);
    EXPECT_TRUE(card->isCompact());
    EXPECT_EQ(card->layout()->contentsMargins(), QMargins(12, 12, 12, 10));
    EXPECT_EQ(card->label()->maxLines(), 2) << "a long label wraps rather than lose its end";
    EXPECT_EQ(card->valueLabel()->maxLines(), 2);

    window.resize(760, 720);
    settleEvents();
    EXPECT_FALSE(card->isCompact());

    // A tile moved into another window follows that one.
    QWidget narrowWindow;
    narrowWindow.resize(390, 844);
    // setParent hides a widget, so the card has to be shown again. The new window also becomes its
    // owner and deletes it at the end of the test.
    card->setParent(&narrowWindow);
    card->show();
    narrowWindow.show();
    settleEvents();
    EXPECT_TRUE(card->isCompact());
}

TEST(StatusBanner, InkIsTheDarkInkAt84PercentOverEachTone) {
    struct Case {
        const char* name;
        QColor tone;
        QColor ink;
    };
    // 0.84 x ink + 0.16 x tone, per channel.
    const QList<Case> cases{
        {"information", StatusBanner::informationTone, QColor(0x3A, 0x4F, 0x49)},
        {"warning", StatusBanner::warningTone, QColor(0x3B, 0x4D, 0x48)},
        {"white", QColor(Qt::white), QColor(0x3B, 0x51, 0x4D)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StatusBanner::inkOver(c.tone), c.ink);
        StatusBanner banner(QStringLiteral("Notice"), c.tone);
        // Style sheets give their colours when the banner is polished for its first show.
        banner.ensurePolished();
        // The background runs between two colours, the tone itself and the tone mixed with white
        // at 0.22.
        EXPECT_EQ(banner.colors(), (QList<QColor>{c.tone, ui::mixWithWhite(c.tone, 0.22)}));
        EXPECT_EQ(banner.messageLabel()->palette().color(QPalette::WindowText), c.ink);
    }
    // The loop takes both tones from the class, so their actual values are pinned here.
    EXPECT_EQ(StatusBanner::informationTone, QColor(0xF7, 0xF1, 0xE4));
    EXPECT_EQ(StatusBanner::warningTone, QColor(0xFB, 0xE5, 0xDE));
}

TEST(StatusBanner, LongMessagesWrapWithoutALimit) {
    const QString message = QStringLiteral(
        "These pages are here to make the service clearer and safer, but they do not replace professional "
        "legal advice.");
    StatusBanner banner(message, StatusBanner::informationTone);
    // The height is asked for at the width the banner is about to get, so the wrapped text has its
    // full room.
    banner.resize(300, banner.heightForWidth(300));
    banner.show();
    settleEvents();
    EXPECT_EQ(banner.messageLabel()->text(), message);
    EXPECT_TRUE(banner.messageLabel()->wordWrap());
    // Were the number of lines capped at one, both widths would give the same height.
    EXPECT_GT(banner.heightForWidth(300), banner.heightForWidth(1200));
}

TEST(PremiumFeatureTile, DescriptionIsCutAfterFourLines) {
    QString description;
    for (int i = 0; i < 30; ++i)
        description += QStringLiteral("Open a UK bank account with your offer letter. ");
    // Thirty sentences of 47 characters make about 1,400, far more than four lines hold at 260
    // pixels, so the cut is certain to happen.
    PremiumFeatureTile tile(ui::icons::info, QStringLiteral("Banking setup"), description.trimmed());
    tile.resize(260, 400);
    tile.show();
    settleEvents();
    // The lines are computed for the width the layout has given the label, which is why the events
    // are settled first. U+2026 is the ellipsis that marks the cut.
    const QStringList lines = tile.descriptionLabel()->linesForWidth(tile.descriptionLabel()->width());
    EXPECT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
    EXPECT_TRUE(tile.descriptionLabel()->isElided());
}

class SuccessWall : public WindowFixture {
protected:
    // The documents must be in the cloud before the load reads them, and the load follows the
    // sign-in. Tests call this before opening the page, so the page starts with a filled store.
    void seedStories(const QList<records::TestimonialEntry>& entries) {
        for (const records::TestimonialEntry& entry : entries)
            seed(cloud::Path{QStringLiteral("testimonials"), entry.id}, entry.toMap());
        provision(QStringLiteral("lead@velmora.example"), true);
        signIn(QStringLiteral("lead@velmora.example"));
        await(store->loadTestimonialsFromCloud());
        settle();
    }

    // The outcome titles of the cards on the wall, in order.
    QStringList cardTitles(SuccessStoriesPage* page) const {
        // Titles are recognised by their first word, so a story in these tests needs a title that
        // starts with "Outcome". The body text starts with "Story of" and is therefore not picked
        // up.
        QStringList titles;
        for (QWidget* card : page->storyCards())
            for (QLabel* label : card->findChildren<QLabel*>())
                if (label->text().startsWith(QStringLiteral("Outcome")))
                    titles.append(label->text());
        return titles;
    }

    QString statValue(SuccessStoriesPage* page, const QString& name) const {
        for (auto* hero : page->findChildren<HeroSummary*>())
            for (QWidget* tile : hero->tiles()) {
                const auto labels = tile->findChildren<ui::ElidedLabel*>();
                if (labels.size() == 2 && labels[1]->text() == name && tile->isVisibleTo(&window))
                    return labels[0]->text();
            }
        return QStringLiteral("<none>");
    }

    // The pictures are for looking at; no expectation here compares them. mkpath succeeds when the
    // folder already exists.
    void screenshot(QWidget* page, const QString& name) {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/");
        QDir().mkpath(folder);
        page->grab().save(folder + name);
    }
};

TEST_F(SuccessWall, WithNothingPublishedShowsZeroAndComingSoon) {
    // The one story is featured but not published, so the zero shows that the featured flag alone
    // does not put a story on the wall.
    seedStories({story("t1", "Outcome hidden", true, false, "2026-03-01T10:00:00Z")});
    auto* page = open(new SuccessStoriesPage);
    EXPECT_NE(label(QStringLiteral("Velmora Success Wall")), nullptr);
    EXPECT_EQ(statValue(page, QStringLiteral("Published")), QStringLiteral("0"));
    EXPECT_EQ(statValue(page, QStringLiteral("Review")), QStringLiteral("Staff"));
    EXPECT_EQ(statValue(page, QStringLiteral("Consent")), QStringLiteral("Required"));
    EXPECT_NE(label(QStringLiteral("Coming soon")), nullptr);
    EXPECT_NE(
        label(QStringLiteral("Your published success stories will appear here once the team adds them from "
                             "the staff workspace.")),
        nullptr);
    EXPECT_FALSE(texts().contains(QStringLiteral("Outcome hidden")));
}

TEST_F(SuccessWall, ShowsPublishedStoriesFeaturedFirstThenNewestAndRedrawsOnNotify) {
    records::TestimonialEntry sparse = story("t5", "Outcome sparse", false, true, "2026-01-01T10:00:00Z");
    sparse.country.clear();
    sparse.courseName.clear();
    // The creation dates work against the featured flag: t3 is the oldest but comes first because
    // it is featured. The others follow by date, t2 from May 2026, t5 from January 2026, t1 from
    // 2025. t4 is the newest and featured, yet is left out as unpublished, so five records give a
    // count of 4.
    seedStories({story("t1", "Outcome old", false, true, "2025-01-01T10:00:00Z"),
                 story("t2", "Outcome new", false, true, "2026-05-01T10:00:00Z"),
                 story("t3", "Outcome featured", true, true, "2024-01-01T10:00:00Z"),
                 story("t4", "Outcome unpublished featured", true, false, "2026-06-01T10:00:00Z"), sparse});
    auto* page = open(new SuccessStoriesPage);
    EXPECT_EQ(cardTitles(page),
              (QStringList{QStringLiteral("Outcome featured"), QStringLiteral("Outcome new"),
                           QStringLiteral("Outcome sparse"), QStringLiteral("Outcome old")}));
    EXPECT_EQ(statValue(page, QStringLiteral("Published")), QStringLiteral("4"));
    EXPECT_EQ(label(QStringLiteral("Coming soon")), nullptr);
    EXPECT_EQ(texts().count(QStringLiteral("Featured story")), 1);

    // Empty fields keep their place between the separators.
    QStringList bullets;
    // Index 2 is the sparse story in the order checked above. Its missing country leaves two
    // spaces between the dots, and its missing course leaves a separator at the end.
    for (auto* bullet : page->storyCards()[2]->findChildren<DetailBullet*>())
        bullets.append(bullet->textLabel()->text());
    EXPECT_EQ(bullets, (QStringList{QStringLiteral("A. Student \u00B7  \u00B7 September 2026"),
                                    QStringLiteral("University of Leeds \u00B7 ")}));

    for (QWidget* card : page->storyCards())
        EXPECT_EQ(card->width(), 340);
    screenshot(page, QStringLiteral("success-wall-1280.png"));
    resizeWindow(390, 844);
    for (QWidget* card : page->storyCards())
        EXPECT_LE(card->width(), 350);
    screenshot(page, QStringLiteral("success-wall-390.png"));

    // The page stays open while the store loads again, so the new title and count can only come
    // from a redraw. t6 is featured and newer than t3, which puts it first.
    seed(cloud::Path{QStringLiteral("testimonials"), QStringLiteral("t6")},
         story("t6", "Outcome later", true, true, "2026-07-01T10:00:00Z").toMap());
    await(store->loadTestimonialsFromCloud());
    settle();
    EXPECT_EQ(cardTitles(page).first(), QStringLiteral("Outcome later"));
    EXPECT_EQ(statValue(page, QStringLiteral("Published")), QStringLiteral("5"));
}
