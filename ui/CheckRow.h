#pragma once

#include <QWidget>

class QCheckBox;

namespace ui {

// A check box on the leading side of texts that wrap on a narrow window (a check box's own text never
// wraps, so a long one would widen its page). A click anywhere on the row toggles the box, as a click on
// the box itself does.
class CheckRow : public QWidget {
    Q_OBJECT
public:
    // The row owns texts; the box is named by accessibleName for the keyboard and screen readers.
    CheckRow(QWidget* texts, bool checked, const QString& accessibleName, QWidget* parent = nullptr);

    QCheckBox* box() const { return box_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QCheckBox* box_ = nullptr;
};

} // namespace ui
