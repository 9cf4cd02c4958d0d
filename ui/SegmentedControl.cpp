/*
 * Builds a strip of exclusive push buttons inside a horizontal scroll area and reports presses by
 * value. The scroll area holds row_, whose layout lines up the buttons, while group_ keeps one
 * checked and maps buttons to values, so the buttons themselves hold the selection. setSegments
 * comes first and setSelected after it, since new buttons start unchecked. A press goes through
 * the group to chosen; setSelected does not emit it.
 */
#include "ui/SegmentedControl.h"

#include "ui/Theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

namespace ui {

SegmentedControl::SegmentedControl(QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own size instead of being squeezed into the viewport, which is what makes
    // it scroll; setSegments has to resize it by hand for that reason.
    setWidgetResizable(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("segmentRow"));
    row_->setAutoFillBackground(false);
    layout_ = new QHBoxLayout(row_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setWidget(row_);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
}

void SegmentedControl::setSegments(const QList<Segment>& segments) {
    for (QAbstractButton* old : group_->buttons()) {
        group_->removeButton(old);
        delete old;
    }
    for (int i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        // A segment without an icon shows its label alone.
        auto* button = segment.icon.isNull()
                           ? new QPushButton(segment.label, row_)
                           : new QPushButton(makeIcon(segment.icon, palette::seed, 18), segment.label, row_);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(segment.label);
        button->setObjectName(QStringLiteral("segment"));
        // Only the outer corners are round, so the segments read as one control.
        const QString left = i == 0 ? QStringLiteral("14px") : QStringLiteral("0px");
        // Of three segments the first is round on the left and the last on the right; a single one
        // is both, so all its corners are round.
        const QString right = i == segments.size() - 1 ? QStringLiteral("14px") : QStringLiteral("0px");
        button->setStyleSheet(
            QStringLiteral(
                "#segment { background: white; color: %1; border: 1px solid %2; padding: 8px 12px; "
                "font-weight: 600; border-top-left-radius: %4; border-bottom-left-radius: %4; "
                "border-top-right-radius: %5; border-bottom-right-radius: %5; }"
                "#segment:checked { background: %3; border-color: %1; }"
                "#segment:focus { border: 2px solid %1; }")
                .arg(palette::seed.name(), palette::cardBorder.name(), palette::calm.name(), left, right));
        // Values must differ, and -1 is not usable: the group takes it as a request to pick an id
        // itself.
        group_->addButton(button, segment.value);
        layout_->addWidget(button);
    }
    row_->adjustSize();
    updateGeometry();
}

void SegmentedControl::setSelected(int value) {
    // A value without a segment leaves the selection as it was.
    if (QAbstractButton* segment = group_->button(value)) {
        segment->setChecked(true);
        ensureWidgetVisible(segment, 0, 0);
    }
}

int SegmentedControl::selected() const {
    return group_->checkedId();
}

QAbstractButton* SegmentedControl::button(int value) const {
    return group_->button(value);
}

QSize SegmentedControl::sizeHint() const {
    // Room for the scroll bar whenever it may show, so that showing it does not change the height.
    const int bar = horizontalScrollBar()->sizeHint().height() + 4;
    // A row 38 high and a bar hint of 10 give 38 + 10 + 4 = 52.
    return {row_->sizeHint().width(), row_->sizeHint().height() + bar};
}

QSize SegmentedControl::minimumSizeHint() const {
    // Zero width lets a layout narrow the strip below its row.
    return {0, sizeHint().height()};
}

void SegmentedControl::resizeEvent(QResizeEvent* event) {
    // The base class updates the scroll ranges first, which the scrolling below depends on.
    QScrollArea::resizeEvent(event);
    // The chosen segment stays in view when the strip narrows.
    if (QAbstractButton* segment = group_->checkedButton())
        ensureWidgetVisible(segment, 0, 0);
}

// A delta of (120, 30) scrolls the strip; (0, 120), or equal parts, is ignored and so passes to
// the parent.
void SegmentedControl::wheelEvent(QWheelEvent* event) {
    // Sideways gestures scroll the segments; the ordinary wheel scrolls the page.
    if (std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y())) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->ignore();
}

} // namespace ui
