#include "staff/SupportInboxList.h"

#include "ui/Icon.h"
#include "ui/IconCodepoints.h"
#include "ui/Theme.h"

#include <QFocusEvent>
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
constexpr int gap = 8;
constexpr int buttonHeight = 40;
constexpr int buttonGap = 10;
constexpr int chipIcon = 16;
// Below this a title leaves the status chip no room beside it, and the chip goes under the title.
constexpr int narrowTitle = 160;

QFont fontOf(ui::TextStyle style, int weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(ui::pixelSize(style));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont titleFont() {
    return fontOf(ui::TextStyle::titleMedium, QFont::Bold);
}
QFont bodyFont() {
    return fontOf(ui::TextStyle::bodyMedium);
}
QFont labelFont() {
    return fontOf(ui::TextStyle::labelLarge, QFont::DemiBold);
}

// Lays plain text out at a width, wrapped between words and inside a word longer than the line; answers
// the height of its lines.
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

QString lines(QString text) {
    return text.replace(u'\n', QChar::LineSeparator);
}

int textHeight(const QString& text, const QFont& font, int width) {
    QTextLayout layout(lines(text), font);
    return layOut(layout, width);
}

void drawText(QPainter* painter, const QString& text, const QFont& font, const QRect& rect,
              const QColor& color) {
    QTextLayout layout(lines(text), font);
    layOut(layout, rect.width());
    painter->setPen(color);
    layout.draw(painter, rect.topLeft());
}

// Rounded up, with a pixel to spare: a text laid out at exactly its advance may otherwise break its
// last word onto a line of its own.
int advance(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 1;
}

// A chip's size at most maxWidth wide: an optional icon, then its text, wrapped when it does not fit.
QSize chipSize(const QString& text, bool icon, int maxWidth) {
    const int fixed = 12 + (icon ? chipIcon + gap : 0) + 14;
    const int width = std::min(maxWidth, fixed + advance(labelFont(), text));
    return {width, textHeight(text, labelFont(), width - fixed) + 12};
}

QRect chipTextRect(const QRect& chip, bool icon) {
    return chip.adjusted(12 + (icon ? chipIcon + gap : 0), 6, -14, -6);
}

void drawChip(QPainter* painter, const QRect& chip, const QString& text, ui::Icon icon = {}) {
    painter->setPen(QPen(ui::mixWithWhite(ui::palette::seed, 0.78), 1));
    painter->setBrush(ui::palette::calm);
    const QRectF box = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min(box.height(), box.width()) / 2;
    painter->drawRoundedRect(box, radius, radius);
    if (!icon.isNull()) {
        painter->setFont(ui::iconFont(chipIcon));
        painter->setPen(ui::palette::seed);
        painter->drawText(QRect(chip.left() + 12, chip.top(), chipIcon, chip.height()), Qt::AlignCenter,
                          icon.text());
    }
    drawText(painter, text, labelFont(), chipTextRect(chip, !icon.isNull()), ui::palette::ink);
}

// Places items of these sizes left to right from origin, wrapping at width; answers the height used.
int flow(const QList<QSize>& sizes, const QPoint& origin, int width, int spacing, QList<QRect>& placed) {
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QSize& size : sizes) {
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        placed.append(QRect(origin + QPoint(x, y), size));
        x += size.width() + spacing;
        rowHeight = std::max(rowHeight, size.height());
    }
    return sizes.isEmpty() ? 0 : y + rowHeight;
}

QString layoutKey(const SupportInboxRow& row, int width) {
    return QStringList{QString::number(width),
                       row.title,
                       row.status,
                       row.assignedTo,
                       row.summary,
                       row.privacy ? row.targetLabel : QString(),
                       row.privacy ? row.lastUpdated : QString(),
                       row.privacy ? QStringLiteral("1") : QString()}
        .join(QChar(0x1F));
}

} // namespace

