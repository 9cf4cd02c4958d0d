/*
 * Makes a list as tall as the sum of its rows and runs the focus ring, hover and mouse presses of
 * buttons painted on those rows. Changes of the model or of the width lead to refit(), which lays
 * out, measures and sets the focus policy. Ring and hover are stored as a row key with a button
 * number and turned back into a row at each query, so they follow a row that moves. A subclass
 * with buttons has to keep buttonCount(), buttonRect() and pressButton() in step, since keys and
 * mouse both rely on them.
 */
#include "ui/FittedListView.h"

#include "ui/RowListModel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>

namespace ui {

// The cast only serves to make the view the delegate's parent and owner; the delegate itself keeps
// a const view.
FittedRowDelegate::FittedRowDelegate(const FittedListView* view)
    : QStyledItemDelegate(const_cast<FittedListView*>(view))
    , view_(view) {}

FittedListView::FittedListView(QWidget* parent)
    : QListView(parent) {
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Matches the initial contentHeight_ of 0: fitHeight() does nothing while the height is
    // unchanged, so an empty list would otherwise keep a default height.
    setFixedHeight(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
}

void FittedListView::setModel(QAbstractItemModel* model) {
    // Without this, a model that was replaced would go on refitting a list that no longer shows
    // it.
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model)
        return;
    // The row number has to be taken before the reset, since afterwards the key may be gone and
    // focusedButton() empty. These connections come after QListView::setModel(), so the view's own
    // handlers for the same signals run first.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { focusRowBeforeReset_ = focusedButton().row; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        refit();
        // The row with the ring left the list: the ring moves to the row that took its place.
        const int rows = this->model()->rowCount();
        // If the ring was on row 4 and only 3 rows are left, min(4, 2) puts it on row 2, at its
        // first button. It is not moved when its button still exists, when the focus is elsewhere
        // or when the new row has no buttons.
        if (hasFocus() && !focusedButton().isValid() && focusRowBeforeReset_ >= 0 && rows > 0) {
            const int row = std::min(focusRowBeforeReset_, rows - 1);
            if (buttonCount(row) > 0)
                setFocusedButton({row, 0});
        }
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, &FittedListView::refit);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &FittedListView::refit);
    connect(model, &QAbstractItemModel::layoutChanged, this, &FittedListView::refit);
    // A row that changed in place may wrap to another height.
    connect(model, &QAbstractItemModel::dataChanged, this, &FittedListView::refit);
    refit();
}

void FittedListView::refit() {
    doItemsLayout();
    fitHeight();
    // Set again at each refit, because a change of the model can bring the first button or take
    // away the last.
    setFocusPolicy(hasButtons() ? Qt::StrongFocus : Qt::NoFocus);
    viewport()->update();
}

void FittedListView::fitHeight() {
    int height = 0;
    if (QAbstractItemModel* rows = model()) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        // Asks the delegate about every row, those out of view included, so a refit costs one
        // measurement per row.
        for (int row = 0; row < rows->rowCount(); ++row)
            height += itemDelegate()->sizeHint(option, rows->index(row, 0)).height();
    }
    if (height == contentHeight_)
        return;
    contentHeight_ = height;
    setFixedHeight(height);
    updateGeometry();
}

QSize FittedListView::sizeHint() const {
    return {QListView::sizeHint().width(), contentHeight_};
}

void FittedListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // refit() may set a new fixed height, which brings another resize event; the unchanged width
    // ends it here.
    if (viewport()->width() == itemWidth_)
        return;
    itemWidth_ = viewport()->width();
    // The delegate has to learn the new width before refit() asks it for heights, or the rows
    // would be measured at the old one.
    itemWidthChanged(itemWidth_);
    refit();
}

void FittedListView::itemWidthChanged(int width) {
    if (auto* delegate = qobject_cast<FittedRowDelegate*>(itemDelegate()))
        delegate->setItemWidth(width);
}

QString FittedListView::rowKey(int row) const {
    const QVariant key = model()->index(row, 0).data(rowKeyRole);
    // Without a key from the model the number stands in, so the ring then stays at a position
    // instead of following its row.
    return key.isValid() ? key.toString() : QString::number(row);
}

int FittedListView::buttonCount(int) const {
    return 0;
}

QRect FittedListView::buttonRect(int, int) const {
    return {};
}

void FittedListView::pressButton(int, int) {}

bool FittedListView::hasButtons() const {
    const int rows = model() ? model()->rowCount() : 0;
    for (int row = 0; row < rows; ++row)
        if (buttonCount(row) > 0)
            return true;
    return false;
}

int FittedListView::rowOfKey(const QString& key) const {
    const int rows = model() ? model()->rowCount() : 0;
    // An empty key means that no button is marked, and the search does not start. If two rows
    // share a key, the first one is found.
    for (int row = 0; row < rows && !key.isEmpty(); ++row)
        if (rowKey(row) == key)
            return row;
    return -1;
}

FittedListView::ButtonPlace FittedListView::focusedButton() const {
    const int row = rowOfKey(focusKey_);
    // A row that now has fewer buttons hides the ring, but the stored key and number stay, so the
    // ring returns if the button does.
    if (row < 0 || focusButton_ >= buttonCount(row))
        return {};
    return {row, focusButton_};
}

FittedListView::ButtonPlace FittedListView::hoveredButton() const {
    const int row = rowOfKey(hoveredKey_);
    if (row < 0 || hoveredButton_ >= buttonCount(row))
        return {};
    return {row, hoveredButton_};
}

bool FittedListView::showsRing(int row, int button) const {
    return hasFocus() && focusedButton() == ButtonPlace{row, button};
}

