/*
 * Lays out, paints and serves the cards of the advisor list. layOut() measures the four texts and
 * places the button; paintParts() draws into those rectangles, and the view takes the button's
 * place from the same layout, so what is drawn and what is pressed agree. Rows are keyed by
 * e-mail, and a press passes that key on in manageRequested. A card has one button, so the button
 * index is 0 or ignored.
 */
#include "staff/AdvisorList.h"

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int padding = 16;
constexpr int lineGap = 4;
constexpr int buttonHeight = 36;
constexpr int buttonGap = 12;
// Narrower than this beside the button, the texts take the whole card and the button goes under them.
constexpr int leastTextWidth = 200;
const QString manageText = QStringLiteral("Manage");

QFont nameFont() {
    return ui::styledFont(ui::TextStyle::titleMedium, QFont::Bold);
}
QFont bodyFont() {
    return ui::styledFont(ui::TextStyle::bodyMedium);
}
QFont smallFont() {
    return ui::styledFont(ui::TextStyle::bodySmall, QFont::Medium);
}
QFont buttonFont() {
    return ui::styledFont(ui::TextStyle::labelLarge, QFont::DemiBold);
}

// Adds up 16 px before the icon, the icon, its gap, the word and 20 px after it. paintParts()
// starts the icon at the same 16 px, so change both together.
int buttonWidth() {
    return 16 + ui::buttonIconSize + ui::iconGap + QFontMetrics(buttonFont()).horizontalAdvance(manageText) +
           20;
}

} // namespace

AdvisorCardDelegate::AdvisorCardDelegate(const ui::FittedListView* view)
    : ui::CardDelegate<AdvisorListRow, AdvisorCardLayout>(view, cardSpacing, ui::palette::neutralCard) {}

// The same four texts that layOut() measures; a text added there belongs here too.
QStringList AdvisorCardDelegate::layoutTexts(const AdvisorListRow& row) const {
    return {row.advisor.name, row.advisor.email, row.details, row.activity};
}

// Coordinates count from the row's corner. For a button 100 px wide, a 400 px row has 400 - 32 =
// 368 px of content and 368 - 100 - 12 = 256 px for the texts, so the button stays beside them. A
// 340 px row would leave 308 - 112 = 196 px, under 200, so the texts get the full 308 px and the
// button goes below.
AdvisorCardDelegate::Layout AdvisorCardDelegate::layOut(const AdvisorListRow& row, int width) const {
    Layout parts;
    const int content = width - 2 * padding;
    const bool buttonBelow = content - buttonWidth() - buttonGap < leastTextWidth;
    const int textWidth = buttonBelow ? content : content - buttonWidth() - buttonGap;
    // Returns the first free y under the text; QRect::bottom() is the last pixel row inside the
    // rectangle, hence the + 1.
    const auto place = [&](QRect& rect, int top, const QString& text, const QFont& font) {
        rect = QRect(padding, top, textWidth, ui::wrappedTextHeight(text, font, textWidth));
        return rect.bottom() + 1;
    };
    int y = place(parts.name, padding, row.advisor.name, nameFont());
    y = place(parts.email, y + lineGap, row.advisor.email, bodyFont());
    y = place(parts.details, y + lineGap, row.details, bodyFont());
    y = place(parts.activity, y + lineGap, row.activity, smallFont());
    if (buttonBelow) {
        parts.manage = QRect(padding, y + buttonGap, buttonWidth(), buttonHeight);
        y = parts.manage.bottom() + 1;
    } else {
        parts.manage = QRect(padding + content - buttonWidth(), padding, buttonWidth(), buttonHeight);
        // Short texts may end above the button's lower edge, at 16 + 36 = 52, and the card must
        // hold both.
        y = std::max(y, parts.manage.bottom() + 1);
    }
    // The row's height includes the spacing after the card, not just the card.
    parts.height = y + padding + cardSpacing;
    return parts;
}

void AdvisorCardDelegate::paintParts(QPainter* painter, const AdvisorListRow& row, const Layout& parts,
                                     int index) const {
    ui::drawWrappedText(painter, row.advisor.name, nameFont(), ui::palette::ink, parts.name);
    ui::drawWrappedText(painter, row.advisor.email, bodyFont(), ui::palette::mutedInk, parts.email);
    ui::drawWrappedText(painter, row.details, bodyFont(), ui::palette::ink, parts.details);
    ui::drawWrappedText(painter, row.activity, smallFont(), ui::palette::mutedInk, parts.activity);

    ui::drawButtonFrame(painter, parts.manage, ui::ButtonLook::outlined, view()->isHovered(index, 0),
                        view()->showsRing(index, 0));
    painter->setFont(ui::iconFont(ui::buttonIconSize));
    painter->setPen(ui::palette::seed);
    const QRect icon(parts.manage.left() + 16, parts.manage.top(), ui::buttonIconSize, buttonHeight);
    painter->drawText(icon, Qt::AlignCenter, ui::icons::edit.text());
    painter->setFont(buttonFont());
    painter->drawText(parts.manage.adjusted(16 + ui::buttonIconSize + ui::iconGap, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter, manageText);
}

AdvisorListView::AdvisorListView(QWidget* parent)
    : ui::FittedListView(parent) {
    setAccessibleName(QStringLiteral("Advisors"));
    model_ = new AdvisorListModel([](const AdvisorListRow& row) { return row.advisor.email; },
                                  [](const AdvisorListRow& row) { return row.advisor.name; }, this);
    delegate_ = new AdvisorCardDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
}

QRect AdvisorListView::manageRect(const QString& email) const {
    return buttonRectInView(model_->rowOf(email), 0);
}

int AdvisorListView::buttonCount(int) const {
    return 1;
}

QRect AdvisorListView::buttonRect(int row, int) const {
    return delegate_->layout(model_->row(row)).manage;
}

void AdvisorListView::pressButton(int row, int) {
    Q_EMIT manageRequested(model_->keyOf(row));
}