QList<SupportCaseButton> supportCaseButtons(bool privacy) {
    using Kind = SupportCaseButton::Kind;
    QList<SupportCaseButton> buttons;
    if (privacy)
        buttons << SupportCaseButton{SupportCaseAction::markInReview, QStringLiteral("Mark In Review"),
                                     Kind::outlined}
                << SupportCaseButton{SupportCaseAction::markExportReady, QStringLiteral("Mark Export Ready"),
                                     Kind::outlined};
    buttons << SupportCaseButton{SupportCaseAction::openChat, QStringLiteral("Open chat"), Kind::outlined}
            << SupportCaseButton{SupportCaseAction::markInProgress, QStringLiteral("Mark In Progress"),
                                 Kind::outlined};
    if (privacy)
        buttons << SupportCaseButton{SupportCaseAction::completeRequest, QStringLiteral("Complete Request"),
                                     Kind::filled}
                << SupportCaseButton{SupportCaseAction::close, QStringLiteral("Close"), Kind::text};
    else
        buttons << SupportCaseButton{SupportCaseAction::resolveCase, QStringLiteral("Resolve Case"),
                                     Kind::filled};
    return buttons;
}

std::optional<QString> supportCaseStatus(SupportCaseAction action) {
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

void SupportInboxModel::setRows(QList<SupportInboxRow> rows) {
    if (rows == rows_)
        return;
    const bool sameCases = rows.size() == rows_.size() &&
                           std::equal(rows.begin(), rows.end(), rows_.begin(),
                                      [](const auto& a, const auto& b) { return a.caseId == b.caseId; });
    if (!sameCases) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i])
            continue;
        rows_[i] = rows[i];
        Q_EMIT dataChanged(index(i), index(i));
    }
}

int SupportInboxModel::rowOf(const QString& caseId) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].caseId == caseId)
            return i;
    return -1;
}

int SupportInboxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SupportInboxModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    // The painter reads the row itself; the text is what an accessibility client reads.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return rows_[index.row()].title;
    return {};
}

SupportInboxDelegate::SupportInboxDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

const SupportInboxDelegate::Layout& SupportInboxDelegate::layout(const SupportInboxRow& row) const {
    const QString key = layoutKey(row, itemWidth_);
    const auto found = layouts_.constFind(key);
    if (found != layouts_.constEnd())
        return *found;

    Layout layout;
    const int width = std::max(1, itemWidth_ - 2 * padding);
    int y = padding;
    const QSize status = chipSize(row.status, false, width >= 2 * narrowTitle ? width / 2 : width);
    const int titleWidth = width - status.width() - 12;
    if (titleWidth >= narrowTitle) {
        const int title = textHeight(row.title, titleFont(), titleWidth);
        layout.title = QRect(padding, y, titleWidth, title);
        layout.status = QRect(QPoint(padding + width - status.width(), y), status);
        y += std::max(title, status.height());
    } else {
        const int title = textHeight(row.title, titleFont(), width);
        layout.title = QRect(padding, y, width, title);
        y += title + gap;
        layout.status = QRect(QPoint(padding, y), status);
        y += status.height();
    }
    y += gap;
    layout.assigned = QRect(padding, y, width, textHeight(row.assignedTo, bodyFont(), width));
    y += layout.assigned.height() + gap;
    layout.summary = QRect(padding, y, width, textHeight(row.summary, bodyFont(), width));
    y += layout.summary.height() + buttonGap;
    if (row.privacy) {
        QList<QRect> chips;
        y += flow({chipSize(row.targetLabel, true, width), chipSize(row.lastUpdated, true, width)},
                  QPoint(padding, y), width, gap, chips) +
             buttonGap;
        layout.target = chips[0];
        layout.updated = chips[1];
    }
    QList<QSize> buttons;
    for (const SupportCaseButton& button : supportCaseButtons(row.privacy)) {
        const int inset = button.kind == SupportCaseButton::Kind::text ? 24 : 40;
        buttons.append(QSize(std::min(width, advance(labelFont(), button.label) + inset), buttonHeight));
    }
    y += flow(buttons, QPoint(padding, y), width, buttonGap, layout.buttons);
    layout.height = y + padding + cardSpacing;
    return *layouts_.insert(key, layout);
}

void SupportInboxDelegate::setFocusedButton(const QString& caseId, int button) {
    focusedCase_ = caseId;
    focusedButton_ = button;
}

void SupportInboxDelegate::setHoveredButton(const QString& caseId, int button) {
    hoveredCase_ = caseId;
    hoveredButton_ = button;
}

QSize SupportInboxDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const auto* model = static_cast<const SupportInboxModel*>(index.model());
    return {itemWidth_, layout(model->row(index.row())).height};
}

void SupportInboxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = static_cast<const SupportInboxModel*>(index.model());
    const SupportInboxRow& row = model->row(index.row());
    const Layout& parts = layout(row);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());
    const QRect card(0, 0, option.rect.width(), parts.height - cardSpacing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    painter->fillPath(outline, ui::palette::neutralCard);
    painter->setPen(QPen(ui::palette::cardBorder, 1));
    painter->drawPath(outline);

    drawText(painter, row.title, titleFont(), parts.title, ui::palette::ink);
    drawChip(painter, parts.status, row.status);
    drawText(painter, row.assignedTo, bodyFont(), parts.assigned, ui::palette::mutedInk);
    drawText(painter, row.summary, bodyFont(), parts.summary, ui::palette::ink);
    if (row.privacy) {
        drawChip(painter, parts.target, row.targetLabel,
                 row.overdue ? ui::icons::warning_amber : ui::icons::schedule);
        drawChip(painter, parts.updated, row.lastUpdated, ui::icons::update);
    }

    const QList<SupportCaseButton> buttons = supportCaseButtons(row.privacy);
    for (int i = 0; i < buttons.size(); ++i) {
        const QRectF box = QRectF(parts.buttons[i]).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool filled = buttons[i].kind == SupportCaseButton::Kind::filled;
        const bool hovered = row.caseId == hoveredCase_ && i == hoveredButton_;
        const qreal radius = buttons[i].kind == SupportCaseButton::Kind::text ? 12 : box.height() / 2;
        painter->setPen(buttons[i].kind == SupportCaseButton::Kind::outlined
                            ? QPen(ui::palette::cardBorder, 1)
                            : QPen(Qt::NoPen));
        if (filled)
            painter->setBrush(hovered ? ui::palette::seed.lighter(125) : ui::palette::seed);
        else
            painter->setBrush(hovered ? ui::withOpacity(ui::palette::seed, 0.08) : QColor(Qt::transparent));
        painter->drawRoundedRect(box, radius, radius);
        if (row.caseId == focusedCase_ && i == focusedButton_) {
            painter->setPen(QPen(ui::palette::seed, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(-2, -2, 2, 2), radius + 2, radius + 2);
        }
        painter->setFont(labelFont());
        painter->setPen(filled ? ui::palette::white : ui::palette::seed);
        painter->drawText(parts.buttons[i], Qt::AlignCenter, buttons[i].label);
    }
    painter->restore();
}

bool SupportInboxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const SupportInboxRow& row = static_cast<const SupportInboxModel*>(model)->row(index.row());
        const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
        const QList<QRect>& rects = layout(row).buttons;
        for (int i = 0; i < rects.size(); ++i) {
            if (mouse->button() == Qt::LeftButton && rects[i].contains(at)) {
                Q_EMIT actionRequested(row.caseId, supportCaseButtons(row.privacy)[i].action);
                return true;
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

SupportInboxView::SupportInboxView(QWidget* parent)
    : QListView(parent) {
    model_ = new SupportInboxModel(this);
    delegate_ = new SupportInboxDelegate(this);
    setModel(model_);
    setItemDelegate(delegate_);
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
    setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { focusRowBeforeReset_ = focusedButton().first; });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        fitHeight();
        // The case with the ring left the inbox (closed from the keyboard): the ring moves to the card
        // that took its place.
        const int rows = model_->rowCount();
        if (hasFocus() && focusedButton().first < 0 && focusRowBeforeReset_ >= 0 && rows > 0)
            setFocusedButton(std::min(focusRowBeforeReset_, rows - 1), 0);
    });
    // A card that changed in place may have changed its height.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] {
        doItemsLayout();
        fitHeight();
    });
    connect(delegate_, &SupportInboxDelegate::actionRequested, this, &SupportInboxView::actionRequested);
}

QRect SupportInboxView::buttonRect(int row, SupportCaseAction action) const {
    if (row < 0 || row >= model_->rowCount())
        return {};
    const SupportInboxRow& shown = model_->row(row);
    const QList<SupportCaseButton> buttons = supportCaseButtons(shown.privacy);
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].action == action)
            return delegate_->layout(shown).buttons[i].translated(visualRect(model_->index(row)).topLeft());
    return {};
}

