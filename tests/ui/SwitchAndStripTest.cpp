/*
 * Drives a SwitchTile and a CardStrip with synthetic mouse, key and wheel events, and checks what
 * they report and how they lay out. The tile test counts the switch's clicked signals over one
 * long sequence, so each step relies on the state that the steps before it left. The strip test
 * shows cards of unequal height, sends a wheel turn, then replaces the cards.
 */
#include "ui/CardStrip.h"
#include "ui/OnExit.h"
#include "ui/Switch.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

TEST(Switch, ReportsOnlyTheUsersOwnFlipsAsClicks) {
    ui::SwitchTile tile(QStringLiteral("Document alerts"), QStringLiteral("About uploads"));
    tile.resize(360, 60);
    tile.show();
    QSignalSpy clicks(tile.control(), &QAbstractButton::clicked);

    // A refresh from stored data is not a click.
    tile.control()->setChecked(true);
    EXPECT_EQ(clicks.count(), 0);

    // A click on the row's text flips the switch like a click on it.
    QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.titleLabel()->geometry().center());
    EXPECT_FALSE(tile.control()->isChecked());
    QTest::mouseClick(tile.control(), Qt::LeftButton);
    EXPECT_TRUE(tile.control()->isChecked());
    tile.control()->setFocus();
    QTest::keyClick(tile.control(), Qt::Key_Space);
    QTest::keyClick(tile.control(), Qt::Key_Return);
    // Space and Return each flip the switch, so the pair brings it back to checked.
    EXPECT_TRUE(tile.control()->isChecked());
    // Two mouse clicks and two keys make four; the setChecked above added none.
    ASSERT_EQ(clicks.count(), 4);
    EXPECT_EQ(clicks.last().first().toBool(), true);

    // A busy switch ignores the row and the switch alike.
    {
        const ui::OnExit busy = ui::disableWhileBusy(tile.control());
        QTest::mouseClick(&tile, Qt::LeftButton, {}, tile.titleLabel()->geometry().center());
        QTest::mouseClick(tile.control(), Qt::LeftButton);
        EXPECT_EQ(clicks.count(), 4);
    }
    // The guard has left its scope, which must enable the switch again.
    EXPECT_TRUE(tile.control()->isEnabled());

    tile.setSubtitle({});
    EXPECT_FALSE(tile.subtitleLabel()->isVisibleTo(&tile));
}

TEST(CardStrip, CardsKeepTheirWidthScrollSidewaysAndLeaveTheWheelToThePage) {
    ui::CardStrip strip(300);
    QList<QWidget*> cards;
    for (int height : {120, 180, 90}) {
        auto* card = new QLabel(QStringLiteral("card"));
        card->setMinimumHeight(height);
        cards.append(card);
    }
    strip.setCards(cards);
    strip.resize(500, strip.sizeHint().height());
    strip.show();
    QCoreApplication::processEvents();
    for (QPointer<QWidget> card : cards) {
        EXPECT_EQ(card->width(), 300);
        // The largest minimum height, 180, becomes the height of the other two cards as well.
        EXPECT_EQ(card->height(), 180);
    }
    // Three cards of 300 need at least 900 pixels, and the strip is 500 wide.
    EXPECT_GT(strip.horizontalScrollBar()->maximum(), 0);

    QWheelEvent vertical(QPointF(10, 10), strip.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip.viewport(), &vertical);
    EXPECT_FALSE(vertical.isAccepted());
    EXPECT_EQ(strip.horizontalScrollBar()->value(), 0);

    // Replacing the cards deletes the old ones.
    QPointer<QWidget> first = cards.first();
    strip.setCards({new QLabel(QStringLiteral("only"))});
    EXPECT_TRUE(first.isNull());
}

} // namespace