bool FittedListView::isHovered(int row, int button) const {
    return hoveredButton() == ButtonPlace{row, button};
}

QRect FittedListView::buttonRectInView(int row, int button) const {
    // The bounds are checked first, so buttonRect() is asked here only about buttons that the row
    // has.
    if (!model() || row < 0 || row >= model()->rowCount() || button < 0 || button >= buttonCount(row))
        return {};
    return buttonRect(row, button).translated(visualRect(model()->index(row, 0)).topLeft());
}

FittedListView::ButtonPlace FittedListView::buttonAt(const QPoint& point) const {
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {};
    for (int button = 0; button < buttonCount(index.row()); ++button)
        if (buttonRectInView(index.row(), button).contains(point))
            return {index.row(), button};
    return {};
}

void FittedListView::setFocusedButton(ButtonPlace place) {
    focusKey_ = place.isValid() ? rowKey(place.row) : QString();
    focusButton_ = place.isValid() ? place.button : -1;
    viewport()->update();
    if (!place.isValid())
        return;
    // The page around the list scrolls, not the list: bring the button into the page's view.
    const QRect target = buttonRectInView(place.row, place.button);
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        // Only the nearest scroll area moves. It takes positions in its content widget, hence the
        // mapping. The vertical margin is counted from the button's centre: a button 32 high keeps
        // 16 + 24 = 40 pixels in view above and below it.
        if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget()) {
            const QPoint centre = viewport()->mapTo(area->widget(), target.center());
            area->ensureVisible(centre.x(), centre.y(), 24, target.height() / 2 + 24);
            return;
        }
    }
}

void FittedListView::setHovered(ButtonPlace place) {
    const QString key = place.isValid() ? rowKey(place.row) : QString();
    const int button = place.isValid() ? place.button : -1;
    viewport()->setCursor(place.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Moving the pointer within one button ends here without a repaint.
    if (key == hoveredKey_ && button == hoveredButton_)
        return;
    hoveredKey_ = key;
    hoveredButton_ = button;
    viewport()->update();
}

bool FittedListView::stepFocus(bool forward) {
    ButtonPlace place = focusedButton();
    if (!place.isValid())
        return false;
    const int rows = model()->rowCount();
    place.button += forward ? 1 : -1;
    // Past the row's buttons: on to the next row that has any.
    while (place.button < 0 || place.button >= buttonCount(place.row)) {
        place.row += forward ? 1 : -1;
        // place is a copy, so running off either end leaves the ring where it was.
        if (place.row < 0 || place.row >= rows)
            return false;
        // Going back enters a row at its last button; a row without buttons gives -1, or 0 going
        // forward, and both keep the loop running. With 2, 0 and 1 buttons on three rows, a step
        // forward from the last button of row 0 passes row 1 and lands on button 0 of row 2.
        place.button = forward ? 0 : buttonCount(place.row) - 1;
    }
    setFocusedButton(place);
    return true;
}

void FittedListView::keyPressEvent(QKeyEvent* event) {
    const ButtonPlace place = focusedButton();
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left:
        // The result is ignored, so at either end the ring stays put. The key does not reach
        // QListView, which would move its own current row.
        stepFocus(event->key() == Qt::Key_Right);
        return;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        if (!place.isValid())
            return;
        const int step = event->key() == Qt::Key_Down ? 1 : -1;
        for (int row = place.row + step; row >= 0 && row < model()->rowCount(); row += step)
            if (const int count = buttonCount(row); count > 0) {
                // Keeps the place along the row where it can: from button 2 to a row with two
                // buttons, min(2, 1) gives button 1.
                setFocusedButton({row, std::min(place.button, count - 1)});
                return;
            }
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (place.isValid())
            pressButton(place.row, place.button);
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

bool FittedListView::focusNextPrevChild(bool next) {
    // At an end of the list, or without a ring, stepFocus() returns false and Tab moves on to
    // another widget.
    if (hasFocus() && stepFocus(next))
        return true;
    return QListView::focusNextPrevChild(next);
}

void FittedListView::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    const int rows = model() ? model()->rowCount() : 0;
    // Tab enters at the first button and Shift+Tab at the last, so walking on passes the buttons
    // in order. Other reasons, such as the window becoming active again, keep the ring's old
    // place.
    if (event->reason() == Qt::TabFocusReason) {
        for (int row = 0; row < rows; ++row)
            if (buttonCount(row) > 0) {
                setFocusedButton({row, 0});
                break;
            }
    } else if (event->reason() == Qt::BacktabFocusReason) {
        for (int row = rows - 1; row >= 0; --row)
            if (const int count = buttonCount(row); count > 0) {
                setFocusedButton({row, count - 1});
                break;
            }
    }
    // A click keeps the page where it is: the ring comes back where it was, without scrolling.
    viewport()->update();
}

void FittedListView::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    viewport()->update();
}

void FittedListView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    setHovered(buttonAt(event->position().toPoint()));
}

void FittedListView::mousePressEvent(QMouseEvent* event) {
    // A press of another mouse button, or beside the buttons, clears what was armed before.
    armed_ = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : ButtonPlace{};
    QListView::mousePressEvent(event);
}

void FittedListView::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared before pressButton() runs, so one press acts at most once; a release over a
    // different button does nothing.
    const ButtonPlace pressed = std::exchange(armed_, {});
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed.isValid() &&
        buttonAt(event->position().toPoint()) == pressed)
        pressButton(pressed.row, pressed.button);
}

void FittedListView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    // No more moves arrive once the pointer is outside, so the last button would stay marked as
    // hovered.
    setHovered({});
}

} // namespace ui
