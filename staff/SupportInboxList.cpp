/*
 * Lays out, paints and answers presses on the support inbox's case cards, whose buttons are drawn
 * rather than being widgets. supportCaseButtons is the one source of a card's buttons: layout,
 * painting, hit areas and presses all refer to a button by its index in that list, so they agree
 * as long as each asks with the same privacy flag. layOut turns a row and a width into rectangles,
 * paintParts draws into them, and the view looks them up again for its buttons. A press changes no
 * case here; it is sent out as actionRequested with the case's id.
 */
#include "staff/SupportInboxList.h"

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QPainter>

#include <algorithm>

namespace {

// These sizes feed layOut, so the rectangles painted and pressed follow from them. The narrow
// title limit below also decides how wide a status chip may grow.
constexpr int padding = 16;
constexpr int gap = 8;
constexpr int buttonHeight = 40;
constexpr int buttonGap = 10;
constexpr int chipIcon = 16;
// Below this a title leaves the status chip no room beside it, and the chip goes under the title.
constexpr int narrowTitle = 160;

QFont titleFont() {
    return ui::styledFont(ui::TextStyle::titleMedium, QFont::Bold);
}
QFont bodyFont() {
    return ui::styledFont(ui::TextStyle::bodyMedium);
}
QFont labelFont() {
    return ui::styledFont(ui::TextStyle::labelLarge, QFont::DemiBold);
}

// A chip's size at most maxWidth wide: an optional icon, then its text, wrapped when it does not fit.
QSize chipSize(const QString& text, bool icon, int maxWidth) {
    // Fixed parts are 12 at the left, 14 at the right and, with an icon, 16 + 8 between: 26
    // without one, 50 with one. A text 100 wide thus makes a chip of 126 or 150, unless maxWidth
    // is less and the text wraps.
    const int fixed = 12 + (icon ? chipIcon + gap : 0) + 14;
    const int width = std::min(maxWidth, fixed + ui::textAdvance(labelFont(), text));
    // The text wraps in what the fixed parts leave, and the extra 12 is 6 above and 6 below.
    // chipTextRect takes off the same amounts, so both must change together or the text no longer
    // fits its chip.
    return {width, ui::wrappedTextHeight(text, labelFont(), width - fixed) + 12};
}

QRect chipTextRect(const QRect& chip, bool icon) {
    return chip.adjusted(12 + (icon ? chipIcon + gap : 0), 6, -14, -6);
}

void drawChip(QPainter* painter, const QRect& chip, const QString& text, ui::Icon icon = {}) {
    painter->setPen(QPen(ui::mixWithWhite(ui::palette::seed, 0.78), 1));
    painter->setBrush(ui::palette::calm);
    // Half a pixel inwards, so that the one pixel outline falls on whole pixels and stays inside
    // the chip's rectangle.
    const QRectF box = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the shorter side gives fully round ends: a chip 30 high has a box of 29 and a radius of
    // 14.5.
    const qreal radius = std::min(box.height(), box.width()) / 2;
    painter->drawRoundedRect(box, radius, radius);
    if (!icon.isNull()) {
        painter->setFont(ui::iconFont(chipIcon));
        painter->setPen(ui::palette::seed);
        // The icon's rectangle is as high as the chip, so the icon is centred beside a text of
        // several lines.
        painter->drawText(QRect(chip.left() + 12, chip.top(), chipIcon, chip.height()), Qt::AlignCenter,
                          icon.text());
    }
    ui::drawWrappedText(painter, text, labelFont(), ui::palette::ink, chipTextRect(chip, !icon.isNull()));
}

} // namespace

QList<SupportCaseButton> supportCaseButtons(bool privacy) {
    using Look = ui::ButtonLook;
    // A privacy request gets six buttons and another case three. The order here is the order on
    // the card, and the index is what hover, focus and presses go by.
    QList<SupportCaseButton> buttons;
    if (privacy)
        buttons << SupportCaseButton{SupportCaseAction::markInReview, QStringLiteral("Mark In Review"),
                                     Look::outlined}
                << SupportCaseButton{SupportCaseAction::markExportReady, QStringLiteral("Mark Export Ready"),
                                     Look::outlined};
    buttons << SupportCaseButton{SupportCaseAction::openChat, QStringLiteral("Open chat"), Look::outlined}
            << SupportCaseButton{SupportCaseAction::markInProgress, QStringLiteral("Mark In Progress"),
                                 Look::outlined};
    if (privacy)
        buttons << SupportCaseButton{SupportCaseAction::completeRequest, QStringLiteral("Complete Request"),
                                     Look::filled}
                << SupportCaseButton{SupportCaseAction::close, QStringLiteral("Close"), Look::text};
    else
        buttons << SupportCaseButton{SupportCaseAction::resolveCase, QStringLiteral("Resolve Case"),
                                     Look::filled};
    return buttons;
}

