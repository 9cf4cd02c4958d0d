#pragma once

#include <QAbstractButton>

class QLabel;

namespace ui {

// An on/off switch: a rounded track with a round knob, deep teal with the knob at the end while on. A
// click, Space or Enter flips it; clicked(bool) reports the student's own flips, while setChecked (a
// refresh from stored data) only emits toggled.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};

// A row of a title, an optional subtitle under it and a switch at its end; a click anywhere on the row
// flips the switch. The row is as wide as it is given; its texts wrap.
class SwitchTile : public QWidget {
    Q_OBJECT
public:
    explicit SwitchTile(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    Switch* control() const { return switch_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // An empty text hides the subtitle.
    void setSubtitle(const QString& subtitle);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    Switch* switch_ = nullptr;
};

} // namespace ui
