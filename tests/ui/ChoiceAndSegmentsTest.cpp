/*
 * Tests two selection controls: a labelled combo box that keeps its value apart from its list of
 * options, and a row of segments of which one is selected. The Choice tests set options and values
 * in different orders, then compare the value, the entries in the inner box and the chosen signal.
 * User picks are imitated by emitting the inner box's activated signal. The segment tests click
 * real buttons and send a wheel event, to see both what is reported and what is left to the
 * surrounding page.
 */
#include "ui/Choice.h"
#include "ui/IconCodepoints.h"
#include "ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Reads the entries from the inner combo box, so an entry the control added for an outside value
// is listed along with the options.
QStringList shownTexts(const ui::Choice& choice) {
    QStringList texts;
    for (int i = 0; i < choice.comboBox()->count(); ++i)
        texts.append(choice.comboBox()->itemText(i));
    return texts;
}

TEST(Choice, KeepsAStoredValueThatNoOptionHasUntilTheUserPicksAnother) {
    ui::Choice choice(QStringLiteral("Specialty"), ui::icons::work);
    const QStringList five{"Admissions", "Visa", "Accommodation", "Jobs", "Documents"};
    choice.setOptions(five);
    EXPECT_EQ(choice.value(), "Admissions") << "with no value, the value is the entry shown";

    choice.setValue(QStringLiteral("Finance <b>team</b>"));
    EXPECT_EQ(choice.value(), "Finance <b>team</b>");
    EXPECT_EQ(choice.comboBox()->currentText(), "Finance <b>team</b>");
    // Five options plus one extra entry for the stored value that matches none of them.
    EXPECT_EQ(shownTexts(choice).size(), 6);

    // New options keep the value in force and shown.
    choice.setOptions(QStringList{"Visa", "Jobs"});
    EXPECT_EQ(shownTexts(choice), (QStringList{"Finance <b>team</b>", "Visa", "Jobs"}));

    // The spy starts after the calls above, so it counts just what follows. Index 2 is Jobs
    // because the kept entry still takes index 0 and Visa index 1.
    QSignalSpy chosen(&choice, &ui::Choice::chosen);
    Q_EMIT choice.comboBox()->activated(2);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().first().toString(), "Jobs");
    EXPECT_EQ(choice.value(), "Jobs");
    EXPECT_EQ(shownTexts(choice), (QStringList{"Visa", "Jobs"})) << "the kept entry goes";

    // Choosing the entry already shown is still a choice; setting values is not.
    Q_EMIT choice.comboBox()->activated(1);
    // The list is now Visa, Jobs, so index 1 was Jobs again and raised the count to two. Setting a
    // value or options must not add to it.
    choice.setValue(QStringLiteral("Visa"));
    choice.setOptions(QStringList{"Visa", "Jobs"});
    EXPECT_EQ(chosen.count(), 2);
    EXPECT_EQ(choice.label(), "Specialty");
}

TEST(Choice, CanShowAValueThatNoOptionHasAsNoSelection) {
    ui::Choice choice(QStringLiteral("Application stage"));
    choice.setOutsideValueShown(false);
    const QStringList stages{"Discovery", "Counselling"};
    choice.setOptions(stages);
    // An unknown text and an empty one behave alike: the box shows index -1 while value() still
    // returns what was stored.
    for (const QString& stored : {QStringLiteral("Legacy stage"), QString()}) {
        choice.setValue(stored);
        EXPECT_EQ(choice.comboBox()->currentIndex(), -1) << stored.toStdString();
        EXPECT_EQ(choice.value(), stored) << "kept, not replaced by an option";
        EXPECT_EQ(shownTexts(choice), stages) << "no entry of its own";
        // Filling again (new options) does not let the box's own index change overwrite it.
        choice.setOptions(QStringList{"Discovery", "Counselling", "Offer received"});
        choice.setOptions(stages);
        EXPECT_EQ(choice.value(), stored);
    }

    choice.setValue(QStringLiteral("Counselling"));
    EXPECT_EQ(choice.comboBox()->currentText(), "Counselling");
    choice.setValue(QStringLiteral("Legacy stage"));
    // Starts from no selection, so this pick has to replace the stored value and also move the box
    // from -1 to index 0.
    Q_EMIT choice.comboBox()->activated(0);
    EXPECT_EQ(choice.value(), "Discovery");
    EXPECT_EQ(choice.comboBox()->currentIndex(), 0);
}