QPair<int, int> SupportInboxView::focusedButton() const {
    const int row = focusCase_.isEmpty() ? -1 : model_->rowOf(focusCase_);
    return {row, row < 0 ? -1 : focusButton_};
}

int SupportInboxView::buttonCount(int row) const {
    return int(supportCaseButtons(model_->row(row).privacy).size());
}

void SupportInboxView::setFocusedButton(int row, int button) {
    focusCase_ = row < 0 ? QString() : model_->row(row).caseId;
    focusButton_ = row < 0 ? -1 : button;
    delegate_->setFocusedButton(focusCase_, focusButton_);
    viewport()->update();
    if (row < 0)
        return;
    // The page around the list scrolls, not the list: bring the button into the page's view.
    const QRect target = buttonRect(row, supportCaseButtons(model_->row(row).privacy)[button].action);
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
            const QPoint centre = viewport()->mapTo(area->widget(), target.center());
            area->ensureVisible(centre.x(), centre.y(), 24, target.height() / 2 + 24);
            break;
        }
    }
}

bool SupportInboxView::stepFocus(bool forward) {
    auto [row, button] = focusedButton();
    if (row < 0)
        return false;
    button += forward ? 1 : -1;
    if (button >= buttonCount(row)) {
        if (row + 1 >= model_->rowCount())
            return false;
        ++row;
        button = 0;
    } else if (button < 0) {
        if (row == 0)
            return false;
        --row;
        button = buttonCount(row) - 1;
    }
    setFocusedButton(row, button);
    return true;
}

void SupportInboxView::keyPressEvent(QKeyEvent* event) {
    const auto [row, button] = focusedButton();
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left:
        stepFocus(event->key() == Qt::Key_Right);
        return;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const int next = row + (event->key() == Qt::Key_Down ? 1 : -1);
        if (row >= 0 && next >= 0 && next < model_->rowCount())
            setFocusedButton(next, std::min(button, buttonCount(next) - 1));
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (row >= 0)
            Q_EMIT actionRequested(focusCase_, supportCaseButtons(model_->row(row).privacy)[button].action);
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

bool SupportInboxView::focusNextPrevChild(bool next) {
    if (hasFocus() && stepFocus(next))
        return true;
    return QListView::focusNextPrevChild(next);
}

void SupportInboxView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    const int rows = model_->rowCount();
    if (rows > 0 && event->reason() == Qt::TabFocusReason)
        setFocusedButton(0, 0);
    else if (rows > 0 && event->reason() == Qt::BacktabFocusReason)
        setFocusedButton(rows - 1, buttonCount(rows - 1) - 1);
    else
        // A click keeps the page where it is: the ring comes back where it was, without scrolling.
        delegate_->setFocusedButton(focusCase_, focusButton_);
    viewport()->update();
}

void SupportInboxView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    // The ring shows only while the list has the focus; the place is kept for a return by mouse.
    delegate_->setFocusedButton(QString(), -1);
    viewport()->update();
}

void SupportInboxView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    QString caseId;
    int hovered = -1;
    if (index.isValid()) {
        const SupportInboxRow& row = model_->row(index.row());
        const QPoint at = event->position().toPoint() - visualRect(index).topLeft();
        const QList<QRect>& rects = delegate_->layout(row).buttons;
        for (int i = 0; i < rects.size(); ++i)
            if (rects[i].contains(at)) {
                caseId = row.caseId;
                hovered = i;
            }
    }
    delegate_->setHoveredButton(caseId, hovered);
    viewport()->setCursor(hovered >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void SupportInboxView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    delegate_->setHoveredButton(QString(), -1);
    viewport()->update();
}

void SupportInboxView::fitHeight() {
    int height = 0;
    for (const SupportInboxRow& row : model_->rows())
        height += delegate_->layout(row).height;
    if (height == contentHeight_)
        return;
    contentHeight_ = height;
    setFixedHeight(height);
    updateGeometry();
}

QSize SupportInboxView::sizeHint() const {
    return {QListView::sizeHint().width(), contentHeight_};
}

void SupportInboxView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (viewport()->width() != measuredWidth_) {
        measuredWidth_ = viewport()->width();
        delegate_->setItemWidth(measuredWidth_);
        doItemsLayout();
        fitHeight();
    }
}
