/*
 * Lists upcoming consultations as rows with a calendar badge, name, detail line and status chip.
 * The model reduces each record to the texts a row shows, compares a new list with the old one and
 * announces only the stretch that differs. The delegate works out one Layout from the item width
 * and the row's texts; sizeHint, paint and helpEvent all use it, so the measured height, the
 * drawing and the tooltip area agree. The view joins the two and owns both.
 */
#include "staff/UpcomingConsultationList.h"

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Responsive.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {

constexpr int verticalPadding = 10;
constexpr int sidePadding = 4;
constexpr int badgeSize = 40;
constexpr int gap = 12;
constexpr int lineGap = 2;
constexpr int chipHeight = 26;
constexpr int chipPadding = 10;
// Counts the padding too: 150 less 10 on either side leaves 130 for the status text.
constexpr int widestChip = 150;

QFont titleFont() {
    return ui::styledFont(ui::TextStyle::titleMedium, QFont::Bold);
}
QFont detailFont() {
    return ui::styledFont(ui::TextStyle::bodyMedium);
}
QFont chipFont() {
    return ui::styledFont(ui::TextStyle::bodySmall, QFont::DemiBold);
}

// The cast is unchecked, so the index must come straight from an UpcomingConsultationModel; a
// proxy model between it and the view would break this. The reference points into the model and
// holds only until its rows change.
const UpcomingConsultationModel::Row& rowOf(const QModelIndex& index) {
    return static_cast<const UpcomingConsultationModel*>(index.model())->row(index.row());
}

// Changes to a consultation outside these four values produce an equal row, so setConsultations
// does not see them as changes.
UpcomingConsultationModel::Row rowOf(const records::ConsultationRecord& consultation) {
    return {consultation.id, consultation.studentName,
            consultation.topic + QStringLiteral(" | ") + consultation.timeSlot, consultation.status};
}

} // namespace

// Going from A B C to A B C D gives a head of 3 and a tail of 0, so only row 3 is inserted. Going
// from A B C to A X C gives a head and tail of 1: row 1 changes in place if B and X share an id,
// otherwise it is removed and inserted again.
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
    // The limit keeps the tail from counting rows already in the head. From A A to A A A the head
    // takes both old rows, so the tail must stay 0; otherwise the old end would fall before the
    // head.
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
        // The range cannot be empty, since equal lists returned earlier. Changing in place keeps
        // the rows' indexes valid, so a selected booking stays selected when, say, its status
        // changes.
        Q_EMIT dataChanged(index(int(head)), index(oldEnd - 1));
        return;
    }
    // The rows have to be removed between the begin and end calls, which is how Qt's views keep
    // their indexes and selection in step.
    if (oldEnd > head) {
        beginRemoveRows({}, int(head), oldEnd - 1);
        rows_.remove(head, oldEnd - head);
        endRemoveRows();
    }
    // After the removal only the equal head and tail are left, so the new rows belong at head.
    // They go in blank and are filled before endInsertRows, when the view may start to read them.
    if (newEnd > head) {
        beginInsertRows({}, int(head), newEnd - 1);
        rows_.insert(head, newEnd - head, Row{});
        for (qsizetype row = head; row < newEnd; ++row)
            rows_[row] = rows[row];
        endInsertRows();
    }
}

int UpcomingConsultationModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, no row has children.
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
        // Joins all that the painted row shows, because the display text is the name alone and
        // would leave out the time and status.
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
    // Cuts to the 130 pixels the widest chip has for text; a shorter status comes back unchanged,
    // which helpEvent relies on to tell whether it was cut.
    return QFontMetrics(chipFont()).elidedText(status, Qt::ElideRight, widestChip - 2 * chipPadding);
}

