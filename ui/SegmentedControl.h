#pragma once

#include "ui/Icon.h"

#include <QList>
#include <QScrollArea>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;

namespace ui {

// Exclusive segments side by side, left-aligned; the chosen one is filled. When they do not fit the
// width they scroll sideways, keeping the chosen one in view, and the ordinary wheel is left to the page
// around them.
class SegmentedControl : public QScrollArea {
    Q_OBJECT
public:
    struct Segment {
        QString label;
        Icon icon;
        int value = 0;
    };

    explicit SegmentedControl(QWidget* parent = nullptr);

    // Replaces the segments; none is selected until setSelected.
    void setSegments(const QList<Segment>& segments);
    void setSelected(int value);
    // The selected segment's value, or -1 when none is.
    int selected() const;
    QAbstractButton* button(int value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user pressed a segment (also the one already selected).
    void chosen(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* row_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    QButtonGroup* group_ = nullptr;
};

} // namespace ui
