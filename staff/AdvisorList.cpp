#include "staff/AdvisorList.h"

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int padding = 16;
constexpr int lineGap = 4;
constexpr int buttonHeight = 36;
constexpr int buttonGap = 12;
// Narrower than this beside the button, the texts take the whole card and the button goes under them.
constexpr int leastTextWidth = 200;
const QString manageText = QStringLiteral("Manage");

QFont font(ui::TextStyle style, int weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(ui::pixelSize(style));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont nameFont() {
    return font(ui::TextStyle::titleMedium, QFont::Bold);
}
QFont bodyFont() {
    return font(ui::TextStyle::bodyMedium);
}
QFont smallFont() {
    return font(ui::TextStyle::bodySmall, QFont::Medium);
}
QFont buttonFont() {
    return font(ui::TextStyle::labelLarge, QFont::DemiBold);
}

int buttonWidth() {
    return 16 + ui::buttonIconSize + ui::iconGap + QFontMetrics(buttonFont()).horizontalAdvance(manageText) + 20;
}

// Lays the text out at a width, wrapped between words and, for a word longer than the line, inside it;
// returns the height of its lines.
int layOut(QTextLayout& layout, int width) {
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

// Data texts keep their line breaks as line separators and are never read as markup.
QString lines(QString text) {
    return text.replace(u'\n', QChar::LineSeparator);
}

int textHeight(const QString& text, const QFont& font, int width) {
    QTextLayout layout(lines(text), font);
    return layOut(layout, width);
}

void drawText(QPainter* painter, const QString& text, const QFont& font, const QColor& color,
              const QRect& rect) {
    QTextLayout layout(lines(text), font);
    layOut(layout, rect.width());
    painter->setPen(color);
    layout.draw(painter, rect.topLeft());
}

} // namespace

void AdvisorListModel::setRows(QList<AdvisorListRow> rows) {
    if (rows == rows_)
        return;
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    const QList<AdvisorListRow> before = std::exchange(rows_, std::move(rows));
    for (int row = 0; row < rows_.size(); ++row)
        if (rows_[row] != before[row])
            Q_EMIT dataChanged(index(row), index(row));
}

int AdvisorListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AdvisorListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const AdvisorListRow& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return row.advisor.name;
    case emailRole:
        return row.advisor.email;
    case detailsRole:
        return row.details;
    case activityRole:
        return row.activity;
    default:
        return {};
    }
}

AdvisorCardDelegate::AdvisorCardDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , view_(view) {}

AdvisorCardDelegate::Heights AdvisorCardDelegate::heights(const QModelIndex& index, int width) const {
    const QString name = index.data(Qt::DisplayRole).toString();
    const QString email = index.data(AdvisorListModel::emailRole).toString();
    const QString details = index.data(AdvisorListModel::detailsRole).toString();
    const QString activity = index.data(AdvisorListModel::activityRole).toString();
    const QString key = QString::number(width) + u'\x1F' + name + u'\x1F' + email + u'\x1F' + details +
                        u'\x1F' + activity;
    const auto found = heights_.constFind(key);
    if (found != heights_.constEnd())
        return *found;
    const int content = width - 2 * padding;
    Heights measured;
    measured.buttonBelow = content - buttonWidth() - buttonGap < leastTextWidth;
    const int textWidth = measured.buttonBelow ? content : content - buttonWidth() - buttonGap;
    measured.name = textHeight(name, nameFont(), textWidth);
    measured.email = textHeight(email, bodyFont(), textWidth);
    measured.details = textHeight(details, bodyFont(), textWidth);
    measured.activity = textHeight(activity, smallFont(), textWidth);
    heights_.insert(key, measured);
    return measured;
}

AdvisorCardDelegate::Geometry AdvisorCardDelegate::geometry(const QModelIndex& index, const QRect& rect) const {
    const Heights h = heights(index, rect.width());
    Geometry parts;
    parts.card = rect.adjusted(0, 0, 0, -cardSpacing);
    const QRect content = parts.card.adjusted(padding, padding, -padding, -padding);
    const int textWidth = h.buttonBelow ? content.width() : content.width() - buttonWidth() - buttonGap;
    int y = content.top();
    parts.name = QRect(content.left(), y, textWidth, h.name);
    y += h.name + lineGap;
    parts.email = QRect(content.left(), y, textWidth, h.email);
    y += h.email + lineGap;
    parts.details = QRect(content.left(), y, textWidth, h.details);
    y += h.details + lineGap;
    parts.activity = QRect(content.left(), y, textWidth, h.activity);
    y += h.activity;
    parts.manage = h.buttonBelow
                       ? QRect(content.left(), y + buttonGap, buttonWidth(), buttonHeight)
                       : QRect(content.right() + 1 - buttonWidth(), content.top(), buttonWidth(), buttonHeight);
    return parts;
}

