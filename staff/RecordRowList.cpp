/*
 * Shows records as a list of cards, each with an optional badge, wrapped texts and painted
 * buttons. A row goes into the model, the delegate measures it into rectangles relative to the
 * row's top left corner, and both painting and the button lookups read those rectangles, so what
 * is drawn and what can be pressed agree. No button is a widget: a press arrives as a row and a
 * button index and leaves as a signal with the record's key and the button's action.
 */
#include "staff/RecordRowList.h"

#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int padding = 16;
constexpr int badgeSize = 40;
constexpr int gap = 12;
constexpr int lineGap = 4;
constexpr int buttonGap = 10;
// Narrower than this beside the trailing text and the buttons, the texts take the card's whole width and
// those go under them.
constexpr int leastTextWidth = 220;

// Measuring in layOut() and drawing in paintParts() both take their fonts from these helpers; with
// a different font on one side, a text would no longer fit the rectangle reserved for it.
QFont titleFont(bool strong) {
    return ui::styledFont(ui::TextStyle::titleMedium, strong ? QFont::Bold : QFont::DemiBold);
}
QFont lineFont() {
    return ui::styledFont(ui::TextStyle::bodyMedium);
}
QFont smallFont() {
    return ui::styledFont(ui::TextStyle::bodySmall, QFont::Medium);
}

} // namespace

RecordRowDelegate::RecordRowDelegate(const ui::FittedListView* view)
    : ui::CardDelegate<RecordRow, RecordRowLayout>(view, cardSpacing, ui::palette::neutralCard) {}

// The marker strings stand for things that change the layout without being text: a badge moves the
// texts 52 px to the right, and a bold title may wrap at other places than a semi-bold one. The
// tone is absent because it moves nothing.
QStringList RecordRowDelegate::layoutTexts(const RecordRow& row) const {
    QStringList texts{row.icon.isNull() ? QString() : QStringLiteral("i"),
                      row.strongTitle ? QStringLiteral("b") : QString(), row.title, row.note, row.trailing};
    texts += row.lines;
    for (const RecordRowButton& button : row.buttons)
        texts += button.label;
    return texts;
}

RecordRowDelegate::Layout RecordRowDelegate::layOut(const RecordRow& row, int width) const {
    Layout parts;
    const int content = std::max(1, width - 2 * padding);
    const int textLeft = padding + (row.icon.isNull() ? 0 : badgeSize + gap);
    const int textRoom = std::max(1, padding + content - textLeft);
    if (!row.icon.isNull())
        parts.badge = QRect(padding, padding, badgeSize, badgeSize);

    // The right-hand block: the trailing text over the buttons side by side.
    QList<QSize> buttons;
    int buttonsWidth = 0;
    for (const RecordRowButton& button : row.buttons) {
        buttons.append(QSize(ui::paintedButtonWidth(button.label, button.icon), ui::paintedButtonHeight));
        // The gap is added only from the second button on: buttons of 100 and 80 px take 190 px.
        buttonsWidth += buttons.last().width() + (buttonsWidth > 0 ? buttonGap : 0);
    }
    const int trailingWidth = row.trailing.isEmpty() ? 0 : ui::textAdvance(smallFont(), row.trailing);
    const int blockWidth = std::max(buttonsWidth, trailingWidth);
    // With a badge and a width of 600 px the texts have 516 px; a block of 150 px leaves 516 - 150
    // - 12 = 354, so it stands beside them. At 400 px they have 316, which would leave 154, less
    // than 220, so the block goes below and the texts keep all 316.
    const bool beside = blockWidth == 0 || textRoom - blockWidth - gap >= leastTextWidth;
    const int textWidth = beside && blockWidth > 0 ? textRoom - blockWidth - gap : textRoom;

    int y = padding;
    const int titleHeight = ui::wrappedTextHeight(row.title, titleFont(row.strongTitle), textWidth);
    parts.title = QRect(textLeft, y, textWidth, titleHeight);
    y += titleHeight;
    for (const QString& line : row.lines) {
        y += lineGap;
        const int height = ui::wrappedTextHeight(line, lineFont(), textWidth);
        parts.lines.append(QRect(textLeft, y, textWidth, height));
        y += height;
    }
    if (!row.note.isEmpty()) {
        y += lineGap;
        const int height = ui::wrappedTextHeight(row.note, smallFont(), textWidth);
        parts.note = QRect(textLeft, y, textWidth, height);
        y += height;
    }
    // A short title must not end the card above the badge's lower edge. QRect::bottom() is the
    // last pixel row inside the rectangle, hence the + 1: a badge from 16 to 55 ends at 56.
    int bottom = std::max(y, row.icon.isNull() ? 0 : parts.badge.bottom() + 1);

    if (beside) {
        const int right = padding + content;
        int blockY = padding;
        if (trailingWidth > 0) {
            const int height = ui::wrappedTextHeight(row.trailing, smallFont(), trailingWidth);
            parts.trailing = QRect(right - trailingWidth, blockY, trailingWidth, height);
            blockY += height + lineGap;
        }
        int x = right - buttonsWidth;
        for (const QSize& size : buttons) {
            parts.buttons.append(QRect(QPoint(x, blockY), size));
            x += size.width() + buttonGap;
        }
        if (!buttons.isEmpty())
            blockY += ui::paintedButtonHeight;
        bottom = std::max(bottom, blockY);
    } else {
        int blockY = bottom + gap;
        if (trailingWidth > 0) {
            const int height = ui::wrappedTextHeight(row.trailing, smallFont(), textWidth);
            parts.trailing = QRect(textLeft, blockY, textWidth, height);
            blockY += height + gap;
        }
        blockY += ui::flowPieces(buttons, QPoint(textLeft, blockY), textWidth, buttonGap, parts.buttons);
        // Without buttons, the gap added after the trailing text separates it from nothing and is
        // taken off again.
        bottom = buttons.isEmpty() ? blockY - gap : blockY;
    }
    // The height includes the space to the next card: a title of 24 px alone gives 16 + 24 + 16 +
    // 10 = 66.
    parts.height = bottom + padding + cardSpacing;
    return parts;
}

