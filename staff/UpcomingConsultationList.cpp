#include "staff/UpcomingConsultationList.h"

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Responsive.h"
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

// Where the parts of a row lie in its rectangle: the status chip at the right, or under the texts on a
// narrow row, where the texts need the width more.
struct RowLayout {
    QStaticText name;
    QStaticText detail;
    QPoint text;
    QRect chip;
    QString chipText;
    int height = 0;
};

RowLayout layOutRow(const QRect& rect, const QString& name, const QString& detail, const QString& status) {
    RowLayout row;
    const QRect content = rect.adjusted(sidePadding, verticalPadding, -sidePadding, 0);
    const int chipWidth =
        QFontMetrics(chipFont()).horizontalAdvance(UpcomingConsultationDelegate::shownStatus(status)) +
        2 * chipPadding;
    const bool chipBelow = content.width() < ui::narrowBreakpoint - 2 * sidePadding;
    const int left = content.left() + badgeSize + gap;
    const int width = content.right() + 1 - left - (chipBelow ? 0 : chipWidth + gap);
    row.name = wrapped(name, titleFont(), width);
    row.detail = wrapped(detail, detailFont(), width);
    row.text = QPoint(left, content.top());
    const int texts = int(std::ceil(row.name.size().height() + lineGap + row.detail.size().height()));
    row.chipText = UpcomingConsultationDelegate::shownStatus(status);
    if (chipBelow) {
        row.chip = QRect(left, content.top() + texts + 6, std::min(chipWidth, width), chipHeight);
        if (row.chip.width() < chipWidth)
            row.chipText =
                QFontMetrics(chipFont()).elidedText(status, Qt::ElideRight, width - 2 * chipPadding);
        row.height = std::max(badgeSize, texts + 6 + chipHeight);
    } else {
        row.chip = QRect(content.right() + 1 - chipWidth, content.top() + (badgeSize - chipHeight) / 2,
                         chipWidth, chipHeight);
        row.height = std::max(badgeSize, texts);
    }
    return row;
}

RowLayout layOutRow(const QRect& rect, const QModelIndex& index) {
    return layOutRow(rect, index.data(UpcomingConsultationModel::studentNameRole).toString(),
                     index.data(UpcomingConsultationModel::detailRole).toString(),
                     index.data(UpcomingConsultationModel::statusRole).toString());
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

QSize UpcomingConsultationDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QString name = index.data(UpcomingConsultationModel::studentNameRole).toString();
    const QString detail = index.data(UpcomingConsultationModel::detailRole).toString();
    const QString status = index.data(UpcomingConsultationModel::statusRole).toString();
    const QChar separator(u'\x1F');
    const QString key =
        QString::number(itemWidth_) + separator + name + separator + detail + separator + status;
    auto found = heights_.constFind(key);
    if (found == heights_.constEnd())
        found = heights_.insert(key, layOutRow(QRect(0, 0, itemWidth_, 0), name, detail, status).height);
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

    const RowLayout layout = layOutRow(option.rect, index);
    const QRectF chip(layout.chip);
    painter->setPen(QPen(ui::palette::cardBorder, 1));
    painter->setBrush(ui::palette::neutralCard);
    painter->drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), chipHeight / 2.0, chipHeight / 2.0);
    painter->setFont(chipFont());
    painter->setPen(ui::palette::ink);
    painter->drawText(chip, Qt::AlignCenter, layout.chipText);

    painter->setPen(ui::palette::ink);
    painter->setFont(titleFont());
    painter->drawStaticText(layout.text, layout.name);
    painter->setPen(ui::palette::mutedInk);
    painter->setFont(detailFont());
    painter->drawStaticText(layout.text + QPointF(0, layout.name.size().height() + lineGap), layout.detail);
    painter->restore();
}

bool UpcomingConsultationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString status = index.data(UpcomingConsultationModel::statusRole).toString();
    // Only a cut status has more to show; the names and details wrap whole.
    const RowLayout layout = layOutRow(option.rect, index);
    if (layout.chipText == status || !layout.chip.contains(event->pos())) {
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