QSize AdvisorCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const Heights h = heights(index, itemWidth_);
    const int texts = h.name + h.email + h.details + h.activity + 3 * lineGap;
    const int content = h.buttonBelow ? texts + buttonGap + buttonHeight : std::max(texts, buttonHeight);
    return {itemWidth_, padding + content + padding + cardSpacing};
}

void AdvisorCardDelegate::setHovered(const QPersistentModelIndex& index) {
    if (index == hovered_)
        return;
    hovered_ = index;
    view_->viewport()->update();
}

void AdvisorCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const Geometry parts = geometry(index, option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(parts.card).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter->fillPath(outline, ui::palette::neutralCard);
    painter->setPen(QPen(ui::palette::cardBorder, 1));
    painter->drawPath(outline);

    drawText(painter, index.data(Qt::DisplayRole).toString(), nameFont(), ui::palette::ink, parts.name);
    drawText(painter, index.data(AdvisorListModel::emailRole).toString(), bodyFont(), ui::palette::mutedInk,
             parts.email);
    drawText(painter, index.data(AdvisorListModel::detailsRole).toString(), bodyFont(), ui::palette::ink,
             parts.details);
    drawText(painter, index.data(AdvisorListModel::activityRole).toString(), smallFont(),
             ui::palette::mutedInk, parts.activity);

    // The outlined button of the theme, with the keyboard focus shown on the current card's.
    const bool focused = view_->hasFocus() && view_->currentIndex() == index;
    const QRectF button = QRectF(parts.manage).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setBrush(hovered_ == index || focused ? ui::withOpacity(ui::palette::seed, 0.08)
                                                   : QColor(Qt::transparent));
    painter->setPen(focused ? QPen(ui::palette::seed, 2) : QPen(ui::palette::cardBorder, 1));
    painter->drawRoundedRect(button, buttonHeight / 2.0, buttonHeight / 2.0);
    painter->setFont(ui::iconFont(ui::buttonIconSize));
    painter->setPen(ui::palette::seed);
    const QRect icon(parts.manage.left() + 16, parts.manage.top(), ui::buttonIconSize, buttonHeight);
    painter->drawText(icon, Qt::AlignCenter, ui::icons::edit.text());
    painter->setFont(buttonFont());
    painter->drawText(parts.manage.adjusted(16 + ui::buttonIconSize + ui::iconGap, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter, manageText);
    painter->restore();
}

bool AdvisorCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            geometry(index, option.rect).manage.contains(mouse->position().toPoint())) {
            Q_EMIT manageRequested(index.data(AdvisorListModel::emailRole).toString());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

AdvisorListView::AdvisorListView(QWidget* parent)
    : QListView(parent) {
    model_ = new AdvisorListModel(this);
    delegate_ = new AdvisorCardDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
    setAccessibleName(QStringLiteral("Advisors"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(delegate_, &AdvisorCardDelegate::manageRequested, this, &AdvisorListView::manageRequested);
    // A reload that lists other advisors keeps the current card by its advisor.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        currentEmail_ = currentIndex().data(AdvisorListModel::emailRole).toString();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int row = 0; row < model_->rowCount() && !currentEmail_.isEmpty(); ++row)
            if (model_->rows()[row].advisor.email == currentEmail_)
                setCurrentIndex(model_->index(row));
        fitHeight();
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        doItemsLayout();
        fitHeight();
    });
}

QRect AdvisorListView::manageRect(const QString& email) const {
    for (int row = 0; row < model_->rowCount(); ++row)
        if (model_->rows()[row].advisor.email == email) {
            const QModelIndex index = model_->index(row);
            return delegate_->geometry(index, visualRect(index)).manage;
        }
    return {};
}

void AdvisorListView::fitHeight() {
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

QSize AdvisorListView::sizeHint() const {
    return {QListView::sizeHint().width(), contentHeight_};
}

void AdvisorListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (viewport()->width() != measuredWidth_) {
        measuredWidth_ = viewport()->width();
        delegate_->setItemWidth(measuredWidth_);
        doItemsLayout();
        fitHeight();
    }
}

void AdvisorListView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && currentIndex().isValid()) {
        Q_EMIT manageRequested(currentIndex().data(AdvisorListModel::emailRole).toString());
        return;
    }
    QListView::keyPressEvent(event);
}

void AdvisorListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && model_->rowCount() > 0)
        setCurrentIndex(model_->index(0));
    viewport()->update();
}

void AdvisorListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // The view does not scroll itself: the page around it brings the current card into view.
    if (!current.isValid() || !hasFocus())
        return;
    const QRect card = visualRect(current);
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
            const QPoint centre = mapTo(area->widget(), card.center());
            area->ensureVisible(centre.x(), centre.y(), 0, card.height() / 2 + 8);
            return;
        }
}

void AdvisorListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void AdvisorListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const bool over = index.isValid() && delegate_->geometry(index, visualRect(index)).manage.contains(at);
    delegate_->setHovered(over ? QPersistentModelIndex(index) : QPersistentModelIndex());
    viewport()->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AdvisorListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    delegate_->setHovered({});
}
