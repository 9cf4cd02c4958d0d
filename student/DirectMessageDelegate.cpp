/*
 * Draws chat messages as bubbles in a list view and answers the mouse on their attachment
 * controls. Everything rests on measure(), which works out a row's bubble and part rectangles at
 * the current width and keeps them in measured_ by row number. geometry() moves those rectangles
 * to the row's place in the list, and painting, clicks and tooltips all work from it, so what is
 * drawn and what is hit agree. Model signals drop or mark cached entries that no longer fit.
 * Painting has to use the same text styles, line width and shortened strings that measuring used.
 */
#include "student/DirectMessageDelegate.h"

#include "student/DirectMessageListModel.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>

#include <limits>

namespace {

constexpr int sideMargin = 16;
constexpr int rowGap = 6;
constexpr int paddingX = 14;
constexpr int paddingY = 10;
constexpr int nameGap = 4;
constexpr int attachmentGap = 8;
constexpr int timeGap = 4;
constexpr int controlHeight = 36;
constexpr int controlPadding = 14;
constexpr int bubbleRadius = 18;
constexpr int minimumBubbleWidth = 120;

QFont styled(const QFont& base, ui::TextStyle style, int weight) {
    QFont font = base;
    font.setPixelSize(ui::pixelSize(style));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Line breaks of the text as the layout understands them.
QString layoutText(const QString& text) {
    QString shown = text;
    // Carriage returns go first, so a carriage return with a newline becomes one break and not
    // two. QTextLayout starts a new line at the separator but not at a plain newline.
    shown.remove(u'\r');
    shown.replace(u'\n', QChar::LineSeparator);
    return shown;
}

// Lays the text out in lines of at most width, breaking inside a word only when it alone is wider.
// Answers the height and sets the widest line's width.
int layOut(QTextLayout& layout, int width, int* widest) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(layout.font());
    qreal height = 0;
    qreal naturalWidth = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next line
        // is created. createLine() answers an invalid line once the text is used up.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += metrics.lineSpacing();
        naturalWidth = std::max(naturalWidth, line.naturalTextWidth());
    }
    layout.endLayout();
    if (widest)
        *widest = int(std::ceil(naturalWidth));
    return int(std::ceil(height));
}

} // namespace

