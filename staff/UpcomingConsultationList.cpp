#include "staff/UpcomingConsultationList.h"

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int verticalPadding = 10;
constexpr int sidePadding = 4;
constexpr int badgeSize = 40;
constexpr int gap = 12;
constexpr int lineGap = 2;
constexpr int chipHeight = 26;
constexpr int chipPadding = 10;
constexpr int widestChip = 150;

QFont titleFont() {
    QFont font;
    font.setPixelSize(ui::pixelSize(ui::TextStyle::titleMedium));
    font.setWeight(QFont::Bold);
    return font;
}

QFont detailFont() {
    QFont font;
    font.setPixelSize(ui::pixelSize(ui::TextStyle::bodyMedium));
    return font;
}

QFont chipFont() {
    QFont font;
    font.setPixelSize(ui::pixelSize(ui::TextStyle::bodySmall));
    font.setWeight(QFont::DemiBold);
    return font;
}

// Plain text wrapped at a width, between words and, for a word longer than the line, inside it.
QStaticText wrapped(const QString& text, const QFont& font, int width) {
    QStaticText laidOut(text);
    laidOut.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laidOut.setTextOption(option);
    laidOut.setTextWidth(std::max(1, width));
    laidOut.prepare(QTransform(), font);
    return laidOut;
}

// The width left for the name and detail in a row of this width with this status chip.
int textWidth(int rowWidth, const QString& status) {
    const int chip = UpcomingConsultationDelegate::chipRect(QRect(0, 0, rowWidth, 60), status).width();
    return rowWidth - 2 * sidePadding - badgeSize - gap - chip - gap;
}

UpcomingConsultationModel::Row rowOf(const records::ConsultationRecord& consultation) {
    return {consultation.id, consultation.studentName,
            consultation.topic + QStringLiteral(" | ") + consultation.timeSlot, consultation.status};
}

} // namespace

void UpcomingConsultationModel::setConsultations(const QList<records::ConsultationRecord>& consultations) {
    QList<Row> rows;
    rows.reserve(consultations.size());
    for (const records::ConsultationRecord& consultation : consultations)
        rows.append(rowOf(consultation));
    if (rows == rows_)
        return;
    // The unchanged rows at either end stay; what lies between them changes.
    qsizetype head = 0;
    const qsizetype shorter = std::min(rows.size(), rows_.size());
    while (head < shorter && rows[head] == rows_[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && rows[rows.size() - 1 - tail] == rows_[rows_.size() - 1 - tail])
        ++tail;
    const int oldEnd = int(rows_.size() - tail);
    const int newEnd = int(rows.size() - tail);
    // Rows of the same bookings in the same places change in place.
    bool sameBookings = oldEnd - head == newEnd - head;
    for (qsizetype row = head; sameBookings && row < oldEnd; ++row)
        sameBookings = rows[row].id == rows_[row].id;
    if (sameBookings) {
        for (qsizetype row = head; row < oldEnd; ++row)
            rows_[row] = rows[row];
        Q_EMIT dataChanged(index(int(head)), index(oldEnd - 1));
        return;
    }
    if (oldEnd > head) {
        beginRemoveRows({}, int(head), oldEnd - 1);
        rows_.remove(head, oldEnd - head);
        endRemoveRows();
    }
    if (newEnd > head) {
        beginInsertRows({}, int(head), newEnd - 1);
        rows_.insert(head, newEnd - head, Row{});
        for (qsizetype row = head; row < newEnd; ++row)
            rows_[row] = rows[row];
        endInsertRows();
    }
}

int UpcomingConsultationModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant UpcomingConsultationModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case studentNameRole:
        return row.studentName;
    case Qt::AccessibleTextRole:
        return row.studentName + QStringLiteral(", ") + row.detail + QStringLiteral(", ") + row.status;
    case idRole:
        return row.id;
    case detailRole:
        return row.detail;
    case statusRole:
        return row.status;
    default:
        return {};
    }
}

QString UpcomingConsultationDelegate::shownStatus(const QString& status) {
    return QFontMetrics(chipFont()).elidedText(status, Qt::ElideRight, widestChip - 2 * chipPadding);
}

QRect UpcomingConsultationDelegate::chipRect(const QRect& rect, const QString& status) {
    const int width = QFontMetrics(chipFont()).horizontalAdvance(shownStatus(status)) + 2 * chipPadding;
    const QRect row =
        rect.adjusted(sidePadding, verticalPadding, -sidePadding, -verticalPadding - rowSpacing);
    return {row.right() + 1 - width, row.top() + (badgeSize - chipHeight) / 2, width, chipHeight};
}

