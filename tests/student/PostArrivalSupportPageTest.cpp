/*
 * Opens the post-arrival support page in a window and checks what a student reads on it and what
 * its buttons do. A test gets its page from openPage(), acts on the controls, then reads labels,
 * chips and card titles back from the widgets. Much of the expected wording is written out here,
 * while the region summary and the support items come from the guide tables the page is about. The
 * tests also lean on fixture state beyond the page: the addresses handed to the link opener,
 * whether that opener succeeds, and the store's support cases and student record.
 */
#include "StudentPageFixture.h"

#include "shell/ExternalResourceButton.h"
#include "shell/InfoChip.h"
#include "shell/StatusBanner.h"
#include "student/GuideLinks.h"
#include "student/PostArrivalGuide.h"
#include "student/PostArrivalSupportPage.h"
#include "student/StudentStandaloneRoute.h"
#include "ui/Page.h"

#include <QComboBox>

namespace {

class PostArrivalSupportPageTest : public StudentPageFixture {
protected:
    PostArrivalSupportPage* openPage() {
        // In the scrolling frame the shell gives it, so that every control has its room.
        auto* page = new PostArrivalSupportPage(QString::fromLatin1(email));
        open(scrollingStudentPage(page));
        return page;
    }
    // Takes the first label found inside a card as its title, so a label built ahead of the title
    // would be read instead. A card without any label breaks first(), which needs a non-empty
    // list.
    static QStringList cardTitles(PostArrivalSupportPage* page) {
        QStringList titles;
        for (QWidget* card : page->optionCards())
            titles.append(card->findChildren<QLabel*>().first()->text());
        return titles;
    }
    // Visibility is asked relative to the window, so a chip counts as hidden when it or a parent
    // below the window is hidden, whether or not the window itself is on screen.
    QStringList chipTexts(QWidget* root) {
        QStringList chips;
        for (auto* chip : root->findChildren<InfoChip*>())
            if (chip->isVisibleTo(&window))
                chips.append(chip->label()->text());
        return chips;
    }
};

TEST_F(PostArrivalSupportPageTest, OpensOnLondonAndTheRailcardsKeepTheRegionChoice) {
    PostArrivalSupportPage* page = openPage();
    // The number of regions is fixed here, so adding or removing one means changing this line too.
    EXPECT_EQ(page->regionChoice()->count(), 8);
    EXPECT_EQ(page->regionChoice()->currentText(), "London");
    EXPECT_EQ(page->banner()->messageLabel()->text(), travelRegionGuide("London").summary);
    EXPECT_EQ(chipTexts(page->regionChips()),
              (QStringList{"TfL", "Contactless bank card / Apple Pay", "Recommended"}));
    EXPECT_EQ(cardTitles(page),
              (QStringList{"Oyster card", "16+ Oyster Photocard", "18+ Student Oyster photocard"}));
    // Regional cards have no route or savings text, so no chip row.
    for (QWidget* card : page->optionCards())
        EXPECT_TRUE(chipTexts(card).isEmpty());

    click(page->modeButton(PostArrivalSupportPage::Mode::railcards));
    EXPECT_FALSE(page->regionChips()->isVisibleTo(page));
    EXPECT_TRUE(
        page->banner()->messageLabel()->text().startsWith("Railcards are useful for national train travel"));
    // The cards are fetched again after the mode switch, because the same region now gives a
    // different set.
    EXPECT_EQ(cardTitles(page), (QStringList{"16-25 Railcard", "26-30 Railcard", "Disabled Railcard"}));
    EXPECT_EQ(chipTexts(page->optionCards().first()),
              (QStringList{"1/3 off train fares", "National trains", "Recommended"}));

    // Another region in railcard mode changes nothing shown, but stays chosen for the travel cards.
    page->regionChoice()->setCurrentText("Glasgow");
    // Gives the page its chance to react first. Without this the unchanged titles below could pass
    // merely because the new region had not been handled yet.
    settle();
    EXPECT_TRUE(page->regionChoice()->isVisibleTo(page));
    EXPECT_EQ(cardTitles(page), (QStringList{"16-25 Railcard", "26-30 Railcard", "Disabled Railcard"}));
    click(page->modeButton(PostArrivalSupportPage::Mode::travelCards));
    EXPECT_EQ(page->regionChoice()->currentText(), "Glasgow");
    EXPECT_EQ(cardTitles(page), (QStringList{"ZoneCard / Smartcard", "Student discounts"}));
    EXPECT_EQ(chipTexts(page->regionChips()), (QStringList{"SPT", "Contactless", "Recommended"}));
}

TEST_F(PostArrivalSupportPageTest, SupportCardsShowTwoStepsAndTwoLinksAndOpenThemThroughTheOpener) {
    PostArrivalSupportPage* page = openPage();
    EXPECT_EQ(buttons("Ask Staff for Help").size(), 6);
    EXPECT_NE(button("UNiDAYS"), nullptr);
    EXPECT_NE(button("Student Beans"), nullptr);
    // Null is the pass here: the card is held to two links, and this one must stay out.
    EXPECT_EQ(button("TOTUM"), nullptr);
    EXPECT_NE(label("Set up free student-verification memberships after you arrive."), nullptr);
    EXPECT_EQ(label("Ask staff which free memberships are the most useful for your city and daily needs."),
              nullptr);

    click(button("Apply for NI number"));
    // Comparing the whole list also catches a single press that opens two addresses.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(guide_links::niNumberApplication)});
    // From here the fixture's opener reports failure, so the next press has to end in the failure
    // message.
    opens = false;
    click(button("Oyster pay as you go"));
    EXPECT_EQ(message(), ExternalResourceButton::failureMessage);
    // Every built-in address is an official https page.
    for (const TravelRegionGuide& region : travelRegionGuides())
        for (const TravelCardOption& option : region.options)
            for (const ResourceLink& link : option.links)
                EXPECT_EQ(QUrl(link.address).scheme(), "https") << link.label.toStdString();
    Q_UNUSED(page);
}

TEST_F(PostArrivalSupportPageTest, SupportDescriptionsWrapWholeInsideTheirCardsAtEveryWidth) {
    PostArrivalSupportPage* page = openPage();
    // The same page is resized from wide to narrow, so the text has to wrap again in a layout that
    // already exists.
    for (const int width : {1280, 760, 390}) {
        resizeWindow(width, 844);
        for (const PostArrivalSupportItem& item : postArrivalSupportItems()) {
            SCOPED_TRACE(std::to_string(width) + " " + item.title.toStdString());
            QLabel* description = label(item.description, page);
            ASSERT_NE(description, nullptr) << "shown as written, not cut";
            // heightForWidth() is the height the wrapped text needs at its present width. If that
            // were 60 and the label were 40 high, the last lines would be cut off.
            EXPECT_GE(description->height(), description->heightForWidth(description->width()));
            // The card holds it and its help button whole.
            QWidget* card = description->parentWidget();
            QAbstractButton* help = button("Ask Staff for Help", card);
            ASSERT_NE(help, nullptr);
            // Maps the button's bottom edge into the card: a button at y 180 that is 36 high ends
            // at 216, which must not exceed the card's height.
            EXPECT_LE(help->mapTo(card, QPoint(0, help->height())).y(), card->height());
        }
    }
}

TEST_F(PostArrivalSupportPageTest, HelpRequestOpensAUkLifeCaseWithTheTitleLowerCasedInTheStudentTexts) {
    PostArrivalSupportPage* page = openPage();
    QAbstractButton* help = buttons("Ask Staff for Help").at(1); // "SIM card and mobile setup"
    click(help);
    ASSERT_TRUE(waitUntil([&] { return !store->supportCasesForStudent(email).isEmpty(); }));
    // The case and the message need separate waits, since one being there does not prove that the
    // other is.
    ASSERT_TRUE(waitUntil([&] { return !message().isEmpty(); }));
    const records::SupportCase created = store->supportCasesForStudent(email).first();
    EXPECT_EQ(created.category, "UK life");
    // The summary and the message keep the title as written. The live update and the notification
    // lower-case all of it, so "SIM" becomes "sim" there.
    EXPECT_EQ(created.summary,
              "Student requested staff help with UK arrival support for SIM card and mobile setup.");
    EXPECT_EQ(message(), "A staff request for SIM card and mobile setup has been created for you.");
    EXPECT_EQ(student()->liveUpdates.first().detail,
              "Velmora staff are reviewing your sim card and mobile setup question and will help you next.");
    EXPECT_EQ(student()->notifications.first().detail,
              "Your sim card and mobile setup request was sent to Velmora staff.");
    EXPECT_TRUE(help->isEnabled());
    Q_UNUSED(page);
}

} // namespace