TEST(Choice, ShowsTextsAndKeepsValuesApart) {
    ui::Choice choice(QStringLiteral("Staff calendar"));
    choice.setOptions(QList<ui::Choice::Option>{{"Ada Advisor", "ada@velmora.test"},
                                                {"Ben Advisor", "ben@velmora.test"}});
    choice.setValue(QStringLiteral("ben@velmora.test"));
    EXPECT_EQ(choice.comboBox()->currentText(), "Ben Advisor");
    // This moves the box without the activated signal, so the value has to follow the index change
    // as well.
    choice.comboBox()->setCurrentIndex(0);
    EXPECT_EQ(choice.value(), "ada@velmora.test") << "the box's own changes reach the value";
}

TEST(SegmentedControl, OneSegmentIsSelectedAndPressesAreReported) {
    ui::SegmentedControl segments;
    segments.setSegments({{"Consults", ui::icons::event_note, 0},
                          {"Ops", ui::icons::analytics, 1},
                          {"Catalogue", ui::icons::grid_view, 2}});
    // Before a selection is made, -1 stands for none.
    EXPECT_EQ(segments.selected(), -1);
    segments.setSelected(0);
    segments.resize(600, segments.sizeHint().height());
    segments.show();
    QSignalSpy chosen(&segments, &ui::SegmentedControl::chosen);
    QTest::mouseClick(segments.button(2), Qt::LeftButton);
    EXPECT_EQ(segments.selected(), 2);
    // Pressing the segment that is already selected keeps it selected and is reported again, hence
    // two signals.
    QTest::mouseClick(segments.button(2), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.last().first().toInt(), 2);
    EXPECT_FALSE(segments.button(0)->isChecked());

    // New segments replace the old ones.
    segments.setSegments({{"Travel cards", ui::icons::credit_card, 0}, {"Railcards", ui::icons::train, 1}});
    // Two segments have replaced three, so nothing answers to 2 any longer.
    EXPECT_EQ(segments.button(2), nullptr);
}

TEST(SegmentedControl, ANarrowRowScrollsSidewaysAndLeavesTheWheelToThePage) {
    QScrollArea page;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* segments = new ui::SegmentedControl;
    segments->setSegments({{"Consults", ui::icons::event_note, 0},
                           {"Ops", ui::icons::analytics, 1},
                           {"Team", ui::icons::manage_accounts, 2},
                           {"Catalogue", ui::icons::admin_panel_settings, 3}});
    column->addWidget(segments);
    // Makes the content far taller than the 400 pixel page, so the page itself has somewhere to
    // scroll.
    column->addSpacing(3000);
    page.setWidget(content);
    page.setWidgetResizable(true);
    page.resize(200, 400);
    page.show();
    QApplication::processEvents();
    EXPECT_LE(segments->width(), 200) << "the control never widens the page";
    EXPECT_GT(segments->horizontalScrollBar()->maximum(), 0);

    const QPoint at = segments->viewport()->rect().center();
    // An angle of -120 is one ordinary wheel notch downwards. The pointer is over the row, which
    // could scroll sideways and must still ignore the event.
    QWheelEvent down(at, segments->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(segments->viewport(), &down);
    EXPECT_FALSE(down.isAccepted()) << "the page scrolls, not the row";
    EXPECT_EQ(segments->horizontalScrollBar()->value(), 0);
}

} // namespace
