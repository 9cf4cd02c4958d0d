#include "student/CommunityFeed.h"

#include "store/Formatting.h"
#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr int padding = 16;
constexpr int headerHeight = 24;
constexpr int gap = 8;
constexpr int reportHeight = 32;
constexpr int reportWidth = 132;

QFont bodyFont() {
    QFont font;
    font.setPixelSize(ui::pixelSize(ui::TextStyle::bodyMedium));
    return font;
}

QFont authorFont() {
    QFont font;
    font.setPixelSize(ui::pixelSize(ui::TextStyle::titleMedium));
    font.setWeight(QFont::Bold);
    return font;
}

QFont smallFont(int weight = QFont::Medium) {
    QFont font;
    font.setPixelSize(ui::pixelSize(ui::TextStyle::bodySmall));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Lays the post's text out at a width, wrapped between words and, for a word longer than the line,
// inside it; returns the height of its lines.
int layOutPost(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return int(std::ceil(height));
}

// The text as a layout reads it: its line breaks as line separators.
QString postLines(QString text) {
    return text.replace(u'\n', QChar::LineSeparator);
}

} // namespace

void CommunityFeedModel::setPosts(QList<records::CommunityPost> posts) {
    if (posts == posts_)
        return;
    beginResetModel();
    posts_ = std::move(posts);
    endResetModel();
}

int CommunityFeedModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(posts_.size());
}

QVariant CommunityFeedModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= posts_.size())
        return {};
    const records::CommunityPost& post = posts_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return post.text;
    case postIdRole:
        return post.id;
    case authorRole:
        return post.authorLabel;
    case pinnedRole:
        return post.isPinned;
    case createdRole:
        return post.createdAt;
    default:
        return {};
    }
}

int CommunityFeedDelegate::textHeight(const QString& text, int width) const {
    const QString key = QString::number(width) + u'\x1F' + text;
    const auto found = heights_.constFind(key);
    if (found != heights_.constEnd())
        return *found;
    QTextLayout layout(postLines(text), bodyFont());
    const int height = layOutPost(layout, width);
    heights_.insert(key, height);
    return height;
}

QSize CommunityFeedDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = itemWidth_;
    Q_UNUSED(option);
    const int text = textHeight(index.data(Qt::DisplayRole).toString(), width - 2 * padding);
    return {width, padding + headerHeight + gap + text + gap + reportHeight + padding / 2 + cardSpacing};
}

QRect CommunityFeedDelegate::reportRect(const QRect& rect) {
    const QRect card = rect.adjusted(0, 0, 0, -cardSpacing);
    return {card.left() + padding - 8, card.bottom() - padding / 2 - reportHeight + 1, reportWidth,
            reportHeight};
}

void CommunityFeedDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = option.rect.adjusted(0, 0, 0, -cardSpacing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter->fillPath(outline, ui::palette::white);
    painter->setPen(QPen(ui::palette::cardBorder, 1));
    painter->drawPath(outline);

    const QRect content = card.adjusted(padding, padding, -padding, -padding / 2);
    const QString author = index.data(CommunityFeedModel::authorRole).toString();
    const QString age = formatLastSeen(index.data(CommunityFeedModel::createdRole).toDateTime());
    painter->setFont(smallFont());
    const int ageWidth = painter->fontMetrics().horizontalAdvance(age);
    painter->setPen(ui::palette::mutedInk);
    painter->drawText(QRect(content.right() - ageWidth, content.top(), ageWidth, headerHeight),
                      Qt::AlignRight | Qt::AlignVCenter, age);

    painter->setFont(authorFont());
    painter->setPen(ui::palette::ink);
    int x = content.left();
    const int authorSpace = content.width() - ageWidth - 12;
    const QString shownAuthor = painter->fontMetrics().elidedText(author, Qt::ElideRight, authorSpace);
    painter->drawText(QRect(x, content.top(), authorSpace, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                      shownAuthor);
    x += painter->fontMetrics().horizontalAdvance(shownAuthor) + 10;
    if (index.data(CommunityFeedModel::pinnedRole).toBool()) {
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

    painter->setFont(bodyFont());
    painter->setPen(ui::palette::ink);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int textTop = content.top() + headerHeight + gap;
    QTextLayout layout(postLines(text), bodyFont());
    layOutPost(layout, content.width());
    layout.draw(painter, QPointF(content.left(), textTop));

    const QRect report = reportRect(option.rect);
    if (option.state & QStyle::State_MouseOver &&
        report.contains(option.widget ? option.widget->mapFromGlobal(QCursor::pos()) : QPoint())) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::withOpacity(ui::palette::seed, 0.08));
        painter->drawRoundedRect(report, report.height() / 2, report.height() / 2);
    }
    painter->setFont(ui::iconFont(18));
    painter->setPen(ui::palette::seed);
    painter->drawText(QRect(report.left() + 8, report.top(), 20, report.height()), Qt::AlignCenter,
                      ui::icons::flag.text());
    QFont label = bodyFont();
    label.setWeight(QFont::DemiBold);
    painter->setFont(label);
    painter->drawText(report.adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("Report post"));
    painter->restore();
}

bool CommunityFeedDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            reportRect(option.rect).contains(mouse->position().toPoint())) {
            Q_EMIT reportRequested(index.data(CommunityFeedModel::postIdRole).toString());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

CommunityFeedView::CommunityFeedView(QWidget* parent)
    : QListView(parent) {
    model_ = new CommunityFeedModel(this);
    delegate_ = new CommunityFeedDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(model_, &QAbstractItemModel::modelReset, this, &CommunityFeedView::fitHeight);
}

void CommunityFeedView::fitHeight() {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
        height += delegate_->sizeHint(option, model_->index(row)).height();
    if (height == contentHeight_)
        return;
    contentHeight_ = height;
    setFixedHeight(height);
    updateGeometry();
}

QSize CommunityFeedView::sizeHint() const {
    return {QListView::sizeHint().width(), contentHeight_};
}

void CommunityFeedView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (viewport()->width() != measuredWidth_) {
        measuredWidth_ = viewport()->width();
        delegate_->setItemWidth(measuredWidth_);
        doItemsLayout();
        fitHeight();
    }
}