std::optional<QString> supportCaseStatus(SupportCaseAction action) {
    // There is no default branch, so a compiler can warn when a new action is not handled. Opening
    // the chat leaves the switch and yields no status.
    switch (action) {
    case SupportCaseAction::markInReview:
        return QStringLiteral("In review");
    case SupportCaseAction::markExportReady:
        return QStringLiteral("Export prepared");
    case SupportCaseAction::markInProgress:
        return QStringLiteral("In progress");
    case SupportCaseAction::completeRequest:
        return QStringLiteral("Completed");
    case SupportCaseAction::resolveCase:
        return QStringLiteral("Resolved");
    case SupportCaseAction::close:
        return QStringLiteral("Closed");
    case SupportCaseAction::openChat:
        break;
    }
    return std::nullopt;
}

SupportInboxDelegate::SupportInboxDelegate(const ui::FittedListView* view)
    : ui::CardDelegate<SupportInboxRow, SupportInboxLayout>(view, cardSpacing, ui::palette::neutralCard) {}

QStringList SupportInboxDelegate::layoutTexts(const SupportInboxRow& row) const {
    // These texts stand for what the layout depends on. The chip texts count just for privacy
    // requests, which show them, and the last entry marks the other set of buttons. The overdue
    // flag is absent because it swaps one icon for another in the same space.
    return {row.title,
            row.status,
            row.assignedTo,
            row.summary,
            row.privacy ? row.targetLabel : QString(),
            row.privacy ? row.lastUpdated : QString(),
            row.privacy ? QStringLiteral("1") : QString()};
}

SupportInboxDelegate::Layout SupportInboxDelegate::layOut(const SupportInboxRow& row, int itemWidth) const {
    Layout layout;
    // At least 1, so that a view not yet given a real width does not lead to text being wrapped in
    // zero or less.
    const int width = std::max(1, itemWidth - 2 * padding);
    int y = padding;
    // From 320 up, the chip may take half the width; below that, all of it. At 400 a chip is at
    // most 200 wide, leaving the title 400 - 200 - 12 = 188, so it stays beside. At 320 a full
    // half leaves 148, less than 160, and the chip moves under.
    const QSize status = chipSize(row.status, false, width >= 2 * narrowTitle ? width / 2 : width);
    const int titleWidth = width - status.width() - 12;
    if (titleWidth >= narrowTitle) {
        const int title = ui::wrappedTextHeight(row.title, titleFont(), titleWidth);
        layout.title = QRect(padding, y, titleWidth, title);
        layout.status = QRect(QPoint(padding + width - status.width(), y), status);
        // Title and chip share a top edge, so the next part starts below the taller of the two.
        y += std::max(title, status.height());
    } else {
        const int title = ui::wrappedTextHeight(row.title, titleFont(), width);
        layout.title = QRect(padding, y, width, title);
        y += title + gap;
        layout.status = QRect(QPoint(padding, y), status);
        y += status.height();
    }
    y += gap;
    layout.assigned = QRect(padding, y, width, ui::wrappedTextHeight(row.assignedTo, bodyFont(), width));
    y += layout.assigned.height() + gap;
    layout.summary = QRect(padding, y, width, ui::wrappedTextHeight(row.summary, bodyFont(), width));
    y += layout.summary.height() + buttonGap;
    if (row.privacy) {
        QList<QRect> chips;
        // The flow places the chips in the order given, adds their rectangles to the list and
        // returns the height used, which moves y on. The target is therefore the first entry and
        // the update the second.
        y += ui::flowPieces({chipSize(row.targetLabel, true, width), chipSize(row.lastUpdated, true, width)},
                            QPoint(padding, y), width, gap, chips) +
             buttonGap;
        layout.target = chips[0];
        layout.updated = chips[1];
    }
    QList<QSize> buttons;
    for (const SupportCaseButton& button : supportCaseButtons(row.privacy)) {
        // The label gets 12 on each side for a text button and 20 for the others, so a label 90
        // wide makes a button of 114 or 130. The card's inner width is the upper limit.
        const int inset = button.look == ui::ButtonLook::text ? 24 : 40;
        buttons.append(
            QSize(std::min(width, ui::textAdvance(labelFont(), button.label) + inset), buttonHeight));
    }
    y += ui::flowPieces(buttons, QPoint(padding, y), width, buttonGap, layout.buttons);
    // The row's height includes the gap below the card, so the view needs no spacing of its own.
    layout.height = y + padding + cardSpacing;
    return layout;
}

