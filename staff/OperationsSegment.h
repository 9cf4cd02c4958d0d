#pragma once

#include <QWidget>

class VelmoraStore;
namespace ui {
class GradientFrame;
}

// The content of one segment of the operations console. The console builds a segment when it is first
// chosen, keeps it while the console lives, and refreshes only the segment shown.
class OperationsSegment : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Shows what the store holds now, changing only what differs from what is shown.
    virtual void refresh(const VelmoraStore& store) = 0;
};

// A card of the console on the neutral card colour.
ui::GradientFrame* neutralCard();
