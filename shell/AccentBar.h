#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// A short, fully rounded bar filled left to right with a gradient (gold to deep teal unless told).
// With a width of 0 it stretches across the free width.
class AccentBar : public QWidget {
public:
    explicit AccentBar(int width = 0, int height = 4, QList<QColor> colors = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int width_;
    int height_;
    QList<QColor> colors_;
};