void SupportInboxDelegate::paintParts(QPainter* painter, const SupportInboxRow& row, const Layout& parts,
                                      int index) const {
    // The rectangles must come from layOut for this same row; the chips' and buttons' lists are
    // not checked again here.
    ui::drawWrappedText(painter, row.title, titleFont(), ui::palette::ink, parts.title);
    drawChip(painter, parts.status, row.status);
    ui::drawWrappedText(painter, row.assignedTo, bodyFont(), ui::palette::mutedInk, parts.assigned);
    ui::drawWrappedText(painter, row.summary, bodyFont(), ui::palette::ink, parts.summary);
    if (row.privacy) {
        drawChip(painter, parts.target, row.targetLabel,
                 row.overdue ? ui::icons::warning_amber : ui::icons::schedule);
        drawChip(painter, parts.updated, row.lastUpdated, ui::icons::update);
    }

    const QList<SupportCaseButton> buttons = supportCaseButtons(row.privacy);
    for (int i = 0; i < buttons.size(); ++i) {
        const bool text = buttons[i].look == ui::ButtonLook::text;
        // The frame depends on the look and on whether this card's button i is hovered or holds
        // the focus ring; the label is drawn over it afterwards.
        ui::drawButtonFrame(painter, parts.buttons[i], buttons[i].look, view()->isHovered(index, i),
                            view()->showsRing(index, i), text ? 12 : -1);
        painter->setFont(labelFont());
        painter->setPen(buttons[i].look == ui::ButtonLook::filled ? ui::palette::white : ui::palette::seed);
        painter->drawText(parts.buttons[i], Qt::AlignCenter, buttons[i].label);
    }
}

SupportInboxView::SupportInboxView(QWidget* parent)
    : ui::FittedListView(parent) {
    // The first function gives the key that tells cases apart, the second the text a case reads
    // as. Titles may repeat between cases, so they do not serve as the key.
    model_ = new SupportInboxModel([](const SupportInboxRow& row) { return row.caseId; },
                                   [](const SupportInboxRow& row) { return row.title; }, this);
    delegate_ = new SupportInboxDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
}

QRect SupportInboxView::buttonRect(int row, SupportCaseAction action) const {
    // This overload takes a row from outside and answers an unknown one with an empty rectangle.
    // It gives the same answer for an action the card lacks, such as resolving on a privacy
    // request.
    if (row < 0 || row >= model_->rowCount())
        return {};
    const QList<SupportCaseButton> buttons = supportCaseButtons(model_->row(row).privacy);
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].action == action)
            return buttonRectInView(row, i);
    return {};
}

int SupportInboxView::buttonCount(int row) const {
    // The row must exist, as it is not checked here.
    return int(supportCaseButtons(model_->row(row).privacy).size());
}

QRect SupportInboxView::buttonRect(int row, int button) const {
    // Relative to the row's corner, unlike the public overload, which converts to the viewport. An
    // index past the last button gives an empty rectangle.
    return delegate_->layout(model_->row(row)).buttons.value(button);
}

void SupportInboxView::pressButton(int row, int button) {
    const SupportInboxRow& shown = model_->row(row);
    // The button index must lie within this row's list. It is turned into an action here, so
    // receivers need not know the order of the buttons.
    Q_EMIT actionRequested(shown.caseId, supportCaseButtons(shown.privacy)[button].action);
}