// The status chip stands at the right, or under the texts on a narrow row, where the texts need the width
// more.
const UpcomingConsultationDelegate::Layout&
UpcomingConsultationDelegate::layout(const UpcomingConsultationModel::Row& row) const {
    // The width and the three texts are the key under which a layout is found. Anything further
    // that the calculation comes to depend on has to join the key, or a row could get a layout
    // made for other content.
    return layouts_.of(itemWidth(), {row.studentName, row.detail, row.status}, [&] {
        Layout parts;
        const int right = itemWidth() - sidePadding;
        const int chipWidth =
            QFontMetrics(chipFont()).horizontalAdvance(shownStatus(row.status)) + 2 * chipPadding;
        // Both sides are reduced by twice the side padding, so this amounts to the item width
        // being less than narrowBreakpoint.
        const bool chipBelow = right - sidePadding < ui::narrowBreakpoint - 2 * sidePadding;
        const int left = sidePadding + badgeSize + gap;
        // Texts start at 4 + 40 + 12 = 56. For an item 600 wide with a 90 wide chip at the side,
        // they get 596 - 56 - 102 = 438.
        const int width = right - left - (chipBelow ? 0 : chipWidth + gap);
        const int top = verticalPadding;
        parts.name = QRect(left, top, width, ui::wrappedTextHeight(row.studentName, titleFont(), width));
        // QRect's bottom is its last row of pixels, hence the + 1. A name 24 high at 10 ends at
        // 33, and the detail starts at 36.
        parts.detail = QRect(left, parts.name.bottom() + 1 + lineGap, width,
                             ui::wrappedTextHeight(row.detail, detailFont(), width));
        const int texts = parts.detail.bottom() + 1 - top;
        parts.chipText = shownStatus(row.status);
        int content = 0;
        if (chipBelow) {
            parts.chip = QRect(left, top + texts + 6, std::min(chipWidth, width), chipHeight);
            // When the texts' column is narrower than the chip, the status is cut again from its
            // full text to the room left inside the padding.
            if (parts.chip.width() < chipWidth)
                parts.chipText =
                    QFontMetrics(chipFont()).elidedText(row.status, Qt::ElideRight, width - 2 * chipPadding);
            content = std::max(badgeSize, texts + 6 + chipHeight);
        } else {
            // Centred on the badge and not on the whole row: (40 - 26) / 2 puts it 7 below the
            // badge's top, however many lines the texts take.
            parts.chip = QRect(right - chipWidth, top + (badgeSize - chipHeight) / 2, chipWidth, chipHeight);
            content = std::max(badgeSize, texts);
        }
        // The space between rows is part of each row's height, so paint has to leave it out of the
        // highlight.
        parts.height = content + 2 * verticalPadding + rowSpacing;
        return parts;
    });
}

QSize UpcomingConsultationDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {itemWidth(), layout(rowOf(index)).height};
}

void UpcomingConsultationDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    const UpcomingConsultationModel::Row& row = rowOf(index);
    const Layout& parts = layout(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Layout rectangles count from the row's own corner; moving the origin lets them be used as
    // they are. The save and restore around the painting keep this from reaching the next row.
    painter->translate(option.rect.topLeft());
    if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
        // Selection wins when the pointer is also over the row.
        const double opacity = option.state & QStyle::State_Selected ? 0.09 : 0.04;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, option.rect.width(), option.rect.height() - rowSpacing), 16, 16);
        painter->fillPath(outline, ui::withOpacity(ui::palette::seed, opacity));
    }

    const QRectF badge(sidePadding, verticalPadding, badgeSize, badgeSize);
    painter->setPen(Qt::NoPen);
    painter->setBrush(ui::palette::calm);
    painter->drawRoundedRect(badge, badgeSize / 2.0, badgeSize / 2.0);
    painter->setFont(ui::iconFont(20));
    painter->setPen(ui::palette::seed);
    painter->drawText(badge, Qt::AlignCenter, ui::icons::calendar_month.text());

    const QRectF chip(parts.chip);
    painter->setPen(QPen(ui::palette::cardBorder, 1));
    painter->setBrush(ui::palette::neutralCard);
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the border on whole
    // pixels inside the chip.
    painter->drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), chipHeight / 2.0, chipHeight / 2.0);
    painter->setFont(chipFont());
    painter->setPen(ui::palette::ink);
    painter->drawText(chip, Qt::AlignCenter, parts.chipText);

    ui::drawWrappedText(painter, row.studentName, titleFont(), ui::palette::ink, parts.name);
    ui::drawWrappedText(painter, row.detail, detailFont(), ui::palette::mutedInk, parts.detail);
    painter->restore();
}

bool UpcomingConsultationDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const UpcomingConsultationModel::Row& row = rowOf(index);
    // Only a cut status has more to show; the names and details wrap whole.
    const Layout& parts = layout(row);
    // The pointer comes in view coordinates and is moved to the row's corner to match the layout.
    // Anywhere but on a cut chip, a tip still showing from before is taken away.
    if (parts.chipText == row.status || !parts.chip.contains(event->pos() - option.rect.topLeft())) {
        QToolTip::hideText();
        return true;
    }
    // The tip is rich text, so the status is escaped to show characters such as < literally.
    QToolTip::showText(event->globalPos(), QStringLiteral("<qt>%1</qt>").arg(row.status.toHtmlEscaped()),
                       view);
    return true;
}

// The view is the parent of both model and delegate, since setModel and setItemDelegate do not
// take ownership. The delegate's cast relies on this model being set directly.
UpcomingConsultationView::UpcomingConsultationView(QWidget* parent)
    : ui::FittedListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAccessibleName(QStringLiteral("Upcoming consultations"));
    model_ = new UpcomingConsultationModel(this);
    setItemDelegate(new UpcomingConsultationDelegate(this));
    setModel(model_);
}