DirectMessageDelegate::DirectMessageDelegate(QListView* view, DirectMessageListModel* model)
    : QStyledItemDelegate(view)
    , view_(view)
    , model_(model) {
    // Rows that changed are measured again, and the list laid out again around them; a new address
    // changes no size.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                // An empty role list means that anything may have changed. Of named roles only the
                // text counts, so setAttachmentUrl(), which names just the state and address
                // roles, costs no new layout.
                if (!roles.isEmpty() && !roles.contains(DirectMessageListModel::textRole))
                    return;
                // Rows past the end of measured_ have not been measured yet and need no mark. A
                // width of -1 matches no real one, as rowWidth() is at least 0, so measure() works
                // the row out again.
                for (int row = first.row(); row <= last.row() && row < measured_.size(); ++row)
                    measured_[row].width = -1;
                view_->doItemsLayout();
            });
    // Entries are found by row number, so after a reset, a removal or a move they may belong to
    // other messages, and all are dropped. Insertions need no such step because the model adds
    // rows only at the end, where measure() grows the list.
    connect(model, &QAbstractItemModel::modelReset, this, [this] { measured_.clear(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { measured_.clear(); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { measured_.clear(); });
}

int DirectMessageDelegate::rowWidth() const {
    // The room beside the scroll bar whether it shows or not, so that its coming and going measures
    // nothing again.
    // (Its width is asked once: the style sheet makes the question costly.)
    if (scrollBarWidth_ < 0)
        scrollBarWidth_ = view_->verticalScrollBar()->sizeHint().width();
    return std::max(0, view_->contentsRect().width() - scrollBarWidth_);
}

// Answers the cached entry, working it out first when the row is new, was marked as changed or was
// measured at another width. The row must exist in the model. The reference points into measured_,
// so it must not be held while that list can grow or be cleared.
const DirectMessageDelegate::Measured& DirectMessageDelegate::measure(int row) const {
    if (measured_.size() < model_->rowCount())
        measured_.resize(model_->rowCount());
    Measured& entry = measured_[row];
    const int width = rowWidth();
    if (entry.width == width)
        return entry;

    // At a row width of 400 the bubble may take min(520, 400 - 32) = 368 pixels and its content
    // 368 - 28 = 340. A very narrow view still gets a bubble of 120, so the content limit does not
    // fall below 92.
    const int bubbleLimit = std::max(minimumBubbleWidth, std::min(maxBubbleWidth, width - 2 * sideMargin));
    const int contentLimit = bubbleLimit - 2 * paddingX;
    const QModelIndex index = model_->index(row);
    // Starting from a blank entry leaves empty rectangles for parts the message no longer has, and
    // geometry() and paint() take an empty rectangle as a missing part.
    entry = Measured{};
    entry.width = width;

    const QFont nameFont = styled(view_->font(), ui::TextStyle::bodyMedium, QFont::Bold);
    const QFontMetrics nameMetrics(nameFont);
    const QString name = index.data(DirectMessageListModel::senderNameRole).toString();
    entry.shownName = nameMetrics.elidedText(name, Qt::ElideRight, contentLimit);
    int contentWidth = nameMetrics.horizontalAdvance(entry.shownName);
    // y runs down the bubble, and each part present brings its own gap. With a name 20 high, text
    // 40, no attachment and a time 14 high, it goes 10, 30, 34, 74, 78, and the bubble becomes 78
    // + 14 + 10 = 102 high.
    int y = paddingY;
    entry.name = QRect(paddingX, y, contentWidth, nameMetrics.height());
    y += nameMetrics.height();

    const QString text = index.data(DirectMessageListModel::textRole).toString();
    if (!text.trimmed().isEmpty()) {
        QTextLayout layout(layoutText(text), styled(view_->font(), ui::TextStyle::bodyMedium, QFont::Normal));
        int widest = 0;
        const int height = layOut(layout, contentLimit, &widest);
        y += nameGap;
        entry.text = QRect(paddingX, y, std::min(widest, contentLimit), height);
        // Kept apart from the rectangle's width, which shrinks to the widest line: paint() breaks
        // the text again at this limit and so gets the same lines and height.
        entry.textLineWidth = contentLimit;
        contentWidth = std::max(contentWidth, entry.text.width());
        y += height;
    }

    const QString attachment = index.data(DirectMessageListModel::attachmentLabelRole).toString();
    if (!attachment.isEmpty()) {
        const QFontMetrics labelMetrics(styled(view_->font(), ui::TextStyle::labelLarge, QFont::DemiBold));
        // What the control needs besides its label: padding at both ends, the icon and the gap
        // after it. The label is cut in the middle, so both the start of a file name and its
        // extension stay readable.
        const int chrome = 2 * controlPadding + ui::buttonIconSize + ui::iconGap;
        entry.shownAttachment = labelMetrics.elidedText(attachment, Qt::ElideMiddle, contentLimit - chrome);
        const int controlWidth = chrome + labelMetrics.horizontalAdvance(entry.shownAttachment);
        y += attachmentGap;
        entry.attachment = QRect(paddingX, y, std::min(controlWidth, contentLimit), controlHeight);
        contentWidth = std::max(contentWidth, entry.attachment.width());
        y += controlHeight;
    }

    const QString time = index.data(DirectMessageListModel::timeRole).toString();
    int timeWidth = 0;
    int timeHeight = 0;
    if (!time.isEmpty()) {
        const QFontMetrics timeMetrics(styled(view_->font(), ui::TextStyle::labelSmall, QFont::Normal));
        timeWidth = std::min(timeMetrics.horizontalAdvance(time), contentLimit);
        timeHeight = timeMetrics.height();
        contentWidth = std::max(contentWidth, timeWidth);
        y += timeGap;
    }
    // Without a time, timeHeight is 0 and no gap was added, so the bubble ends one padding below
    // the last part. Short content is widened: 60 pixels need 88 with padding and get 120.
    entry.bubble =
        QSize(std::max(minimumBubbleWidth, contentWidth + 2 * paddingX), y + timeHeight + paddingY);
    // At the bubble's right edge, under everything else.
    if (timeWidth > 0)
        entry.time = QRect(entry.bubble.width() - paddingX - timeWidth, y, timeWidth, timeHeight);
    return entry;
}

DirectMessageDelegate::Geometry DirectMessageDelegate::geometry(const QModelIndex& index,
                                                                const QRect& rowRect) const {
    if (!index.isValid() || index.row() >= model_->rowCount())
        return {};
    const Measured& entry = measure(index.row());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row from 0 to 599
    // an own bubble 200 wide starts at 599 + 1 - 16 - 200 = 384, which leaves 16 pixels free after
    // it.
    const int left = model_->isOwn(index.row()) ? rowRect.right() + 1 - sideMargin - entry.bubble.width()
                                                : rowRect.left() + sideMargin;
    const QPoint origin(left, rowRect.top() + rowGap);
    auto place = [&](const QRect& part) { return part.isEmpty() ? QRect() : part.translated(origin); };
    return {QRect(origin, entry.bubble), place(entry.name), place(entry.text), place(entry.attachment),
            place(entry.time)};
}

QSize DirectMessageDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model_->rowCount())
        return {};
    // A hidden list is laid out again at its real width once shown: nothing is measured before.
    if (!view_->isVisible())
        return {rowWidth(), 2 * rowGap + 2 * paddingY};
    // The gap counts twice, above and below, while geometry() puts the bubble one gap down from
    // the top: a bubble 102 high gets a row of 114.
    return {rowWidth(), measure(index.row()).bubble.height() + 2 * rowGap};
}

void DirectMessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const Geometry parts = geometry(index, option.rect);
    // geometry() answers an empty bubble for an invalid index or a row past the model's end, so
    // this test must come before measure().
    if (parts.bubble.isEmpty())
        return;
    const Measured& entry = measure(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(parts.bubble), bubbleRadius, bubbleRadius);
    const bool fromStaff = index.data(DirectMessageListModel::fromStaffRole).toBool();
    painter->fillPath(bubble, fromStaff ? staffColor : studentColor);

    painter->setPen(ui::palette::ink);
    painter->setFont(styled(option.font, ui::TextStyle::bodyMedium, QFont::Bold));
    painter->drawText(parts.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, entry.shownName);

    if (!parts.text.isEmpty()) {
        QTextLayout layout(layoutText(index.data(DirectMessageListModel::textRole).toString()),
                           styled(option.font, ui::TextStyle::bodyMedium, QFont::Normal));
        layOut(layout, entry.textLineWidth, nullptr);
        layout.draw(painter, parts.text.topLeft());
    }

    if (!parts.time.isEmpty()) {
        painter->setPen(ui::palette::mutedInk);
        painter->setFont(styled(option.font, ui::TextStyle::labelSmall, QFont::Normal));
        painter->drawText(parts.time, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(DirectMessageListModel::timeRole).toString());
    }

    if (!parts.attachment.isEmpty()) {
        const bool focused = view_->hasFocus() && view_->currentIndex() == index;
        const QRectF control = QRectF(parts.attachment).adjusted(0.5, 0.5, -0.5, -0.5);
        if (hovered_ == index)
            painter->setBrush(ui::withOpacity(ui::palette::seed, 0.08));
        else
            painter->setBrush(ui::palette::white);
        painter->setPen(focused ? QPen(ui::palette::seed, 2) : QPen(ui::palette::cardBorder, 1));
        painter->drawRoundedRect(control, controlHeight / 2.0, controlHeight / 2.0);

        painter->setPen(ui::palette::seed);
        painter->setFont(ui::iconFont(ui::buttonIconSize));
        const QRect icon(parts.attachment.left() + controlPadding, parts.attachment.top(), ui::buttonIconSize,
                         parts.attachment.height());
        painter->drawText(icon, Qt::AlignCenter, ui::icons::attach_file.text());
        painter->setFont(styled(option.font, ui::TextStyle::labelLarge, QFont::DemiBold));
        const QRect label = parts.attachment.adjusted(controlPadding + ui::buttonIconSize + ui::iconGap, 0,
                                                      -controlPadding, 0);
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          entry.shownAttachment);
    }
    painter->restore();
}

void DirectMessageDelegate::setHovered(const QModelIndex& index) {
    if (hovered_ == index)
        return;
    hovered_ = index;
    view_->viewport()->setCursor(index.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    view_->viewport()->update();
}

bool DirectMessageDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool over = geometry(index, option.rect).attachment.contains(mouse->position().toPoint());
    if (type == QEvent::MouseButtonPress) {
        // A press elsewhere forgets the remembered row, so pressing beside a control and releasing
        // on it is no click.
        pressed_ = over ? index : QModelIndex();
    } else if (type == QEvent::MouseButtonRelease) {
        // A click is a press and a release on the same control.
        const bool click = over && pressed_ == index;
        // Forgotten before the signal goes out, so the receiver meets no leftover press. In a
        // double click the second release emits nothing, since the double-click event does not set
        // pressed_ again.
        pressed_ = QModelIndex();
        if (click)
            Q_EMIT attachmentActivated(index);
    }
    return over;
}

bool DirectMessageDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const Geometry parts = geometry(index, option.rect);
    const Measured& entry = measure(index.row());
    QString whole;
    if (parts.name.contains(event->pos())) {
        const QString name = index.data(DirectMessageListModel::senderNameRole).toString();
        if (name != entry.shownName)
            whole = name;
    } else if (parts.attachment.contains(event->pos())) {
        const QString label = index.data(DirectMessageListModel::attachmentLabelRole).toString();
        if (label != entry.shownAttachment)
            whole = label;
    }
    if (whole.isEmpty()) {
        // Takes down a tooltip still showing from another part when nothing under the mouse was
        // shortened.
        QToolTip::hideText();
        return true;
    }
    // Escaped inside a rich-text tooltip, so a name that looks like markup shows as written.
    QToolTip::showText(event->globalPos(), QStringLiteral("<qt>%1</qt>").arg(whole.toHtmlEscaped()), view);
    return true;
}
