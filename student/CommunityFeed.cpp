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

int CommunityFeedDelegate::cardHeight(const records::CommunityPost& post) const {
    const int width = itemWidth() - 2 * padding;
    const int text = textHeights_.of(width, {post.text},
                                     [&] { return ui::wrappedTextHeight(post.text, bodyFont(), width); });
    return padding + headerHeight + gap + text + gap + reportHeight + padding / 2 + cardSpacing;
}

QSize CommunityFeedDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {itemWidth(), cardHeight(CommunityFeedModel::rowAt(index))};
}

QRect CommunityFeedDelegate::reportRect(const QRect& rect) {
    const QRect card = rect.adjusted(0, 0, 0, -cardSpacing);
    return {card.left() + padding - 8, card.bottom() - padding / 2 - reportHeight + 1, reportWidth,
            reportHeight};
}

void CommunityFeedDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const records::CommunityPost& post = CommunityFeedModel::rowAt(index);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -cardSpacing);
    ui::drawCard(painter, card, ui::palette::white);

    const QRect content = card.adjusted(padding, padding, -padding, -padding / 2);
    const QString age = formatLastSeen(post.createdAt);
    painter->setFont(smallFont());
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
    x += painter->fontMetrics().horizontalAdvance(shownAuthor) + 10;
    if (post.isPinned) {
        painter->setFont(smallFont(QFont::DemiBold));
        const QString pinned = QStringLiteral("Pinned");
        const QRectF chip(x, content.top() + 2, painter->fontMetrics().horizontalAdvance(pinned) + 20,
                          headerHeight - 4);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::palette::featured);
        painter->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter->setPen(ui::palette::ink);
        painter->drawText(chip, Qt::AlignCenter, pinned);
    }

    const QRect report = reportRect(option.rect);
    const int textTop = content.top() + headerHeight + gap;
    ui::drawWrappedText(painter, post.text, bodyFont(), ui::palette::ink,
                        QRect(content.left(), textTop, content.width(), report.top() - gap - textTop));

    ui::drawButtonFrame(painter, report, ui::ButtonLook::text, view()->isHovered(index.row(), 0),
                        view()->showsRing(index.row(), 0));
    painter->setFont(ui::iconFont(18));
    painter->setPen(ui::palette::seed);
    painter->drawText(QRect(report.left() + 8, report.top(), 20, report.height()), Qt::AlignCenter,
                      ui::icons::flag.text());
    painter->setFont(bodyFont(QFont::DemiBold));
    painter->drawText(report.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("Report post"));
    painter->restore();
}

CommunityFeedView::CommunityFeedView(QWidget* parent)
    : ui::FittedListView(parent) {
    model_ = new CommunityFeedModel([](const records::CommunityPost& post) { return post.id; },
                                    [](const records::CommunityPost& post) { return post.text; }, this);
    delegate_ = new CommunityFeedDelegate(this);
    setItemDelegate(delegate_);
    setModel(model_);
}

int CommunityFeedView::buttonCount(int) const {
    return 1;
}

QRect CommunityFeedView::buttonRect(int row, int) const {
    return CommunityFeedDelegate::reportRect(
        QRect(0, 0, itemWidth(), delegate_->cardHeight(model_->row(row))));
}

void CommunityFeedView::pressButton(int row, int) {
    Q_EMIT reportRequested(model_->keyOf(row));
}
