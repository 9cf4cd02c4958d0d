/*
 * Paints community posts as cards in a list and reports a press on a card's button. The delegate
 * computes one layout per post, holding the text area, the button and the row height, and both
 * painting and the view's button handling take their rectangles from it, so the clickable area is
 * the drawn one. Rectangles are measured from the row's top left corner. The view ties the model
 * and delegate together and turns a press into a signal carrying the post's key.
 */
#include "student/CommunityFeed.h"

#include "store/Formatting.h"
#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QPainter>

namespace {

constexpr int padding = 16;
constexpr int headerHeight = 24;
constexpr int gap = 8;
constexpr int reportHeight = 32;
constexpr int reportWidth = 132;

QFont bodyFont(int weight = QFont::Normal) {
    return ui::styledFont(ui::TextStyle::bodyMedium, weight);
}
QFont authorFont() {
    return ui::styledFont(ui::TextStyle::titleMedium, QFont::Bold);
}
QFont smallFont(int weight = QFont::Medium) {
    return ui::styledFont(ui::TextStyle::bodySmall, weight);
}

} // namespace

CommunityFeedDelegate::CommunityFeedDelegate(const ui::FittedListView* view)
    : ui::CardDelegate<records::CommunityPost, CommunityCardLayout>(view, cardSpacing, ui::palette::white) {}

// Worked out from the bottom of the row, after taking off the spacing that belongs to the row but
// not to the card. The left edge lies 8 px outside the text column; paintParts insets the icon by
// the same 8 px, so the icon lines up with the text above it.
QRect CommunityFeedDelegate::reportRect(const QRect& rect) {
    const QRect card = rect.adjusted(0, 0, 0, -cardSpacing);
    return {card.left() + padding - 8, card.bottom() - padding / 2 - reportHeight + 1, reportWidth,
            reportHeight};
}

// The body is the one text that decides the row's height; author, age and chip share a header of
// fixed height.
QStringList CommunityFeedDelegate::layoutTexts(const records::CommunityPost& post) const {
    return {post.text};
}

// Stacks header, body and button. A body 40 px high starts at 16 + 24 + 8 = 48 and ends at 88, so
// the card is 88 + 8 + 32 + 8 = 136 high, with cardSpacing added for the row. reportRect then puts
// the button's top at 96, one gap below the body.
CommunityFeedDelegate::Layout CommunityFeedDelegate::layOut(const records::CommunityPost& post,
                                                            int width) const {
    Layout parts;
    const int textWidth = width - 2 * padding;
    // The font and width must be the ones paintParts draws with, or the measured height no longer
    // fits the wrapped lines.
    parts.text = QRect(padding, padding + headerHeight + gap, textWidth,
                       ui::wrappedTextHeight(post.text, bodyFont(), textWidth));
    parts.height = parts.text.bottom() + 1 + gap + reportHeight + padding / 2 + cardSpacing;
    parts.report = reportRect(QRect(0, 0, width, parts.height));
    return parts;
}

void CommunityFeedDelegate::paintParts(QPainter* painter, const records::CommunityPost& post,
                                       const Layout& parts, int index) const {
    const QRect content(padding, padding, parts.text.width(), headerHeight);
    const QString age = formatLastSeen(post.createdAt);
    painter->setFont(smallFont());
    // The age is measured first because the author gets what it leaves: in a content width of 300,
    // an age 60 px wide leaves 300 - 60 - 12 = 228 before the name is elided.
    const int ageWidth = painter->fontMetrics().horizontalAdvance(age);
    painter->setPen(ui::palette::mutedInk);
    painter->drawText(QRect(content.right() - ageWidth, content.top(), ageWidth, headerHeight),
                      Qt::AlignRight | Qt::AlignVCenter, age);

    painter->setFont(authorFont());
    painter->setPen(ui::palette::ink);
    int x = content.left();
    const int authorSpace = content.width() - ageWidth - 12;
    const QString shownAuthor =
        painter->fontMetrics().elidedText(post.authorLabel, Qt::ElideRight, authorSpace);
    painter->drawText(QRect(x, content.top(), authorSpace, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      shownAuthor);
    // Advances by the name as shown, elided or not, so the chip follows the visible text and not
    // the full label.
    x += painter->fontMetrics().horizontalAdvance(shownAuthor) + 10;
    if (post.isPinned) {
        painter->setFont(smallFont(QFont::DemiBold));
        const QString pinned = QStringLiteral("Pinned");
        // The 20 extra pixels leave 10 on each side of the centred word, and a radius of half the
        // height makes the ends round.
        const QRectF chip(x, content.top() + 2, painter->fontMetrics().horizontalAdvance(pinned) + 20,
                          headerHeight - 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::palette::featured);
        painter->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter->setPen(ui::palette::ink);
        painter->drawText(chip, Qt::AlignCenter, pinned);
    }

    ui::drawWrappedText(painter, post.text, bodyFont(), ui::palette::ink, parts.text);

    const QRect& report = parts.report;
    // The 0 is the button's number within its row, the single one that buttonCount allows; hover
    // and focus ring are asked for by it.
    ui::drawButtonFrame(painter, report, ui::ButtonLook::text, view()->isHovered(index, 0),
                        view()->showsRing(index, 0));
    painter->setFont(ui::iconFont(18));
    painter->setPen(ui::palette::seed);
    painter->drawText(QRect(report.left() + 8, report.top(), 20, report.height()), Qt::AlignCenter,
                      ui::icons::flag.text());
    painter->setFont(bodyFont(QFont::DemiBold));
    // The icon box covers 8 to 28 px from the button's left edge, so starting at 34 leaves 6 px
    // between icon and label.
    painter->drawText(report.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("Report post"));
}

CommunityFeedView::CommunityFeedView(QWidget* parent)
    : ui::FittedListView(parent) {
    // The first function identifies a post by its id and the second supplies its text.
    model_ = new CommunityFeedModel([](const records::CommunityPost& post) { return post.id; },
                                    [](const records::CommunityPost& post) { return post.text; }, this);
    delegate_ = new CommunityFeedDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
}

int CommunityFeedView::buttonCount(int) const {
    return 1;
}

// Goes through the delegate's layout instead of computing its own rectangle, so a change in layOut
// moves the drawn button and its clickable area together. The row must exist in the model.
QRect CommunityFeedView::buttonRect(int row, int) const {
    return delegate_->layout(model_->row(row)).report;
}

// Nothing is changed here: the key goes out with the signal, and the receiver decides what a
// report does.
void CommunityFeedView::pressButton(int row, int) {
    Q_EMIT reportRequested(model_->keyOf(row));
}