QSize UpcomingConsultationDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QString name = index.data(UpcomingConsultationModel::studentNameRole).toString();
    const QString detail = index.data(UpcomingConsultationModel::detailRole).toString();
    const QString status = index.data(UpcomingConsultationModel::statusRole).toString();
    const QChar separator(u'\x1F');
    const QString key =
        QString::number(itemWidth_) + separator + name + separator + detail + separator + status;
    auto found = heights_.constFind(key);
    if (found == heights_.constEnd()) {
        const int width = textWidth(itemWidth_, status);
        const double texts = wrapped(name, titleFont(), width).size().height() + lineGap +
                             wrapped(detail, detailFont(), width).size().height();
        found = heights_.insert(key, std::max(badgeSize, int(std::ceil(texts))));
    }
    return {itemWidth_, *found + 2 * verticalPadding + rowSpacing};
}

void UpcomingConsultationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(0, 0, 0, -rowSpacing);
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        const double opacity = option.state & QStyle::State_Selected ? 0.09 : 0.04;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(row), 16, 16);
        painter->fillPath(outline, ui::withOpacity(ui::palette::seed, opacity));
    }
    const QRect content = row.adjusted(sidePadding, verticalPadding, -sidePadding, -verticalPadding);

    const QRectF badge(content.left(), content.top(), badgeSize, badgeSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::palette::calm);
    painter->drawRoundedRect(badge, badgeSize / 2.0, badgeSize / 2.0);
    painter->setFont(ui::iconFont(20));
    painter->setPen(ui::palette::seed);
    painter->drawText(badge, Qt::AlignCenter, ui::icons::calendar_month.text());

    const QString status = index.data(UpcomingConsultationModel::statusRole).toString();
    const QRect chip = chipRect(option.rect, status);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::palette::neutralCard);
    painter->drawRoundedRect(QRectF(chip), chipHeight / 2.0, chipHeight / 2.0);
    painter->setPen(QPen(ui::palette::cardBorder, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), chipHeight / 2.0, chipHeight / 2.0);
    painter->setFont(chipFont());
    painter->setPen(ui::palette::ink);
    painter->drawText(chip, Qt::AlignCenter, shownStatus(status));

    const int left = content.left() + badgeSize + gap;
    const int width = textWidth(option.rect.width(), status);
    painter->setPen(ui::palette::ink);
    const QStaticText name =
        wrapped(index.data(UpcomingConsultationModel::studentNameRole).toString(), titleFont(), width);
    painter->setFont(titleFont());
    painter->drawStaticText(QPointF(left, content.top()), name);
    painter->setPen(ui::palette::mutedInk);
    const QStaticText detail =
        wrapped(index.data(UpcomingConsultationModel::detailRole).toString(), detailFont(), width);
    painter->setFont(detailFont());
    painter->drawStaticText(QPointF(left, content.top() + name.size().height() + lineGap), detail);
    painter->restore();
}

bool UpcomingConsultationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString status = index.data(UpcomingConsultationModel::statusRole).toString();
    // Only a cut status has more to show; the names and details wrap whole.
    if (shownStatus(status) == status || !chipRect(option.rect, status).contains(event->pos())) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), QStringLiteral("<qt>%1</qt>").arg(status.toHtmlEscaped()), view);
    return true;
}

UpcomingConsultationView::UpcomingConsultationView(QWidget* parent)
    : QListView(parent) {
    model_ = new UpcomingConsultationModel(this);
    delegate_ = new UpcomingConsultationDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setAccessibleName(QStringLiteral("Upcoming consultations"));
    connect(model_, &QAbstractItemModel::modelReset, this, &UpcomingConsultationView::fitHeight);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &UpcomingConsultationView::fitHeight);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &UpcomingConsultationView::fitHeight);
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        // A changed row may wrap differently: the rows are laid out again at their new heights.
        scheduleDelayedItemsLayout();
        fitHeight();
    });
}

void UpcomingConsultationView::fitHeight() {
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

QSize UpcomingConsultationView::sizeHint() const {
    return {QListView::sizeHint().width(), contentHeight_};
}

void UpcomingConsultationView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (viewport()->width() != measuredWidth_) {
        measuredWidth_ = viewport()->width();
        delegate_->setItemWidth(measuredWidth_);
        doItemsLayout();
        fitHeight();
    }
}