void RecordRowDelegate::paintParts(QPainter* painter, const RecordRow& row, const Layout& parts,
                                   int index) const {
    if (!row.icon.isNull()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(row.tone);
        painter->drawRoundedRect(parts.badge, 12, 12);
        painter->setFont(ui::iconFont(22));
        painter->setPen(ui::palette::seed);
        painter->drawText(parts.badge, Qt::AlignCenter, row.icon.text());
    }
    ui::drawWrappedText(painter, row.title, titleFont(row.strongTitle), ui::palette::ink, parts.title);
    for (int i = 0; i < row.lines.size(); ++i)
        ui::drawWrappedText(painter, row.lines[i], lineFont(), ui::palette::mutedInk, parts.lines[i]);
    if (!row.note.isEmpty())
        ui::drawWrappedText(painter, row.note, smallFont(), ui::palette::mutedInk, parts.note);
    if (!row.trailing.isEmpty())
        ui::drawWrappedText(painter, row.trailing, smallFont(), ui::palette::mutedInk, parts.trailing);

    for (int i = 0; i < row.buttons.size(); ++i)
        ui::drawButton(painter, parts.buttons[i], row.buttons[i].label, row.buttons[i].icon,
                       ui::ButtonLook::outlined, view()->isHovered(index, i), view()->showsRing(index, i));
}

RecordRowList::RecordRowList(const QString& accessibleName, QWidget* parent)
    : ui::FittedListView(parent) {
    setAccessibleName(accessibleName);
    // The first function gives the key by which actionRect() finds a record and which
    // pressButton() reports.
    model_ = new RecordRowModel([](const RecordRow& row) { return row.key; },
                                [](const RecordRow& row) { return row.title; }, this);
    delegate_ = new RecordRowDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
}

void RecordRowList::setRows(QList<RecordRow> rows) {
    model_->setRows(std::move(rows));
}

QRect RecordRowList::actionRect(const QString& key, int action) const {
    const int row = model_->rowOf(key);
    if (row < 0)
        return {};
    const QList<RecordRowButton>& buttons = model_->row(row).buttons;
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].action == action)
            return buttonRectInView(row, i);
    return {};
}

int RecordRowList::buttonCount(int row) const {
    return int(model_->row(row).buttons.size());
}

// An index past the last button gives an empty rectangle here, while pressButton() indexes the
// list directly and needs a valid one.
QRect RecordRowList::buttonRect(int row, int button) const {
    return delegate_->layout(model_->row(row)).buttons.value(button);
}

void RecordRowList::pressButton(int row, int button) {
    Q_EMIT buttonPressed(model_->keyOf(row), model_->row(row).buttons[button].action);
}

void showRowsOrSentence(RecordRowList* list, QLabel* sentence, QList<RecordRow> rows) {
    // Read before the move, after which rows can no longer be relied on.
    const bool empty = rows.isEmpty();
    list->setRows(std::move(rows));
    list->setVisible(!empty);
    if (sentence)
        sentence->setVisible(empty);
}
